#pragma once
// The environment of a benchmark that runs the program's steps in-process: the install directory the
// build assembled and a work directory beside it, unless the caller named others, and no display.
#include "copytree.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

inline void useAssembledInstall(const char* appDir)
{
    if (qEnvironmentVariableIsEmpty("DAVADI_APP_DIR"))
        qputenv("DAVADI_APP_DIR", appDir);
    if (qEnvironmentVariableIsEmpty("DAVADI_WORK_DIR"))
        qputenv("DAVADI_WORK_DIR", QByteArray(appDir) + "../workdir/");
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// CPU time of the calling thread, milliseconds: the GUI thread's own work, whatever other threads
// (the simulator, the camera readers) and other processes on the machine do meanwhile.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Directories of the benchmark's own, for the benchmarks whose Python engine must not touch the
// build's: the engine reads the directories when the program starts, so the first run makes a folder
// under /tmp with "work/" (and with "app/", a copy of the assembled install directory, when `copy`),
// lets `prepare` add to the install directory, sets both directories and starts the program again.
// It returns only on failure, with the exit status. The second run finds the folder through
// privateRoot() and removes it when done.
inline QString privateRoot() { return qEnvironmentVariable("DAVADI_BENCH_ROOT"); }

inline int restartOnPrivateDirectories(const char* appDir, bool copy, char** argv,
                                       const std::function<bool(const QString& app)>& prepare = {})
{
    char folder[] = "/tmp/davadi-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        perror("benchmark: mkdtemp");
        return 1;
    }
    const QString root = QString::fromLocal8Bit(folder) + QLatin1Char('/');
    const QString app = copy ? root + QStringLiteral("app/") : QString::fromLocal8Bit(appDir);
    if (!QDir().mkpath(root + QStringLiteral("work")) ||
        (copy && !testkit::copyTree(QString::fromLocal8Bit(appDir), app)) || (prepare && !prepare(app))) {
        fprintf(stderr, "benchmark: cannot prepare the directories in %s\n", folder);
        QDir(root).removeRecursively();
        return 1;
    }
    qputenv("DAVADI_APP_DIR", app.toLocal8Bit());
    qputenv("DAVADI_WORK_DIR", (root + QStringLiteral("work/")).toLocal8Bit());
    qputenv("DAVADI_BENCH_ROOT", root.toLocal8Bit());
    execv("/proc/self/exe", argv);
    perror("benchmark: exec");
    return 1;
}
