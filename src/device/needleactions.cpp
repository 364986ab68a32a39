/*
 * Builds the needle actions as NodeActions on Head2Cmd. NeedleOut and NeedleIn share putMove to
 * write speed and height, while NeedleReset sends only its command id. The needle's safe flag is
 * cleared when a move out starts and is set again only by the reset's idle reply. The in and reset
 * actions call Needle::warn when their exchange times out.
 */
#include "needleactions.h"

#include "eventobjects.h"
#include "nodeunits.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
// The height field is a signed 16-bit count of hundredths; the speed one byte.
constexpr double HeightMin = -327.68, HeightMax = 327.67;
constexpr int SpdMax = 150;

void putMove(quint8* p, int spd, double height)
{
    p[1] = quint8(spd);
    // The height goes out as truncated hundredths at bytes 2–3, so -20.0 mm becomes -2000; the
    // HeightMin..HeightMax clamp keeps it within int16_t.
    canPutS16(p + 2, int16_t(NodeUnits::hundredths(height)));
}
}

void Needle::warn()
{
    WorkEvent::workEventSolo->pauseSet(true);
    DialogEvent::DialogEventSolo->qmlMsg({{"dialog", "warning"},
                                          {"opt", "open"},
                                          {"content", QCoreApplication::translate("Needle", "拉针异常!")}});
}

NeedleOut::NeedleOut(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head2Cmd, HeadCmd_NEEDLE_SET)
{
    bind([this]() {
        in.height = hold(in.height, HeightMin, HeightMax, "height");
        in.spd = hold(in.spd, 1, SpdMax, "spd");
    });
    exec->startWith([]() { SecurityEvent::SecurityEventSolo->needleSafeSet(false); });
    payload = [this](quint8* p) { putMove(p, in.spd, in.height); };
}

NeedleIn::NeedleIn(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head2Cmd, HeadCmd_NEEDLE_SET)
{
    exec->behavior.actionTimeMax = Needle::ActionTimeMax;
    bind([this]() { in.spd = hold(in.spd, 1, SpdMax, "spd"); });
    // Pulling the needle in is a move to height 0 at the held speed.
    payload = [this](quint8* p) { putMove(p, in.spd, 0); };
    exec->timeoutWith(&Needle::warn);
}

NeedleReset::NeedleReset(QState* parent) : NodeAction(parent, staticMetaObject.className(), Head2Cmd, HeadCmd_NEEDLE_RST)
{
    exec->behavior.actionTimeMax = Needle::ActionTimeMax;
    idle = [](const quint8*) { SecurityEvent::SecurityEventSolo->needleSafeSet(true); };
    exec->timeoutWith(&Needle::warn);
}
