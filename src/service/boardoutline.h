#pragma once
// Whether a board position (mm from the platform origin, before the anchoring) lies on the board
// as far as the job knows it. The job answers its board as strips: [x, y, dx, dy, low, high] holds
// the points p with low <= (p - (x, y)) . (dx, dy) <= high, an open side being infinite. The
// anchoring moves the board and the components alike, so the test on the unanchored position is
// the test on the anchored one. No strips: nothing is known, every position passes; a strip that
// is not six numbers passes none (a part is not set down on a board that cannot be read).

#include <QPointF>
#include <QVariantList>

namespace BoardOutline {
bool holds(const QVariantList& strips, QPointF p);
}
