#include "boardoutline.h"

#include <cmath>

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

BoardOutline::BoardOutline(const QVariantList& outline)
{
    for (const QVariant& r : outline) {
        const QVariantList region = r.toList();
        readable = !region.isEmpty();
        for (int i = 0; readable && i < region.size(); ++i) {
            double n[6];
            readable = readStrip(region.at(i), n);
            if (readable)
                strips.push_back({n[0], n[1], n[2], n[3], n[4], n[5]});
        }
        if (!readable) {
            strips.clear();
            ends.clear();
            return;
        }
        ends.push_back(strips.size());
    }
}

bool BoardOutline::holds(QPointF p) const
{
    if (!readable)
        return false;
    if (ends.empty())
        return true;
    size_t begin = 0;
    for (size_t end : ends) {
        bool inside = true;
        for (size_t i = begin; inside && i < end; ++i)
            inside = strips[i].holds(p);
        if (inside)
            return true;
        begin = end;
    }
    return false;
}
