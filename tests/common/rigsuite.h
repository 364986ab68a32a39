#pragma once
// The base of a suite whose cases share one rig: made before the first case and checked with its
// ready(), reset before each case, gone after the last.
//     class TestLocate : public testkit::RigSuite<motiontest::MotionRig>
//     {
//         Q_OBJECT
//     private slots:
//         void targets();  ...  (the cases use `rig`)
//     };
// A suite that prepares more declares a slot of the same name that calls this one's first and stops
// when it failed (QTest::currentTestFailed()).
// Rig: made without arguments, with bool ready() and bool reset().

#include <QObject>
#include <QtTest>

#include <memory>

namespace testkit {

class SharedRigSuite : public QObject
{
    Q_OBJECT

protected slots:
    void initTestCase() { QVERIFY(setUpRig()); }
    void init() { QVERIFY(resetRig()); }
    void cleanupTestCase() { tearDownRig(); }

protected:
    virtual bool setUpRig() = 0;
    virtual bool resetRig() = 0;
    virtual void tearDownRig() = 0;
};

template<class Rig> class RigSuite : public SharedRigSuite
{
protected:
    std::unique_ptr<Rig> rig;

private:
    bool setUpRig() final
    {
        rig = std::make_unique<Rig>();
        return rig->ready();
    }
    bool resetRig() final { return rig->reset(); }
    void tearDownRig() final { rig.reset(); }
};

} // namespace testkit
