/*
 * Drives two run-in loops from flags held by the "toolsEvent" object: ToolsMove repeats a Locate
 * to a random offset, and ToolsPeel steps a Peel through the stacks. Each loop clears its flag in
 * an init step, so neither starts on its own when the state machine is entered; only a later
 * setting of the flag moves it. Between cycles a check step reads the flag again. That check is
 * how "Stop", or a cleared flag, ends a loop after the current move or peel.
 */
#include "toolsmotion.h"

#include "toolsupport.h"

#include <QTime>

namespace {
ToolsEvent* tools() { return ToolsMsg::tools(); }

bool moving(const QString& opt)
{
    return opt == QLatin1String("X") || opt == QLatin1String("Y") || opt == QLatin1String("XY");
}

quint32 timeOfDaySeed()
{
    const QTime now = QTime::currentTime();
    // Ranges over 0 .. 59999; for example, 12 s 345 ms gives 12345.
    return quint32(now.msec() + 1000 * now.second());
}
}

ToolsMove::ToolsMove(QState* parent)
    : Action(parent, QString()),
      random(timeOfDaySeed()),
      move(new Action(this, QString())),
      stop(new Action(move, QString())),
      chk(new Action(move, QString())),
      randMove(new Locate(move))
{
    auto* init = new Action(this, QString());
    *this << *init ^ *move;
    *move << *stop ^ *chk ^ *randMove ^ *chk;
    // An abort of chk (mode not moving) goes back to stop, which only an X, Y or XY setting ends.
    // An end goes on to randMove and, after the move, back to chk.
    chk->next(stop, chk, &Action::abort);

    init->startWith([init]() {
        tools()->moveOptSet(QStringLiteral("Stop"));
        emit init->end();
    });
    chk->startWith([this]() {
        if (moving(tools()->moveOptGet()))
            emit chk->end();
        else
            emit chk->abort();
    });
    randMove->startWith([this]() {
        const QString opt = tools()->moveOptGet();
        const int r1 = draw();
        // The second number is drawn only in "XY", so the X and Y modes use one draw per move.
        const int r2 = opt == QLatin1String("XY") ? draw() : 0;
        randMove->in = LocateIn();
        // The mode is read again here. If it left X, Y and XY after chk, the move targets the
        // origin.
        randMove->in.offset = target(opt, r1, r2).value_or(QPointF(0, 0));
        randMove->in.accuracy = QStringLiteral("Normal");
    });
    // Every setting counts, also to the value it already has.
    connect(tools(), &ToolsEvent::moveOptChanged, this, [this](const QString& opt) {
        if (moving(opt))
            emit stop->end();
    });
}

std::optional<QPointF> ToolsMove::target(const QString& opt, int r1, int r2)
{
    // With r1 = 1000, "X" gives (247, 200) and "Y" gives (150, 77). x always stays within 0 .. 250
    // and y within 70 .. 400.
    if (opt == QLatin1String("X"))
        return QPointF(r1 % 251, 200);
    if (opt == QLatin1String("Y"))
        return QPointF(150, r1 % 331 + 70);
    if (opt == QLatin1String("XY"))
        return QPointF(r1 % 251, r2 % 331 + 70);
    return std::nullopt;
}

ToolsPeel::ToolsPeel(QState* parent)
    : Action(parent, QString()),
      move(new Action(this, QString())),
      chkStop(new Action(move, QString())),
      feeder(new Peel(move))
{
    auto* init = new Action(this, QString());
    auto* pause = new Delay(100, this, QString());
    *this << *init ^ *move ^ *pause ^ *move;
    auto* between = new Delay(1000, move, QString());
    *move << *chkStop ^ *feeder ^ *between ^ *chkStop;

    init->startWith([this, init]() {
        tools()->peelAgeSet(false);
        type = QStringLiteral("LeftStack");
        num = 1;
        emit init->end();
    });
    chkStop->startWith([this]() {
        if (tools()->peelAgeGet())
            emit chkStop->end();
        else
            emit move->end();
    });
    feeder->startWith([this]() {
        feeder->in.stack = stack();
        feeder->in.pitch = 4;
        feeder->in.torque = 10;
    });
    // The next stack is chosen after each peel, so a loop paused by the flag resumes at the
    // following stack, not at LeftStack01.
    feeder->endWith([this]() { advance(); });
}

QString ToolsPeel::stack() const
{
    // num 7 gives "LeftStack07".
    return type + QStringLiteral("%1").arg(num, 2, 10, QLatin1Char('0'));
}

void ToolsPeel::advance()
{
    // num 29 becomes 30, which is over Ports, so it wraps to 1 and the bank flips.
    if (++num <= Ports)
        return;
    num = 1;
    type = type == QLatin1String("LeftStack") ? QStringLiteral("RightStack") : QStringLiteral("LeftStack");
}
