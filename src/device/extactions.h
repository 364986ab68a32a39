#pragma once
// The extension node: signal lamp, buzzer, platform-camera ("Dcam") light and air pump, each one
// command on ExtCmd (the four take turns on it); and the two key watchers, which run for as long as
// their parent is active.

#include "nodeaction.h"

class ExtLamp : public NodeAction
{
    Q_OBJECT
public:
    explicit ExtLamp(QState* parent);
    struct In { QString rgb = QStringLiteral("Green"); } in;
    // The colour code of a lamp name: "Yellow" 1, "Green" 2, "Red" 4, any other text 0 (off).
    static quint8 code(const QString& rgb);
};

class ExtBuzz : public NodeAction
{
    Q_OBJECT
public:
    explicit ExtBuzz(QState* parent);
    struct In { bool beep = false; } in;
};

class ExtDcamLight : public NodeAction
{
    Q_OBJECT
public:
    explicit ExtDcamLight(QState* parent);
    struct In { int light = 0; } in;   // 0 .. 100
};

class ExtAirPumEn : public NodeAction
{
    Q_OBJECT
public:
    explicit ExtAirPumEn(QState* parent);
    struct In { bool enable = false; } in;
};

// The bridge's replies carry no checksum, so one garbled reply must not pass for the operator's
// hand: a watcher takes a key only when a second read, made at once, agrees with the first. That
// costs one exchange on a change, not a poll period.

// The start key: one click() for every fresh frame on ExtTrigger (looked for every 200 ms). The
// frame stays marked fresh until it is read, so the mark is read twice before the frame is.
class ExStartStopKey : public Action
{
    Q_OBJECT
public:
    explicit ExStartStopKey(QState* parent);
    template<class F> void clickWith(F f) { connect(this, &ExStartStopKey::click, this, f); }

signals:
    void click();

private:
    WaitUpdFlag* wait;
    MsgFlag* confirm;
    ReadMsg* read;
};

// The cover switch: reads ExtState every 300 ms and emits update(closed) with the first reading and
// whenever the switch byte changes. A byte that differs from the last one reported is read again at
// once and taken when both reads agree.
class ExTopKey : public Action
{
    Q_OBJECT
public:
    explicit ExTopKey(QState* parent);
    int history = -1;   // the byte last reported
    template<class F> void updateWith(F f) { connect(this, &ExTopKey::update, this, f); }

signals:
    void update(bool enable);

private:
    ReadMsg* read;
    Delay* delay;
    int candidate = -1; // a new byte read once, awaiting the read that confirms it
};
