#pragma once
// Trying out, one movement at a time, how head 1 puts a nozzle into the first place of the nozzle
// bank and picks it up again. Eleven children side by side, each `wait` -> one gantry or nozzle
// move -> `wait`, released by {"test": its name} on cppMsg of "manualEvent" (compared as text); a
// request for a child that is moving is dropped. Nothing orders the children: two requests in quick
// succession move the gantry and the nozzle at once.
//
// The nozzle heights come from the "NozzleBank1" row of `SystemOptions`, read at every press
// ([Unused1], [Unused2] put down, [Unused3], [Unused4] pick up), so a changed setting counts at the
// next press. Without that row (or with a height that is no number) the press moves nothing and
// says why in the log.
//
// Meant as a child of the manual root; nothing constructs it yet.

#include "locate.h"
#include "nozzleactions.h"

#include <QPointF>
#include <optional>

class TestReplace : public Action
{
    Q_OBJECT
public:
    explicit TestReplace(QState* parent);

    // One child: a gantry move of head 1 over the bank's first place plus `offset` at `speed`, or,
    // with a `column`, a height move of nozzle 1 to that column of the row (an empty column and no
    // offset: height 0).
    struct Row
    {
        const char* name;
        bool gantry;
        QPointF offset;
        int speed;
        const char* column;
    };
    static const Row rows[11];

    // The height of `column` in the "NozzleBank1" row of `SystemOptions`; none when the row or a
    // number there is missing.
    static std::optional<double> height(const QString& column);

private:
    void addChild(const Row& row);
};
