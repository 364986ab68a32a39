#pragma once
// Moves the gantry to a named point on request: {"srv": "Locate", ...} with a settings row, a stack
// (table and row by its kind, a tray's current cell) and an offset. Requests are not lost while the
// gantry moves: the newest one is stored and carried out right after the current move; requests that
// came in between are never carried out. Every move, a chained one too, is preceded by the head
// protection as its own request asks: a nozzle lowered by hand while the gantry moved must not travel
// down with it to the next point (with every nozzle up the protection moves nothing).
//
// A dragged slider sends a request every few tens of milliseconds, about what a protection takes: were
// each to start the protection again, the gantry would stand still until the drag ended. So the
// protection runs to its end and the move goes to the newest request then. It is run again only where
// it does not cover that move: the newest request asks for another protection ("cancel", "valve"), or
// a nozzle or the needle was lowered meanwhile. The motion gate (an open cover, a paused run) is waited
// out before that check, so a nozzle lowered while the move waited there is homed too. The check and
// the move's set-up fall in one event, but the move's frame may still wait for the event loop (the
// exchange after a slow reply gives it a turn first), while a lowering asked for meanwhile goes out
// ahead of it; so the frame itself is written only while the check still holds, and a move withheld
// goes back to the protection. Lowering a nozzle clears its flag both when the command is set up and
// when it goes out, so whatever was lowered before the move's frame is home before the gantry leaves;
// what is lowered after it is homed before the next move.

#include "securitysrv.h"

#include "locatetarget.h"

class CheckPoint;
class HeadProtection;
class Locate;

class SecurityLocate : public SecurityRequest
{
    Q_OBJECT
public:
    explicit SecurityLocate(QState* parent);

    QVariantMap msgBak;  // the last request received, run or not
    bool update = false; // a request came after the current move was set up

    // Why a request moves nothing: the log's words and the tips the operator is shown.
    struct Refusal
    {
        QString log;
        QString tips;
    };
    // The move a request asks for, on the keys' defaults; false with the refusal when it cannot be
    // made (an offset given that is no pair of numbers, a tray whose current cell is not known).
    // `movingSpeed` stands in for a missing "speed".
    static bool aim(const QVariantMap& msg, int movingSpeed, LocateIn* in, Refusal* refusal);
    // The cell number a tray is asked for: the integer after "Head" in the tool name, else 1.
    static int trayCellNumber(const QString& head);

    Action* const loop;
    Action* const set; // reads the newest request: the move and its protection
    HeadProtection* const safe;
    CheckPoint* const gate; // the move's gate, waited out before the protection is judged
    Action* const ready; // the newest request, and the protection still covering it
    Locate* const lct;
    Action* const chk; // a newer request during the move, or the move withheld: set up again

protected:
    void keep(const QVariantMap& msg) override;

private:
    // Reads the newest request into the move and its guard; false (and the operator told) when it
    // is refused.
    bool take();

    // The protection the request being set up asks for.
    struct Guard
    {
        bool cancel = false;
        bool valve = true;
        bool operator!=(const Guard& o) const { return cancel != o.cancel || valve != o.valve; }
    } guard;
};
