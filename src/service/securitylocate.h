#pragma once
// Moves the gantry to a named point on request: {"srv": "Locate", ...} with a settings row, a stack
// (table and row by its kind, a tray's current cell) and an offset. Requests are not lost while the
// gantry moves: the newest one is stored and carried out right after the current move, without a
// new protection; requests that came in between are never carried out.

#include "securitysrv.h"

#include "locatetarget.h"

class HeadProtection;
class Locate;

class SecurityLocate : public SecurityRequest
{
    Q_OBJECT
public:
    explicit SecurityLocate(QState* parent);

    QVariantMap msgBak;   // the last request received, run or not
    bool update = false;  // a request came after the current move was set up

    // The move a request asks for, on the keys' defaults; false with a reason when it cannot be
    // made (a tray whose current cell is not known). `movingSpeed` stands in for a missing "speed".
    static bool aim(const QVariantMap& msg, int movingSpeed, LocateIn* in, QString* fault);
    // The cell number a tray is asked for: the integer after "Head" in the tool name, else 1.
    static int trayCellNumber(const QString& head);
    // The request's offset in millimetres; one that is not two finite numbers counts as (0, 0).
    static QPointF offsetOf(const QVariant& value);

    Action* const loop;
    HeadProtection* const safe;
    Action* const set;
    Locate* const lct;
    Action* const chk;

protected:
    void keep(const QVariantMap& msg) override;
};
