/*
 * Checks that the install directory holds every expected file with the database files carrying the
 * SQLite header, and that the work directory accepts a new file under "log". Each fault adds an
 * English console line and a deferred operator text to one report. check runs the install check
 * and then the work check, so the console lines come in that order; dialog builds the operator
 * texts only when called.
 */
#include "installcheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

namespace {

// The files the program opens from the install directory at start-up and in every motion.
const QStringList databases{"setting.db", "system.db", "version.db", "library.db", "log.db"};
// Paths are appended straight to the install directory, so that directory must end with a
// separator; the names holding "/" lie in a subdirectory.
const QStringList otherFiles{"workfile.temp", "python/base.py", "python/thread.py", "ucam_rotate.proc",
                             "dcam_rotate.proc", "dcam_chip_Threshold.proc", "match_temp.proc"};

bool isDatabase(const QString& path)
{
    QFile file(path);
    // The first 16 bytes of an SQLite database are "SQLite format 3" followed by a NUL byte, which
    // the 16-byte array includes; a shorter or unreadable file fails.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

void add(InstallCheck::Report& report, const QString& console, std::function<QString()> shown)
{
    report.console += QStringLiteral("davadi: ") + console + QLatin1Char('\n');
    report.shown << std::move(shown);
}

void checkAppDir(InstallCheck::Report& report, const QString& appDir)
{
    // A missing directory gives a single fault and skips the file checks, which would otherwise
    // report every file as missing.
    if (!QFileInfo(appDir).isDir()) {
        add(report, QStringLiteral("install directory %1 is missing").arg(appDir), [appDir] {
            return QCoreApplication::translate("InstallCheck", "安装目录 %1 不存在").arg(appDir);
        });
        return;
    }
    QStringList missing;
    QStringList notDatabases;
    // A missing database is only reported as missing; the header is read only for files that
    // exist.
    for (const QString& name : databases + otherFiles) {
        if (!QFileInfo(appDir + name).isFile())
            missing << name;
        else if (databases.contains(name) && !isDatabase(appDir + name))
            notDatabases << name;
    }
    if (missing.isEmpty() && notDatabases.isEmpty())
        return;
    QStringList what;
    if (!missing.isEmpty())
        what << QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
    if (!notDatabases.isEmpty())
        what << QStringLiteral("not a database: ") + notDatabases.join(QStringLiteral(", "));
    // Both kinds of fault share one line, e.g. "missing log.db; not a database: setting.db".
    add(report,
        QStringLiteral("install directory %1 is broken: %2").arg(appDir, what.join(QStringLiteral("; "))),
        [appDir, missing, notDatabases] {
            QStringList what;
            if (!missing.isEmpty())
                what << QCoreApplication::translate("InstallCheck", "缺少 %1")
                            .arg(missing.join(QStringLiteral(", ")));
            if (!notDatabases.isEmpty())
                what << QCoreApplication::translate("InstallCheck", "不是数据库: %1")
                            .arg(notDatabases.join(QStringLiteral(", ")));
            return QCoreApplication::translate("InstallCheck", "安装目录 %1 不完整: %2")
                .arg(appDir, what.join(QStringLiteral("; ")));
        });
}

// The log and the job files are written under the work directory; a probe file tells at once.
void checkWorkDir(InstallCheck::Report& report, const QString& workDir)
{
    QString error;
    // mkpath also succeeds when the directory already exists, so only the probe proves the
    // directory can be written.
    if (!QDir().mkpath(workDir + QStringLiteral("log"))) {
        error = QStringLiteral("cannot create %1log").arg(workDir);
    } else {
        // The XXXXXX is replaced by a unique name, and the probe is removed when it goes out of
        // scope, so the check leaves no file behind.
        QTemporaryFile probe(workDir + QStringLiteral("log/.write-probe-XXXXXX"));
        if (!probe.open())
            error = probe.errorString();
    }
    if (error.isEmpty())
        return;
    add(report, QStringLiteral("work directory %1 is not writable: %2").arg(workDir, error),
        [workDir, error] {
            return QCoreApplication::translate("InstallCheck", "工作目录 %1 无法写入: %2")
                .arg(workDir, error);
        });
}

}

QString InstallCheck::Report::dialog() const
{
    QStringList lines;
    // Each text is built here, so translations installed after the check apply.
    for (const auto& text : shown)
        lines << text();
    return lines.join(QLatin1Char('\n'));
}

InstallCheck::Report InstallCheck::check(const QString& appDir, const QString& workDir)
{
    Report report;
    checkAppDir(report, appDir);
    checkWorkDir(report, workDir);
    return report;
}
