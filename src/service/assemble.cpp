#include "assemble.h"

Assemble::Assemble(QState* parent) : Action(parent, QStringLiteral("Assemble")) {}
