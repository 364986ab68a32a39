/*
 * Plans and collects a search over the reach around a mark's aim. Calls go begin, then `see` for
 * the picture at the aim, then `next` and `see` in turn until `next` returns false, then `alike`;
 * `end` only drops the running flag. The first `see` plans the remaining pictures with `targets`,
 * and every `see` merges the places it is shown into `seen`.
 */
#include "reachscan.h"

#include <algorithm>
#include <cmath>

namespace {
// Neighbouring pictures overlap by this share of what each shows, so that a place on the border
// between two is seen whole in one of them.
constexpr double Overlap = 0.05;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
}

void ReachScan::begin(QPointF aimed, double within)
{
    running = true;
    looked = 0;
    aim = aimed;
    reach = within;
    planned.clear();
    seen.clear();
}

void ReachScan::see(QSizeF sight, const QList<Place>& places, double apart)
{
    // The plan is made once, from the first picture's sight; mid(1) drops the aim, which that
    // picture has already shown.
    if (looked++ == 0)
        planned = targets(aim, reach, sight).mid(1);
    for (const Place& p : places) {
        // Places beyond the reach are dropped, even when a picture shows them.
        if (distance(p.at, aim) > reach)
            continue;
        const auto same = std::find_if(seen.begin(), seen.end(),
                                       [&](const Place& s) { return distance(s.at, p.at) < apart; });
        // A place closer than `apart` to one already seen takes its slot only when it scores
        // higher, position included.
        if (same == seen.end())
            seen.append(p);
        else if (p.score > same->score)
            *same = p;
    }
}

bool ReachScan::next(QPointF* target)
{
    if (planned.isEmpty())
        return false;
    *target = planned.takeFirst();
    return true;
}

QList<ReachScan::Place> ReachScan::alike() const
{
    QList<Place> out = seen;
    std::stable_sort(out.begin(), out.end(),
                     [](const Place& a, const Place& b) { return a.score > b.score; });
    if (out.isEmpty())
        return out;
    const double best = out.first().score;
    // Example: scores 0.9, 0.8 and 0.7 give a cut of 0.75, so 0.7 is removed and 0.9 and 0.8 are
    // kept.
    while (out.last().score < best - Alike)
        out.removeLast();
    return out;
}

QList<QPointF> ReachScan::targets(QPointF aim, double reach, QSizeF sight)
{
    // A sight with no area plans the aim alone.
    if (sight.width() <= 0 || sight.height() <= 0)
        return {aim};
    const double stepX = 2 * sight.width() * (1 - Overlap), stepY = 2 * sight.height() * (1 - Overlap);
    const int nx = int(std::ceil(std::max(0.0, reach - sight.width()) / stepX));
    // Example: sight 2 by 2 and reach 5 give steps of 3.8 and nx = ny = ceil(3 / 3.8) = 1, so the
    // grid is 3 by 3; a corner picture comes within hypot(1.8, 1.8) ≈ 2.55 of the aim, inside the
    // reach, so all 9 targets are kept.
    const int ny = int(std::ceil(std::max(0.0, reach - sight.height()) / stepY));
    QList<QPointF> out;
    for (int i = -nx; i <= nx; ++i)
        for (int j = -ny; j <= ny; ++j) {
            // the nearest the picture comes to the aim
            const double dx = std::max(0.0, std::abs(i * stepX) - sight.width());
            const double dy = std::max(0.0, std::abs(j * stepY) - sight.height());
            if (std::hypot(dx, dy) <= reach)
                out.append(aim + QPointF(i * stepX, j * stepY));
        }
    // The sort is stable and only the aim lies at distance 0, so the aim stays first.
    std::stable_sort(out.begin(), out.end(),
                     [aim](QPointF a, QPointF b) { return distance(a, aim) < distance(b, aim); });
    return out;
}
