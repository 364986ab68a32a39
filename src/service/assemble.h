#pragma once
// The assembly service: one feed, pick, align, place, check and dump cycle for both heads, ordered
// through "assembleEvent". It loops for the program's whole life; until its cycle is built the step
// just stays active.

#include "action.h"

class Assemble : public Action
{
    Q_OBJECT
public:
    explicit Assemble(QState* parent);
};
