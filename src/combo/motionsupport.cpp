/*
 * Checks and conversions shared by the composite motions. checkGate and channelGate each build a
 * nameless first step that runs a test on entry: it either ends itself, so the owner's chain goes
 * on, or stops the owner. The Verdict helpers supply those tests, and reachable asks LocateCaches
 * where a move would land.
 */
#include "motionsupport.h"

#include "logcategories.h"
#include "stackname.h"

#include <climits>
#include <cmath>

namespace Motion {

bool headChannel(int chl, const char* who)
{
    if (chl == 1 || chl == 2)
        return true;
    qCWarning(lcCombo).noquote()
        << QStringLiteral("%1: refused, no head channel %2 (1 or 2)").arg(QLatin1String(who)).arg(chl);
    return false;
}

Action* channelGate(Action* owner, std::function<int()> chl, std::function<void()> refused, const char* who)
{
    auto* gate = new Action(owner, QString());
    // chl() is called when the step is entered, so it sees the inputs the owner filled in after
    // construction.
    gate->bind([gate, chl = std::move(chl), refused = std::move(refused), who]() {
        if (headChannel(chl(), who)) {
            emit gate->end();
            return;
        }
        if (refused)
            refused();
        emit gate->abort();
    });
    return gate;
}

Action* checkGate(Action* owner, const char* who, std::function<Verdict()> check, std::function<void()> refused)
{
    auto* gate = new Action(owner, QString());
    gate->bind([gate, owner, who, check = std::move(check), refused = std::move(refused)]() {
        const Verdict v = check();
        if (v.kind == Verdict::Go) {
            emit gate->end();
            return;
        }
        if (v.kind == Verdict::Refuse) {
            Stack::refuse(who, v.fault);
            if (refused)
                refused();
        }
        // Skip and Refuse both end the owner instead of the gate, so none of the owner's later
        // steps run.
        emit owner->end();
    });
    return gate;
}

Verdict reachableAll(std::initializer_list<LocateIn> moves)
{
    for (const LocateIn& in : moves) {
        QString fault;
        if (!reachable(in, &fault))
            return Verdict::refuse(fault);
    }
    return Verdict::go();
}

Verdict channelVerdict(int chl)
{
    if (chl == 1 || chl == 2)
        return Verdict::go();
    return Verdict::refuse(QStringLiteral("no head channel %1 (1 or 2)").arg(chl));
}

bool reachable(const LocateIn& in, QString* fault)
{
    // A failed lookup carries its own fault; heldX or heldY set means the target is held at a
    // travel limit on that axis.
    const LocateTarget t = LocateCaches::target(in);
    if (!t.ok())
        *fault = t.fault;
    else if (t.heldX || t.heldY)
        *fault = QStringLiteral("%1/%2 %3 + (%4, %5) lies beyond the travel limits")
                     .arg(in.table, in.name, in.head)
                     .arg(in.offset.x())
                     .arg(in.offset.y());
    else
        return true;
    return false;
}

QPointF axialRotate(QPointF p, double rotation, QPointF axis)
{
    constexpr double Pi = 3.141592653589793;
    const QPointF v = p - axis;
    const double radius = std::sqrt(v.x() * v.x() + v.y() * v.y());
    const double radian = std::atan2(v.y(), v.x());
    // Example: p (1, 0) about (0, 0) by 90 degrees keeps radius 1, turn becomes pi/2, and the
    // result is about (0, 1).
    const double turn = Pi * rotation / 180 + radian;
    return axis + QPointF(std::cos(turn) * radius, std::sin(turn) * radius);
}

int milliseconds(double seconds)
{
    const double ms = 1000 * seconds;
    if (!(ms > 0))
        return 0;
    // Large values are capped: 3,000,000 s is 3e9 ms and returns INT_MAX, while 1.5 s returns
    // 1500.
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

}
