#pragma once
// The start-up machine as the program runs it (Boot, SysService and every service in it), on the
// motion harness: a private install directory, the settings loaded, the simulator in-process with
// the seeded machine, the Python modules reading that install directory. The safety service is one
// per process: make one ServiceRig per suite (initTestCase) and call reset() between cases.
//
// Waits run a real event loop (the services poll with timers) and are bounded.

#include "motionrig.h"

#include "boot.h"
#include "eventobjects.h"
#include "machine.h"
#include "runpy.h"
#include "securitysrv.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <vector>

namespace servicetest {

// Runs the event loop until `done` holds, at most `ms` milliseconds.
template<class Pred> bool waitUntil(Pred done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline void spin(int ms)
{
    waitUntil([]() { return false; }, ms);
}

// The commands the bridge put on the bus for `fid`, as "<command id>:<byte 1>:<byte 2>", oldest first.
inline QStringList commandLog(sim::BridgeCore& core, uint32_t fid)
{
    QStringList out;
    for (const motiontest::BusCommand& c : motiontest::commandsTo(core, fid))
        out << QStringLiteral("%1:%2:%3").arg(c.data[0]).arg(c.data[1]).arg(c.data[2]);
    return out;
}

class ServiceRig
{
public:
    ServiceRig()
        : boot(QStringLiteral("boot_machine"), BootEvent::BootEventSolo.get(),
               [](QState* parent) { return new Boot(parent); })
    {
        pythonUp = pointPythonAt(motion.install.app, motion.install.work);
    }
    ~ServiceRig()
    {
        close();
        pointPythonAt(motion.install.source, qEnvironmentVariable("DAVADI_WORK_DIR"));
    }
    ServiceRig(const ServiceRig&) = delete;
    ServiceRig& operator=(const ServiceRig&) = delete;

    bool ok() const { return pythonUp && motion.ok(); }

    Boot* root() const { return qobject_cast<Boot*>(boot.root); }
    SecuritySrv* security() const { return root()->service->security; }
    sim::World& world() { return motion.machine(); }
    sim::BridgeCore& core() { return motion.core(); }

    bool open()
    {
        BootEvent::BootEventSolo->cppMsg({{QStringLiteral("machine"), QStringLiteral("open")}});
        return waitUntil([this]() { return boot.machine->isRunning() && security()->active(); }, 2000);
    }
    bool close()
    {
        BootEvent::BootEventSolo->cppMsg({{QStringLiteral("machine"), QStringLiteral("close")}});
        return waitUntil([this]() { return !boot.machine->isRunning(); }, 2000);
    }
    bool running() const { return boot.machine->isRunning(); }

    // No body runs and every request service waits for a request (or the machine is stopped).
    bool idle(int ms = 5000)
    {
        return waitUntil([this]() { return !running() || (!security()->busy && allWaiting()); }, ms);
    }
    bool allWaiting() const
    {
        for (SecurityRequest* s : security()->findChildren<SecurityRequest*>(QString(), Qt::FindDirectChildrenOnly))
            if (!s->wait->active())
                return false;
        return true;
    }

    // Between cases: the services idle, fresh settings and machine, quiet events, every safety flag
    // set (nothing to home), the simulator at time scale 0 with a clean trace.
    bool reset()
    {
        if (!idle())
            return false;
        const bool fresh = motion.reset();
        motion.core().setTimeScale(0.0);
        safeFlags(true, true, true);
        motion.core().clearTrace();
        motion.dialogs.clear();
        return fresh;
    }

    static void safeFlags(bool nozzle1, bool nozzle2, bool needle)
    {
        SecurityEvent* s = SecurityEvent::SecurityEventSolo;
        s->nozzle1SafeSet(nozzle1);
        s->nozzle2SafeSet(nozzle2);
        s->needleSafeSet(needle);
    }

    static void post(const QVariantMap& request) { SecurityEvent::SecurityEventSolo->cppMsg(request); }

    // The Python side reads the suite's own install directory.
    static bool pointPythonAt(const QString& app, const QString& work)
    {
        auto quoted = [](QString v) {
            return QStringLiteral("'") + v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"))
                + QStringLiteral("'");
        };
        return RunPy::evalScript(QStringLiteral("import os\nos.environ['DAVADI_APP_DIR'] = %1\nos.environ['DAVADI_WORK_DIR'] = %2\n")
                                     .arg(quoted(app), quoted(work)));
    }

    motiontest::MotionRig motion;
    Machine boot;

private:
    bool pythonUp = false;
};

} // namespace servicetest
