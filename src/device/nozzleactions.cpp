/*
 * Builds the nozzle actions as NodeActions. Each bind step first moves the action to the head
 * channel named by in.chl and then clamps its inputs. The payload writes the speed at byte 1 and
 * signed hundredths from byte 2, and idle decodes the reply that confirms the node idle into out.
 * Height moves clear the nozzle's safe flag, and only a height reset sets it again. NzlGetCcdData
 * repeats its exchange, taking four samples per round.
 */
#include "nozzleactions.h"

#include "eventobjects.h"

#include <cmath>

using NodeUnits::hundredths;

namespace {
constexpr double HghMin = -50, HghMax = 40;
constexpr double ScanHghLimit = 20;
constexpr double ScanAglLimit = 189.99;
constexpr int SpdMax = 150, ScanSpdMin = 40;
constexpr int ExposureMax = 20000;

// The clamps and foldAngle keep every value sent here within int16_t: at most 19000 for an angle
// and 5000 for a height.
void putS16(quint8* p, int v) { canPutS16(p, int16_t(v)); }

void setNozzleSafe(int chl, bool safe)
{
    if (chl == 1)
        SecurityEvent::SecurityEventSolo->nozzle1SafeSet(safe);
    else
        SecurityEvent::SecurityEventSolo->nozzle2SafeSet(safe);
}

// The line-sensor reading fields of AGL_CHK_MIN and CCD_SNAP answers.
void readLine(const quint8* rsp, double& agl, int& mdl, int& spn)
{
    // The angle arrives in hundredths of a degree, so a raw -1234 gives -12.34; the other two
    // fields are unsigned.
    agl = canGetS16(rsp + 2) / 100.0;
    mdl = canGetU16(rsp + 4);
    spn = canGetU16(rsp + 6);
}
}

NzlSetHgh::NzlSetHgh(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_HGH_SET)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl));
        // An undefined height stays where the axis is at rest, not at a travel limit.
        in.hgh = NodeUnits::hold(std::isnan(in.hgh) ? 0.0 : in.hgh, HghMin, HghMax);
        // These clamps are silent: a height outside -50 .. 40 mm or a speed outside 1 .. 150 is
        // sent at the nearest limit, so 45 mm goes out as 4000 hundredths.
        in.spd = NodeUnits::hold(in.spd, 1, SpdMax);
        setNozzleSafe(in.chl, false);
    });
    // Again as it goes out: a height set up while a reset of the same nozzle held the node waits for
    // it, and the reset's end would otherwise report the nozzle home just before it is lowered.
    exec->startWith([this]() { setNozzleSafe(in.chl, false); });
    payload = [this](quint8* p) {
        p[1] = quint8(in.spd);
        putS16(p + 2, hundredths(in.hgh));
    };
}

NzlScanHgh::NzlScanHgh(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_HGH_SCAN)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl));
        in.spd = NodeUnits::hold(in.spd, ScanSpdMin, SpdMax);
        // Scan ends outside ±20 mm are clamped and logged under the action's name.
        in.hghStart = hold(in.hghStart, -ScanHghLimit, ScanHghLimit, "hghStart");
        in.hghEnd = hold(in.hghEnd, -ScanHghLimit, ScanHghLimit, "hghEnd");
    });
    payload = [this](quint8* p) {
        p[1] = quint8(in.spd);
        putS16(p + 2, hundredths(in.hghStart));
        putS16(p + 4, hundredths(in.hghEnd));
    };
}

NzlResetHgh::NzlResetHgh(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_HGH_RST)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl)); });
    // Only a height reset, once its idle reply is confirmed, marks the nozzle safe again.
    idle = [this](const quint8*) { setNozzleSafe(in.chl, true); };
}

NzlChkZero::NzlChkZero(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_HGH_CHK_ZERO)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl)); });
    idle = [this](const quint8* rsp) {
        // The zero height is read as signed hundredths at bytes 2–3, and a nonzero byte 4 sets
        // zeroExist.
        out.hgh_zero = canGetS16(rsp + 2) / 100.0;
        out.zeroExist = rsp[4] != 0;
    };
}

NzlSetAgl::NzlSetAgl(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_AGL_SET)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl));
        // The angle is folded to hundredths within ±19000. For example, 370 degrees gives 37000
        // with remainder 1000, and -200 degrees gives -20000, which is moved by one turn to 16000.
        angle = NodeUnits::foldAngle(in.agl);
        in.spd = NodeUnits::hold(in.spd, 1, SpdMax);
    });
    payload = [this](quint8* p) {
        p[1] = quint8(in.spd);
        putS16(p + 2, angle);
    };
}

NzlScanAgl::NzlScanAgl(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_AGL_SCAN)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl));
        in.spd = NodeUnits::hold(in.spd, ScanSpdMin, SpdMax);
        in.aglStart = hold(in.aglStart, -ScanAglLimit, ScanAglLimit, "aglStart");
        in.aglEnd = hold(in.aglEnd, -ScanAglLimit, ScanAglLimit, "aglEnd");
    });
    payload = [this](quint8* p) {
        p[1] = quint8(in.spd);
        putS16(p + 2, hundredths(in.aglStart));
        putS16(p + 4, hundredths(in.aglEnd));
    };
}

NzlChkMin::NzlChkMin(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_AGL_CHK_MIN)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl)); });
    idle = [this](const quint8* rsp) { readLine(rsp, out.aglMin, out.mdl, out.spn); };
}

NzlSnap::NzlSnap(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_CCD_SNAP)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl)); });
    idle = [this](const quint8* rsp) { readLine(rsp, out.agl, out.mdl, out.spn); };
}

NzlSetExposure::NzlSetExposure(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_EXP)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl));
        // The exposure is sent unsigned at bytes 2–3, and a negative request becomes 0.
        in.exposure = NodeUnits::hold(in.exposure, 0, ExposureMax);
    });
    payload = [this](quint8* p) { canPutU16(p + 2, quint16(in.exposure)); };
}

NzlGetExposure::NzlGetExposure(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_EXP_GET)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl)); });
    idle = [this](const quint8* rsp) { out.exposure = canGetU16(rsp + 2); };
}

NzlGetCcdData::NzlGetCcdData(QState* parent)
    : NodeAction(parent, staticMetaObject.className(), Head1Cmd, HeadCmd_CCD_DATA_SENT, true)
{
    bind([this]() {
        ccdCnt = 0;
        useHeadChannel(holdChannel(in.chl));
    });
    // ccdCnt goes out at bytes 2–3 on every round, and the reply's bytes 4–7 fill data from ccdCnt
    // onward.
    payload = [this](quint8* p) { canPutU16(p + 2, quint16(ccdCnt)); };
    idle = [this](const quint8* rsp) {
        // Each sample byte is scaled by 13. When ccdCnt reaches 1096 the round fills
        // data[1096..1099]; since 1100 is not below Samples, the exchange aborts after 275 rounds.
        for (int i = 0; i < 4 && ccdCnt + i < Samples; ++i)
            out.data[ccdCnt + i] = 13 * rsp[4 + i];
        if (ccdCnt + 4 < Samples)
            ccdCnt += 4;
        else
            emit exec->abort();  // the last block: leave the exchange's loop for the action's End
    };
}
