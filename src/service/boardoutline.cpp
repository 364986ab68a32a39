#include "boardoutline.h"

#include <cmath>

namespace BoardOutline {

namespace {

// The strip's six numbers; false for anything else (low and high may be open, never NaN).
bool readStrip(const QVariant& s, double n[6])
{
    const QVariantList f = s.toList();
    if (f.size() != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        n[i] = f.at(i).toDouble(&ok);
        if (!ok || std::isnan(n[i]) || (i < 4 && !std::isfinite(n[i])))
            return false;
    }
    return true;
}

}

bool holds(const QVariantList& outline, QPointF p)
{
    bool within = outline.isEmpty();
    for (const QVariant& r : outline) {
        const QVariantList region = r.toList();
        if (region.isEmpty())
            return false;
        bool inside = true;
        for (const QVariant& s : region) {
            double n[6];
            if (!readStrip(s, n))
                return false;
            const double along = (p.x() - n[0]) * n[2] + (p.y() - n[1]) * n[3];
            inside = inside && along >= n[4] && along <= n[5];
        }
        within = within || inside;
    }
    return within;
}

}
