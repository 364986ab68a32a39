#pragma once
// The part-handling suites' machine: the motion harness with the simulator's parts world in it,
// the installed Python modules looking at the harness's copy of the install directory, a stand-in
// of the bulk search answering "specialEvent", component records as the job file's views give
// them, and whole feed-pick-align-place-check cycles built from the motions as their callers do.

#include "ccdalign.h"
#include "feed.h"
#include "motionrig.h"
#include "partsworld.h"
#include "pick.h"
#include "place.h"
#include "records.h"
#include "runpy.h"

#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

namespace handlingtest {

using motiontest::MotionRig;
using testkit::StepRun;

using testkit::record;

// A 1.0 x 0.5 x 0.35 mm part aligned on the line sensor, to be placed at (x, y) turned by `rotation`.
inline QVariantMap component(const QString& stack, double x, double y, double rotation)
{
    double stackRotation = 0;
    if (stack.startsWith("LeftStack"))
        stackRotation = 90;
    else if (stack.startsWith("RightStack"))
        stackRotation = -90;
    return {{"Stack", stack},         {"Pitch", 4},
            {"MovingSpeed", 100},     {"PeelSpeed", 80},
            {"PeelForce", 10},        {"NeedleFix", 0.5},
            {"NeedleBack", 0.3},      {"PickOffsetX", 0},
            {"PickOffsetY", 0},       {"PickVacuumTime", 0.05},
            {"PickHeight", 0},        {"HoldingHeight", 0},
            {"Thickness", 0.35},      {"PickSpeed", 100},
            {"Accuracy", "Normal"},   {"AligmentMethod", "3DSensor"},
            {"3DSensor", "@Top=0.1;Range=45;"}, {"StackRotation", stackRotation},
            {"Rotation", rotation},   {"Length", 1.0},
            {"Width", 0.5},           {"Deviation", 0.1},
            {"X", x},                 {"Y", y},
            {"PlaceVacuumTime", 0.05}, {"PlaceHeightOffset", 0},
            {"PlaceSpeed", 120}};
}

inline sim::PartKind partOf(double length = 1.0, double width = 0.5, double thickness = 0.35)
{
    sim::PartKind k;
    k.name = "C";
    k.length = length;
    k.width = width;
    k.thickness = thickness;
    return k;
}

// Angle difference folded into (-180, 180].
inline double angleOff(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d <= -180)
        d += 360;
    return d;
}

// Counts the sumUps of a step.
struct Sums
{
    int count = 0;
    void watch(Action* a)
    {
        a->summary([this]() { ++count; });
    }
};

// One feed-pick-align-place-check cycle of one head, filled from one record as the assembly
// service fills its motions: fillIn on start, the place target corrected by the alignment.
struct Cycle
{
    Feed_1* feed1 = nullptr;
    Feed_2* feed2 = nullptr;
    Pick* pick = nullptr;
    CcdAlign* align = nullptr;
    Place* place = nullptr;
    CheckSafe* check = nullptr;
    Sums picked, aligned, placed, checked;
    QPointF deviation;
    QString verdict;

    Cycle(StepRun& run, int chl, const QSqlRecord& comp, bool withCheck = true)
    {
        feed1 = run.add<Feed_1>(CtrlFlow::Scene::Work);
        feed2 = run.add<Feed_2>(CtrlFlow::Scene::Work);
        pick = run.add<Pick>(CtrlFlow::Scene::Work);
        align = run.add<CcdAlign>();
        place = run.add<Place>(CtrlFlow::Scene::Work);
        if (withCheck)
            check = run.add<CheckSafe>();
        feed1->startWith([this, comp]() { feed1->fillIn(comp); });
        feed2->startWith([this, comp]() { feed2->fillIn(comp); });
        pick->startWith([this, chl, comp]() { pick->fillIn(chl, comp); });
        align->startWith([this, chl, comp]() { align->fillIn(chl, comp); });
        align->summary([this, comp]() {
            deviation = align->out.placeDeviation;
            verdict = align->state(comp.value("Length").toDouble(), comp.value("Width").toDouble(),
                                   comp.value("Deviation").toDouble());
        });
        // A part the alignment could not measure is not placed.
        place->startWith([this, chl, comp]() {
            place->fillIn(chl, comp);
            place->in.placeOffset += align->out.placeDeviation;
            place->behavior.cancel = place->behavior.cancel || align->out.failed;
        });
        picked.watch(pick);
        aligned.watch(align);
        placed.watch(place);
        if (check) {
            check->startWith([this, chl, comp]() { check->fillIn(chl, comp); });
            checked.watch(check);
        }
    }
};

// Answers the bulk search's requests from the parts world, a little later as the service would.
class BulkSearch
{
public:
    explicit BulkSearch(sim::PartsWorld* parts) : parts(parts)
    {
        SpecialEvent* special = SpecialEvent::SpecialEventSolo;
        connection = special->findBulkBusyChangedWith([this, special](bool busy) {
            if (!busy)
                return;
            ++requests;
            QTimer::singleShot(5, special, [this, special]() {
                const auto part = this->parts->nextBulkPart(special->bulkNameGet().toStdString());
                QVariantMap out;
                if (part)
                    out = {{"MidX", part->dx}, {"MidY", part->dy}, {"Rotation", part->angle}};
                special->bulkOutSet(out);
                special->findBulkBusySet(false);
            });
        });
    }
    ~BulkSearch() { QObject::disconnect(connection); }
    int requests = 0;

private:
    sim::PartsWorld* parts;
    QMetaObject::Connection connection;
};

class HandlingRig
{
public:
    HandlingRig()
    {
        rig = std::make_unique<MotionRig>();
        parts = sim::PartsWorld::install(rig->core());
        pointPythonAtInstall();
    }

    bool ok() const { return rig->ok() && parts; }
    bool ready() const { return ok(); }

    // Between cases: fresh settings and machine (the feeders empty again), phases back to 0, the
    // nozzles with a visible runout.
    bool reset()
    {
        const bool fresh = rig->reset();
        TapeFeed::resetPhases();
        parts->setPlay(sim::PartPlay());
        rig->machine().setTip(1, 41, 39, 9, -6);
        rig->machine().setTip(2, 66, 64, -7, 8);
        return fresh;
    }

    // The interpreter read the environment when the program started; the harness has since pointed
    // DAVADI_APP_DIR at its own copy, which the modules must use too.
    static bool pointPythonAtInstall()
    {
        const QString dir = qEnvironmentVariable("DAVADI_APP_DIR");
        return RunPy::evalScript(QStringLiteral("import os\nos.environ['DAVADI_APP_DIR'] = %1\n")
                                     .arg(QStringLiteral("'") + dir + QStringLiteral("'")));
    }

    // Bus commands the program sent since the trace was cleared.
    int busCommands()
    {
        int n = 0;
        for (const sim::TraceEntry& e : rig->core().trace())
            n += e.kind == sim::TraceEntry::BusOut;
        return n;
    }

    sim::World& machine() { return rig->machine(); }
    sim::BridgeCore& core() { return rig->core(); }

    std::unique_ptr<MotionRig> rig;
    std::shared_ptr<sim::PartsWorld> parts;
};

}
