/*
 * Derives pick and place speeds from the two components held by AssembleEvent, scaled by
 * globalSpeed, and forwards WorkEvent's panel helpers.
 */
#include "eventobjects.h"

#include "dbvalue.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
// "MovingSpeed" of a component; an empty record counts as full speed.
int movingSpeed(const QSqlRecord& comp)
{
    if (comp.isEmpty())
        return 100;
    return comp.value(QStringLiteral("MovingSpeed")).toInt();
}
}

int AssembleEvent::pickSpeed(int chl) const
{
    const int s1 = movingSpeed(comp1), s2 = movingSpeed(comp2);
    // Channel 1 takes comp1's speed, channels 0 and 2 the slower of the two, and any other channel
    // 10 percent. For example, globalSpeed 80 with speeds 50 and 100 on channel 0 gives 80*50/100
    // = 40, truncated by integer division.
    const int s = chl == 1 ? s1 : (chl == 0 || chl == 2) ? std::min(s1, s2) : 10;
    return globalSpeed * s / 100;
}

int AssembleEvent::placeSpeed(int chl) const
{
    const int s1 = movingSpeed(comp1), s2 = movingSpeed(comp2);
    // Mirrors pickSpeed, with channel 2 taking comp2's speed alone.
    const int s = chl == 2 ? s2 : (chl == 0 || chl == 1) ? std::min(s1, s2) : 10;
    return globalSpeed * s / 100;
}

int WorkEvent::panelNumber(const QVariant& panel)
{
    return DbValue::panelNumber(panel);
}

QString WorkEvent::componentLabel(const QString& designator, int panel, int panels)
{
    // A single-panel job or a panel below 1 shows the bare designator.
    if (panels <= 1 || panel < 1)
        return designator;
    return QCoreApplication::translate("Component", "%1 (拼板 %2)").arg(designator).arg(panel);
}
