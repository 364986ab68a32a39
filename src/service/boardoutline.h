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
    // Which strip of the first region `p` lies beyond first, and whether on the strip's low side:
    // what tells the operator where a position lies off a board of one region (the taught corners:
    // its first strip along the bottom edge from the left-bottom corner to the right-bottom one, its
    // second the board's side of that edge). Strip -1 when `p` lies in every strip, and for an
    // outline of no region or one that cannot be read.
    struct Beyond
    {
        int strip = -1;
        bool low = false;
    };
    Beyond beyond(QPointF p) const;
    // Whether any region bounds the board (false: every position passes).
    bool bounded() const { return !regions.empty() || !readable; }

private:
    struct Strip
    {
        double x, y, dx, dy, low, high;
        double along(QPointF p) const { return (p.x() - x) * dx + (p.y() - y) * dy; }
        bool holds(QPointF p) const
        {
            const double a = along(p);
            return a >= low && a <= high;
        }
    };
    std::vector<std::vector<Strip>> regions;
    bool readable = true;
};
