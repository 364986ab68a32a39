#include "specialsrv.h"

SpecialSrv::SpecialSrv(QState* parent) : Action(QState::ParallelStates, parent, QStringLiteral("SpecialSrv")) {}
