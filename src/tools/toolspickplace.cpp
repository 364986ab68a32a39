/*
 * Runs a pick test, a place test, per-head height following and a nozzle replacement as parallel
 * branches, each started by a request passed to handle. Requests write into one shared Run. Pick
 * and place each copy it when leaving their wait, so later requests change only the next run. The
 * pick branch moves over the offset, picks, optionally aligns with the line sensor or the camera,
 * and returns; the deviation it stores in outOffset is added to the place branch's targets.
 * Replacement re-homes the head and moves to the change point; unless that move was refused, it
 * then sets both nozzles to ReplaceHeight.
 */
#include "toolspickplace.h"

#include "dbvalue.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "toolsupport.h"

namespace {
// Any number other than 1 names "Head2".
QString head(int chl) { return chl == 1 ? QStringLiteral("Head1") : QStringLiteral("Head2"); }
double numberOf(const QVariantMap& msg, const char* key)
{
    // A missing or non-numeric value reads as 0.
    return DbValue::toNumber(msg.value(QLatin1String(key))).value_or(0);
}
}

ToolsPickPlace::ToolsPickPlace(QState* parent)
    : Action(QState::ParallelStates, parent, QString()),
      pick(new Action(this, QString())),
      pickWait(new Action(pick, QString())),
      pickLoc(new SecuritySync(pick)),
      pk(new HeadPick(pick, CtrlFlow::Scene::None)),
      ccd(new CcdAlign(pick)),
      dcam(new DcamAlign(pick, CtrlFlow::Scene::None)),
      pickBack(new Locate(pick)),
      place(new Action(this, QString())),
      placeWait(new Action(place, QString())),
      setHold(new NzlSetHgh(place)),
      placeLoc(new Locate(place)),
      pl(new HeadPlace(place, CtrlFlow::Scene::None)),
      safe(new CheckSafe(place)),
      placeBack(new SecuritySync(place)),
      followHeight(Follow::over<NzlSetHgh>(this, 2, [this](NzlSetHgh::In& in, int lane) {
          // Lane 0 drives head 1 and lane 1 drives head 2, each to the height last stored for it
          // by handle.
          in.chl = lane + 1;
          in.hgh = height[lane];
          in.spd = FollowSpeed;
      })),
      replaceNozzle(new Action(this, QString())),
      replaceWait(new Action(replaceNozzle, QString())),
      headReset(new SecuritySync(replaceNozzle)),
      placePos(new LocateChangePoint(replaceNozzle)),
      setHeight(new Action(QState::ParallelStates, replaceNozzle, QString()))
{
    *pick << *pickWait ^ *pickLoc ^ *pk ^ *ccd ^ *dcam ^ *pickBack ^ *pickWait;
    *place << *placeWait ^ *setHold ^ *placeLoc ^ *pl ^ *safe ^ *placeBack ^ *placeWait;
    wirePick();
    wirePlace();
    buildReplace();
    ToolsMsg::onRequest(this, [this](const QVariantMap& msg) { handle(msg); });
}

void ToolsPickPlace::handle(const QVariantMap& msg)
{
    Run& s = shared;
    if (ToolsMsg::text(msg, "pickTest") == QLatin1String("start")) {
        // chl and the speeds fall back to their previous values when absent. The heights,
        // thickness and rotation read as 0, and a missing offset as (0, 0).
        s.chl = ToolsMsg::number(msg, "chl", s.chl);
        s.align = ToolsMsg::text(msg, "align");
        s.thickness = numberOf(msg, "thickness");
        s.pos = msg.value(QStringLiteral("offset")).toPointF();
        s.ccdAl = ToolsMsg::text(msg, "ccd");
        s.dcamAl = ToolsMsg::text(msg, "dcam");
        s.pickSpeed = ToolsMsg::number(msg, "pickSpeed", s.pickSpeed);
        s.movingSpeed = ToolsMsg::number(msg, "movingSpeed", s.movingSpeed);
        s.pickHeight = numberOf(msg, "pickHeight");
        s.holdingHeight = numberOf(msg, "holdingHeight");
        s.targetRotation = numberOf(msg, "targetRotation");
        emit pickWait->end();
    } else if (ToolsMsg::text(msg, "placeTest") == QLatin1String("start")) {
        s.chl = ToolsMsg::number(msg, "chl", s.chl);
        s.pos = msg.value(QStringLiteral("offset")).toPointF();
        s.placeSpeed = ToolsMsg::number(msg, "placeSpeed", s.placeSpeed);
        s.movingSpeed = ToolsMsg::number(msg, "movingSpeed", s.movingSpeed);
        s.placeHeight = numberOf(msg, "placeHeight");
        s.holdingHeight = numberOf(msg, "holdingHeight");
        emit placeWait->end();
    } else if (ToolsMsg::text(msg, "head") == QLatin1String("setHeight")) {
        const int chl = ToolsMsg::number(msg, "chl");
        // Heights are stored per head in a two-element array, so only heads 1 and 2 are accepted.
        if (chl != 1 && chl != 2) {
            qCWarning(lcTools).noquote() << QStringLiteral("height request for head %1: no such head").arg(chl);
            return;
        }
        s.chl = chl;
        height[chl - 1] = numberOf(msg, "height");
        // Posting the lane makes followHeight build a NzlSetHgh input from height[lane] as stored
        // just above.
        followHeight->post(chl - 1);
    } else if (ToolsMsg::text(msg, "pickplace") == QLatin1String("replace")) {
        emit replaceWait->end();
    }
}

void ToolsPickPlace::wirePick()
{
    // Copied on leaving the wait, so a request arriving mid-pick cannot change the running pick.
    pickWait->exitWith([this]() { pickRun = shared; });
    pickLoc->startWith([this]() {
        pickLoc->in.msg = {{QStringLiteral("srv"), QStringLiteral("Locate")},
                           {QStringLiteral("speed"), pickRun.movingSpeed},
                           {QStringLiteral("offset"), pickRun.pos},
                           {QStringLiteral("head"), head(pickRun.chl)}};
    });
    pk->startWith([this]() {
        pk->in.chl = pickRun.chl;
        pk->in.pickHeight = pickRun.pickHeight;
        pk->in.holdingHeight = pickRun.holdingHeight;
        pk->in.vacuumTime = VacuumTime;
        pk->in.speed = pickRun.pickSpeed;
    });
    ccd->startWith([this]() {
        // Only the step named by align runs; with any other value both alignment steps are
        // cancelled.
        ccd->behavior.cancel = pickRun.align != QLatin1String("3DSensor");
        if (ccd->behavior.cancel)
            return;
        const ScanParam scan = ScanParam::read(pickRun.ccdAl, pickRun.thickness);
        // A scan setting that cannot be read for this algorithm and thickness is logged, and the
        // sensor step is skipped.
        if (!scan.ok()) {
            qCWarning(lcTools).noquote() << QStringLiteral("no line-sensor alignment: %1").arg(scan.fault);
            ccd->behavior.cancel = true;
            return;
        }
        ccd->in = CcdAlign::In();
        ccd->in.chl = pickRun.chl;
        ccd->in.scanHeight = scan.scanHeight;
        ccd->in.scanRange = scan.scanRange;
        ccd->in.holdingHeight = AlignHoldingHeight;
        ccd->in.targetRotation = pickRun.targetRotation;
    });
    ccd->summary([this]() {
        // outOffset is written only after a successful alignment. A skipped or failed one leaves
        // the previous deviation for the next place.
        if (pickRun.align == QLatin1String("3DSensor") && !ccd->out.failed)
            outOffset = ccd->out.placeDeviation;
    });
    dcam->startWith([this]() {
        dcam->behavior.cancel = pickRun.align != QLatin1String("Camera");
        if (dcam->behavior.cancel)
            return;
        DcamAlign::In& in = dcam->in;
        in.chl = pickRun.chl;
        in.algorithm = pickRun.dcamAl;
        in.targetRotation = pickRun.targetRotation;
        // The shooting height rises with the part's thickness: a base of -10 plus a thickness of
        // 0.5 gives -9.5.
        in.shootingHeight = DatabaseEvent::dbEventSolo->shootingHeightBaseGet() + pickRun.thickness;
        in.holdingHeight = pickRun.holdingHeight;
        in.movingSpeed = pickRun.movingSpeed;
        in.accuracy = QStringLiteral("High");
        in.stackRotation = 0;
        in.chipLength = 99;
        in.chipWidth = 99;
        in.deviation = 99999;
    });
    dcam->summary([this]() {
        if (pickRun.align == QLatin1String("Camera") && dcam->view.state == QLatin1String("CompOK"))
            outOffset = dcam->out.placeDeviation;
    });
    pickBack->startWith([this]() {
        // The input is reset so that no field from an earlier run remains; no head is named,
        // unlike pickLoc.
        pickBack->in = LocateIn();
        pickBack->in.offset = pickRun.pos;
        pickBack->in.speed = pickRun.movingSpeed;
    });
}

void ToolsPickPlace::wirePlace()
{
    // Copied on leaving the wait, as in the pick branch.
    placeWait->exitWith([this]() { placeRun = shared; });
    setHold->startWith([this]() {
        // The nozzle goes to the holding height before the gantry moves.
        setHold->in.chl = placeRun.chl;
        setHold->in.hgh = placeRun.holdingHeight;
        setHold->in.spd = placeRun.placeSpeed;
    });
    placeLoc->startWith([this]() {
        placeLoc->in = LocateIn();
        placeLoc->in.head = head(placeRun.chl);
        // An offset of (100, 50) with an outOffset of (0.12, -0.05) targets (100.12, 49.95).
        placeLoc->in.offset = placeRun.pos + outOffset;
        placeLoc->in.speed = placeRun.movingSpeed;
    });
    pl->startWith([this]() {
        pl->in.chl = placeRun.chl;
        pl->in.placeHeight = placeRun.placeHeight;
        pl->in.holdingHeight = placeRun.holdingHeight;
        pl->in.vacuumTime = VacuumTime;
        pl->in.speed = placeRun.placeSpeed;
    });
    safe->startWith([this]() {
        safe->in = CheckSafe::In();
        safe->in.chl = placeRun.chl;
        safe->in.scanHeight = 0.2;
        safe->in.scanRange = 45;
    });
    placeBack->startWith([this]() {
        placeBack->in.msg = {{QStringLiteral("srv"), QStringLiteral("Locate")},
                             {QStringLiteral("speed"), placeRun.movingSpeed},
                             {QStringLiteral("offset"), placeRun.pos + outOffset}};
    });
    // Sent only after placeBack's summary, that is, once a full place has run.
    placeBack->summary([]() { ToolsMsg::reply({{QStringLiteral("clearHeight"), QStringLiteral("start")}}); });
}

void ToolsPickPlace::buildReplace()
{
    *replaceNozzle << *replaceWait ^ *headReset ^ *placePos ^ *setHeight ^ *replaceWait;
    // The InitHead message never varies, so it is set once here instead of in a startWith.
    headReset->in.msg = {{QStringLiteral("srv"), QStringLiteral("InitHead")}};
    for (int chl = 1; chl <= 2; ++chl) {
        auto* lane = new Action(setHeight, QString());
        auto* chk = new Action(lane, QString());
        auto* set = new NzlSetHgh(lane);
        auto* done = new End(lane);
        *lane << *chk ^ *set ^ *done;
        // An abort of chk skips the height setting and goes straight to done, so the lane still
        // finishes.
        chk->next(done, chk, &Action::abort);
        chk->bind([this, chk]() {
            // A refused change-point move leaves both nozzles where they are; each lane ends at
            // done, and the replacement returns to replaceWait.
            if (placePos->out.refused)
                emit chk->abort();
            else
                emit chk->end();
        });
        set->startWith([set, chl]() {
            set->in.chl = chl;
            // Both heads go to the same height at speed 150.
            set->in.hgh = ReplaceHeight;
            set->in.spd = 150;
        });
    }
}
