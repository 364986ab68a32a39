#include "installcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

namespace {

// The files the program opens from the install directory at start-up and in every motion.
const QStringList databases{"setting.db", "system.db", "version.db", "library.db", "log.db"};
const QStringList otherFiles{"workfile.temp", "python/base.py", "python/thread.py", "ucam_rotate.proc",
                             "dcam_rotate.proc", "dcam_chip_Threshold.proc", "match_temp.proc"};

bool isDatabase(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

void add(InstallCheck::Report& report, const QString& console, const QString& dialog)
{
    report.console += QStringLiteral("davadi: ") + console + QLatin1Char('\n');
    report.dialog += (report.dialog.isEmpty() ? QString() : QStringLiteral("\n")) + dialog;
}

void checkAppDir(InstallCheck::Report& report, const QString& appDir)
{
    if (!QFileInfo(appDir).isDir()) {
        add(report, QStringLiteral("install directory %1 is missing").arg(appDir),
            QStringLiteral("安装目录 %1 不存在").arg(appDir));
        return;
    }
    QStringList missing;
    QStringList notDatabases;
    for (const QString& name : databases + otherFiles) {
        if (!QFileInfo(appDir + name).isFile())
            missing << name;
        else if (databases.contains(name) && !isDatabase(appDir + name))
            notDatabases << name;
    }
    if (missing.isEmpty() && notDatabases.isEmpty())
        return;
    QStringList what;
    QStringList whatShown;
    if (!missing.isEmpty()) {
        what << QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
        whatShown << QStringLiteral("缺少 ") + missing.join(QStringLiteral(", "));
    }
    if (!notDatabases.isEmpty()) {
        what << QStringLiteral("not a database: ") + notDatabases.join(QStringLiteral(", "));
        whatShown << QStringLiteral("不是数据库: ") + notDatabases.join(QStringLiteral(", "));
    }
    add(report, QStringLiteral("install directory %1 is broken: %2").arg(appDir, what.join(QStringLiteral("; "))),
        QStringLiteral("安装目录 %1 不完整: %2").arg(appDir, whatShown.join(QStringLiteral("; "))));
}

// The log and the job files are written under the work directory; a probe file tells at once.
void checkWorkDir(InstallCheck::Report& report, const QString& workDir)
{
    QString error;
    if (!QDir().mkpath(workDir + QStringLiteral("log"))) {
        error = QStringLiteral("cannot create %1log").arg(workDir);
    } else {
        QTemporaryFile probe(workDir + QStringLiteral("log/.write-probe-XXXXXX"));
        if (!probe.open())
            error = probe.errorString();
    }
    if (error.isEmpty())
        return;
    add(report, QStringLiteral("work directory %1 is not writable: %2").arg(workDir, error),
        QStringLiteral("工作目录 %1 无法写入: %2").arg(workDir, error));
}

}

InstallCheck::Report InstallCheck::check(const QString& appDir, const QString& workDir)
{
    Report report;
    checkAppDir(report, appDir);
    checkWorkDir(report, workDir);
    return report;
}
