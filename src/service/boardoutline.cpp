#include "boardoutline.h"

#include <cmath>

namespace BoardOutline {

bool holds(const QVariantList& strips, QPointF p)
{
    for (const QVariant& s : strips) {
        const QVariantList f = s.toList();
        if (f.size() != 6)
            return false;
        double n[6];
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            n[i] = f.at(i).toDouble(&ok);
            if (!ok || std::isnan(n[i]) || (i < 4 && !std::isfinite(n[i])))
                return false;
        }
        const double along = (p.x() - n[0]) * n[2] + (p.y() - n[1]) * n[3];
        if (along < n[4] || along > n[5])
            return false;
    }
    return true;
}

}
