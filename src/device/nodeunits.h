#pragma once
// Conversions between the device actions' units (millimetres, degrees) and the nodes' (signed
// hundredths), and the holding of inputs within their limits.

#include "logcategories.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace NodeUnits {

// Hundredths, truncated toward zero. A value whose hundredths are whole (0.29 mm) is taken as that
// whole number: the product with 100 may fall a hair short of it in binary (28.999...), and
// truncating that would lose a hundredth.
inline double hundredthsOf(double v)
{
    if (std::isnan(v))
        return 0;
    return std::trunc(v * 100.0 + std::copysign(1e-6, v));
}

inline int hundredths(double v) { return int(hundredthsOf(v)); }

// An angle in hundredths of a degree, folded into -19000 .. 19000: the remainder of 36000 (signed
// like the angle), moved by a turn when it lies beyond 190 degrees either way.
inline int foldAngle(double degrees)
{
    double r = std::fmod(hundredthsOf(degrees), 36000.0);
    if (r > 19000)
        r -= 36000;
    if (r < -19000)
        r += 36000;
    return int(r);
}

// Holds `v` within [lo, hi] (NaN becomes lo), without a word: for inputs whose range is part of
// the command (speeds, exposure), clamped as a matter of course.
template<class T> T hold(T v, T lo, T hi)
{
    if constexpr (std::is_floating_point_v<T>)
        if (std::isnan(v))
            return lo;
    return std::clamp(v, lo, hi);
}

// The same for a precondition the caller broke: logs the change as "<who>: <what> <v> held to <new>".
template<class T> T hold(T v, T lo, T hi, const QString& who, const char* what)
{
    const T held = hold(v, lo, hi);
    if (!(held == v))
        qCWarning(lcDevice).noquote()
            << QStringLiteral("%1: %2 %3 held to %4").arg(who, QLatin1String(what)).arg(v).arg(held);
    return held;
}

} // namespace NodeUnits
