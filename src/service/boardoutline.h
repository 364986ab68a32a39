#pragma once
// Whether a board position (mm from the platform origin, before the anchoring) lies on the board
// as far as the job knows it. The job answers its board as regions, one for each panel's extent:
// each a list of strips [x, y, dx, dy, low, high], a strip holding the points p with
// low <= (p - (x, y)) . (dx, dy) <= high (an open side infinite). A position lies on the board when
// it lies in every strip of one region. The anchoring moves the board and the components alike, so
// the test on the unanchored position is the test on the anchored one. No regions: nothing is
// known, every position passes; an outline with a region that is not a list of six-number strips
// passes none (a part is not set down on a board that cannot be read).
//
// The answer is read once into numbers: a run tests every component it will place against it, and
// a job may hold a region for each of a thousand points seen on the board.

#include <QPointF>
#include <QVariantList>

#include <vector>

class BoardOutline
{
public:
    BoardOutline() = default;
    explicit BoardOutline(const QVariantList& outline);

    bool holds(QPointF p) const;
    // Whether any region bounds the board (false: every position passes).
    bool bounded() const { return !regions.empty() || !readable; }

private:
    struct Strip
    {
        double x, y, dx, dy, low, high;
        bool holds(QPointF p) const
        {
            const double along = (p.x() - x) * dx + (p.y() - y) * dy;
            return along >= low && along <= high;
        }
    };
    std::vector<std::vector<Strip>> regions;
    bool readable = true;
};
