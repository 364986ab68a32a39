#pragma once
// The special services (part checks, affine alignment, nozzle change, origin and stack correction,
// bulk-part search), driven through the properties of "specialEvent". Each is a child of this parallel
// step that loops for the program's whole life.

#include "action.h"

class SpCcdAlign;
class SpChkSafe;
class SpAffine;
class SpRplNzl;
class SpOriginFix;
class SpStackFix;
class SpFindBulk;

class SpecialSrv : public Action
{
    Q_OBJECT
public:
    explicit SpecialSrv(QState* parent);

    SpCcdAlign* const ccdAlign;
    SpChkSafe* const chkSafe;
    SpAffine* const affine;
    SpRplNzl* const rplNzl;
    SpOriginFix* const originFix;
    SpStackFix* const stackFix;
    SpFindBulk* const findBulk;
};
