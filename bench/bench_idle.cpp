// The program's idle cost: the davadi program itself (a separate process, no display, on a copy of the
// install directory) left alone on its start page for a while, its CPU time and its day log's growth
// measured
//   (a) with a bridge: davadi-sim on loopback, as scripts/run starts it;
//   (b) without one: nothing listens on the bridge's port, as with scripts/run --no-sim.
// Target: idle CPU without a bridge within 3 percentage points of idle CPU with one.
// DAVADI_BENCH_IDLE_MS sets the measured window (default 10000 ms, after 5000 ms of start-up).
#include "copytree.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int SettleMs = 5000;
constexpr double TargetPoints = 3.0;

// CPU seconds (user and system) the process has used so far.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name (which may hold blanks) start after its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 logBytes(const QString& workDir)
{
    qint64 total = 0;
    for (const QFileInfo& f : QDir(workDir + QStringLiteral("log")).entryInfoList(QDir::Files))
        total += f.size();
    return total;
}

// davadi-sim on ephemeral loopback ports, stopped with the object.
struct Simulator
{
    QProcess proc;
    quint16 bridgePort = 0, cameraPort = 0;

    bool start()
    {
        proc.setProgram(QStringLiteral(DAVADI_SIM_PROGRAM));
        proc.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--time-scale"),
                           QStringLiteral("1")});
        proc.start();
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (t.elapsed() < 5000 && (!bridgePort || !cameraPort) && proc.state() != QProcess::NotRunning) {
            proc.waitForReadyRead(100);
            out += proc.readAllStandardOutput();
            const QString text = QString::fromLatin1(out);
            if (auto m =
                    QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(text);
                m.hasMatch())
                bridgePort = m.captured(1).toUShort();
            if (auto m = QRegularExpression(QStringLiteral("cameras on 127\\.0\\.0\\.1:(\\d+)")).match(text);
                m.hasMatch())
                cameraPort = m.captured(1).toUShort();
        }
        return bridgePort && cameraPort;
    }
    ~Simulator()
    {
        proc.terminate();
        if (!proc.waitForFinished(3000)) {
            proc.kill();
            proc.waitForFinished(1000);
        }
    }
};

// A loopback port nobody listens on.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

struct Figures
{
    double cpuPercent = -1;
    double logBytesPerMinute = 0;
};

Figures idle(const QString& root, const QString& name, quint16 bridgePort, quint16 cameraPort, int measureMs)
{
    const QString app = root + name + QStringLiteral("/app/");
    const QString work = root + name + QStringLiteral("/work/");
    if (!QDir().mkpath(work) || !testkit::copyTree(QStringLiteral(DAVADI_BENCH_APPDIR), app)) {
        std::fprintf(stderr, "bench_idle: cannot prepare %s\n", qPrintable(root + name));
        return {};
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DAVADI_APP_DIR"), app);
    env.insert(QStringLiteral("DAVADI_WORK_DIR"), work);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("DAVADI_BRIDGE_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("DAVADI_BRIDGE_PORT"), QString::number(bridgePort));
    env.insert(QStringLiteral("DAVADI_LOCAL_IP"), QStringLiteral("127.0.0.1"));
    if (cameraPort)
        env.insert(QStringLiteral("DAVADI_CAMERA_PORT"), QString::number(cameraPort));
    else
        env.remove(QStringLiteral("DAVADI_CAMERA_PORT"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(DAVADI_PROGRAM));
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start();
    Figures f;
    if (!program.waitForStarted(5000)) {
        std::fprintf(stderr, "bench_idle: the program did not start\n");
        return f;
    }
    QThread::msleep(SettleMs);
    const double cpu0 = cpuSeconds(program.processId());
    const qint64 log0 = logBytes(work);
    QElapsedTimer window;
    window.start();
    QThread::msleep(ulong(measureMs));
    const double cpu1 = cpuSeconds(program.processId());
    const qint64 log1 = logBytes(work);
    const double seconds = double(window.elapsed()) / 1000.0;
    if (cpu0 >= 0 && cpu1 >= 0) {
        f.cpuPercent = 100.0 * (cpu1 - cpu0) / seconds;
        f.logBytesPerMinute = double(log1 - log0) * 60.0 / seconds;
    }
    program.terminate();
    if (!program.waitForFinished(15000)) {
        program.kill();
        program.waitForFinished(2000);
    }
    return f;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = false;
    int measureMs = qEnvironmentVariableIntValue("DAVADI_BENCH_IDLE_MS", &ok);
    if (!ok || measureMs <= 0)
        measureMs = 10000;
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/davadi-idle-XXXXXX"));
    if (!root.isValid())
        return 1;
    const QString dir = root.path() + QLatin1Char('/');

    Figures with;
    {
        Simulator sim;
        if (!sim.start()) {
            std::fprintf(stderr, "bench_idle: davadi-sim did not start\n");
            return 1;
        }
        with = idle(dir, QStringLiteral("bridge"), sim.bridgePort, sim.cameraPort, measureMs);
    }
    const Figures without = idle(dir, QStringLiteral("nobridge"), closedPort(), 0, measureMs);
    if (with.cpuPercent < 0 || without.cpuPercent < 0)
        return 1;

    std::printf("Idle program over %.1f s (after %.1f s of start-up):\n", measureMs / 1000.0,
                SettleMs / 1000.0);
    std::printf("  %-28s %8.1f %% of a core, day log %8.0f bytes a minute\n", "with a bridge (davadi-sim)",
                with.cpuPercent, with.logBytesPerMinute);
    std::printf("  %-28s %8.1f %% of a core, day log %8.0f bytes a minute\n", "without a bridge",
                without.cpuPercent, without.logBytesPerMinute);
    const double gap = without.cpuPercent - with.cpuPercent;
    std::printf("  difference %+.1f points (target at most %.0f): %s\n", gap, TargetPoints,
                gap <= TargetPoints ? "met" : "NOT met");
    return 0;
}
