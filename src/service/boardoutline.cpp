/*
 * Reads the job's board answer into numbers once and tests positions against them. The constructor
 * turns each region into strips, or marks the whole outline unreadable. holds accepts a point
 * lying in every strip of any one region, and beyond names the first strip of the first region
 * that a point falls outside.
 */
#include "boardoutline.h"

#include <algorithm>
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
        // Entries 0 to 3 (origin and direction) must be finite. low and high (4 and 5) may be
        // infinite for an open side. NaN is refused everywhere, because it fails every comparison
        // in Strip::holds.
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
        std::vector<Strip> strips;
        for (const QVariant& s : region) {
            double n[6];
            if (!readStrip(s, n))
                break;
            strips.push_back({n[0], n[1], n[2], n[3], n[4], n[5]});
        }
        // A strip that fails to read breaks the loop early, so the sizes differ; an empty region
        // is refused too. Either way nothing is kept and readable is false, so holds refuses every
        // point and beyond reports strip -1.
        if (region.isEmpty() || strips.size() != size_t(region.size())) {
            readable = false;
            regions.clear();
            return;
        }
        regions.push_back(std::move(strips));
    }
}

bool BoardOutline::holds(QPointF p) const
{
    if (!readable)
        return false;
    if (regions.empty())
        return true;
    return std::any_of(regions.begin(), regions.end(), [p](const std::vector<Strip>& region) {
        return std::all_of(region.begin(), region.end(), [p](const Strip& s) { return s.holds(p); });
    });
}

BoardOutline::Beyond BoardOutline::beyond(QPointF p) const
{
    if (!readable || regions.empty())
        return {};
    const std::vector<Strip>& region = regions.front();
    for (size_t i = 0; i < region.size(); ++i)
        if (!region[i].holds(p))
            return {int(i), region[i].along(p) < region[i].low};
    return {};
}
