#pragma once
// The base of a motion suite whose cases share one MotionRig: made before the first case, reset
// before each, gone after the last. A suite that prepares more declares a slot of the same name
// and calls this one's first.

#include "motionrig.h"

#include <QObject>
#include <QtTest>

#include <memory>

namespace motiontest {

class MotionSuite : public QObject
{
    Q_OBJECT

protected slots:
    void initTestCase()
    {
        rig = std::make_unique<MotionRig>();
        QVERIFY(rig->ok());
    }
    void init() { QVERIFY(rig->reset()); }
    void cleanupTestCase() { rig.reset(); }

protected:
    std::unique_ptr<MotionRig> rig;
};

} // namespace motiontest
