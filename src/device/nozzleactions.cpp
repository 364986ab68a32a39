#include "nozzleactions.h"

#include "eventobjects.h"
#include "nodeunits.h"

#include <algorithm>

using NodeUnits::hundredths;

namespace {
constexpr double HghMin = -50, HghMax = 40;
constexpr double ScanHghLimit = 20;
constexpr double ScanAglLimit = 189.99;
constexpr int SpdMax = 150, ScanSpdMin = 40;
constexpr int ExposureMax = 20000;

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
    agl = canGetS16(rsp + 2) / 100.0;
    mdl = canGetU16(rsp + 4);
    spn = canGetU16(rsp + 6);
}
}

NzlSetHgh::NzlSetHgh(QState* parent) : NodeAction(parent, "NzlSetHgh", Head1Cmd, HeadCmd_HGH_SET)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl, "NzlSetHgh"));
        in.hgh = std::clamp(in.hgh, HghMin, HghMax);
        if (std::isnan(in.hgh))
            in.hgh = 0;
        in.spd = std::clamp(in.spd, 1, SpdMax);
        setNozzleSafe(in.chl, false);
    });
    payload = [this](quint8* p) {
        p[1] = quint8(in.spd);
        putS16(p + 2, hundredths(in.hgh));
    };
}

NzlScanHgh::NzlScanHgh(QState* parent) : NodeAction(parent, "NzlScanHgh", Head1Cmd, HeadCmd_HGH_SCAN)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl, "NzlScanHgh"));
        in.spd = std::clamp(in.spd, ScanSpdMin, SpdMax);
        in.hghStart = NodeUnits::hold(in.hghStart, -ScanHghLimit, ScanHghLimit, "NzlScanHgh", "hghStart");
        in.hghEnd = NodeUnits::hold(in.hghEnd, -ScanHghLimit, ScanHghLimit, "NzlScanHgh", "hghEnd");
    });
    payload = [this](quint8* p) {
        p[1] = quint8(in.spd);
        putS16(p + 2, hundredths(in.hghStart));
        putS16(p + 4, hundredths(in.hghEnd));
    };
}

NzlResetHgh::NzlResetHgh(QState* parent) : NodeAction(parent, "NzlResetHgh", Head1Cmd, HeadCmd_HGH_RST)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl, "NzlResetHgh")); });
    idle = [this](const quint8*) { setNozzleSafe(in.chl, true); };
}

NzlChkZero::NzlChkZero(QState* parent) : NodeAction(parent, "NzlChkZero", Head1Cmd, HeadCmd_HGH_CHK_ZERO)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl, "NzlChkZero")); });
    idle = [this](const quint8* rsp) {
        out.hgh_zero = canGetS16(rsp + 2) / 100.0;
        out.zeroExist = rsp[4] != 0;
    };
}

NzlSetAgl::NzlSetAgl(QState* parent) : NodeAction(parent, "NzlSetAgl", Head1Cmd, HeadCmd_AGL_SET)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl, "NzlSetAgl"));
        angle = NodeUnits::foldAngle(in.agl);
        in.spd = std::clamp(in.spd, 1, SpdMax);
    });
    payload = [this](quint8* p) {
        p[1] = quint8(in.spd);
        putS16(p + 2, angle);
    };
}

NzlScanAgl::NzlScanAgl(QState* parent) : NodeAction(parent, "NzlScanAgl", Head1Cmd, HeadCmd_AGL_SCAN)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl, "NzlScanAgl"));
        in.spd = std::clamp(in.spd, ScanSpdMin, SpdMax);
        in.aglStart = NodeUnits::hold(in.aglStart, -ScanAglLimit, ScanAglLimit, "NzlScanAgl", "aglStart");
        in.aglEnd = NodeUnits::hold(in.aglEnd, -ScanAglLimit, ScanAglLimit, "NzlScanAgl", "aglEnd");
    });
    payload = [this](quint8* p) {
        p[1] = quint8(in.spd);
        putS16(p + 2, hundredths(in.aglStart));
        putS16(p + 4, hundredths(in.aglEnd));
    };
}

NzlChkMin::NzlChkMin(QState* parent) : NodeAction(parent, "NzlChkMin", Head1Cmd, HeadCmd_AGL_CHK_MIN)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl, "NzlChkMin")); });
    idle = [this](const quint8* rsp) { readLine(rsp, out.aglMin, out.mdl, out.spn); };
}

NzlSnap::NzlSnap(QState* parent) : NodeAction(parent, "NzlSnap", Head1Cmd, HeadCmd_CCD_SNAP)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl, "NzlSnap")); });
    idle = [this](const quint8* rsp) { readLine(rsp, out.agl, out.mdl, out.spn); };
}

NzlSetExposure::NzlSetExposure(QState* parent) : NodeAction(parent, "NzlSetExposure", Head1Cmd, HeadCmd_EXP)
{
    bind([this]() {
        useHeadChannel(holdChannel(in.chl, "NzlSetExposure"));
        in.exposure = std::clamp(in.exposure, 0, ExposureMax);
    });
    payload = [this](quint8* p) { canPutU16(p + 2, quint16(in.exposure)); };
}

NzlGetExposure::NzlGetExposure(QState* parent) : NodeAction(parent, "NzlGetExposure", Head1Cmd, HeadCmd_EXP_GET)
{
    bind([this]() { useHeadChannel(holdChannel(in.chl, "NzlGetExposure")); });
    idle = [this](const quint8* rsp) { out.exposure = canGetU16(rsp + 2); };
}

NzlGetCcdData::NzlGetCcdData(QState* parent)
    : NodeAction(parent, "NzlGetCcdData", Head1Cmd, HeadCmd_CCD_DATA_SENT, true)
{
    bind([this]() {
        ccdCnt = 0;
        useHeadChannel(holdChannel(in.chl, "NzlGetCcdData"));
    });
    payload = [this](quint8* p) { canPutU16(p + 2, quint16(ccdCnt)); };
    idle = [this](const quint8* rsp) {
        for (int i = 0; i < 4 && ccdCnt + i < Samples; ++i)
            out.data[ccdCnt + i] = 13 * rsp[4 + i];
        if (ccdCnt + 4 < Samples)
            ccdCnt += 4;
        else
            emit exec->abort();  // the last block: leave the exchange's loop for the action's End
    };
}
