/*
 * Builds the seven special services as children of one parallel step, so each waits on its own
 * "specialEvent" flag and several can run at once.
 */
#include "specialsrv.h"

#include "findbulk.h"
#include "partcheck.h"
#include "spaffine.h"
#include "sprepair.h"
#include "stackfix.h"

SpecialSrv::SpecialSrv(QState* parent)
    : Action(QState::ParallelStates, parent, QStringLiteral("SpecialSrv")),
      ccdAlign(new SpCcdAlign(this)),
      chkSafe(new SpChkSafe(this)),
      affine(new SpAffine(this)),
      rplNzl(new SpRplNzl(this)),
      originFix(new SpOriginFix(this)),
      stackFix(new SpStackFix(this)),
      findBulk(new SpFindBulk(this))
{
}
