#pragma once
// The nozzle-change point: where the top camera stands while the operator changes nozzles, 100
// counts inside the upper X and the lower Y travel limit, as an offset from the platform origin:
//   X = (Max.X - Origin.X - 100) / X scale,   Y = (Min.Y - Origin.Y + 100) / Y scale   (millimetres)
// from the LinerEncoder rows "Origin", "Min" and "Max" (counts) and the scales of dbEvent (counts per
// millimetre). Each axis takes its own scale: the two differ (Y counts ten times finer on the seeded
// machine). Every other input of the move keeps Locate's default. Every caller that goes to the
// nozzle-change point takes it from here.

#include "action.h"
#include "locate.h"

#include <QPointF>
#include <QString>

namespace ChangePoint {

struct Point
{
    QPointF offset;   // millimetres from the platform origin
    QString fault;    // why there is no point (a row or a number missing, a scale not above 0)
    bool ok() const { return fault.isEmpty(); }
};

// Reads the rows now (bound values; by [Name], wherever they stand in the table).
Point compute();

// The move to `p`: Locate's defaults with the point as its offset.
LocateIn move(const Point& p);

}

// Moves the top camera to the nozzle-change point. When the point cannot be computed it refuses:
// one log line, the tips dialog "换嘴位置无效", nothing moves, `out.refused` set.
class LocateChangePoint : public Action
{
    Q_OBJECT
public:
    explicit LocateChangePoint(QState* parent);

    struct Out
    {
        bool refused = false;
        ChangePoint::Point point;
    } out;

    Locate* const locate;

private:
    Action* chk;
};
