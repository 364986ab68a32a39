#pragma once
// Whether a board position (mm from the platform origin, before the anchoring) lies on the board
// as far as the job knows it. The job answers its board as regions, one for each panel's extent:
// each a list of strips [x, y, dx, dy, low, high], a strip holding the points p with
// low <= (p - (x, y)) . (dx, dy) <= high (an open side infinite). A position lies on the board when
// it lies in every strip of one region. The anchoring moves the board and the components alike, so
// the test on the unanchored position is the test on the anchored one. No regions: nothing is
// known, every position passes; an outline with a region that is not a list of six-number strips
// passes none (a part is not set down on a board that cannot be read).

#include <QPointF>
#include <QVariantList>

namespace BoardOutline {
bool holds(const QVariantList& outline, QPointF p);
}
