#pragma once
// A folder's files and folders (hidden ones too) copied below another, every copy readable and
// writable by its owner (an install directory's databases are installed read-only).
// A fixture needs no durability: the copies are not synced (QFile::copy syncs each one, which a
// bench counting the program's syncs would count as its own).
// Suites copy the one assembled install directory while others run from it, so the copy takes the
// folder as it stands: a file gone between listing and copying (a temporary file another process
// renamed) is not copied, and the interpreter's byte-code caches are left for the copy to rebuild.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace testkit {

inline bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(from).relativeFilePath(source);
        if (relative.split(QLatin1Char('/')).contains(QStringLiteral("__pycache__")))
            continue;
        const QString target = QDir(to).filePath(relative);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
            continue;
        }
        std::error_code error;
        if (!QDir().mkpath(QFileInfo(target).path()))
            return false;
        std::filesystem::copy_file(source.toStdString(), target.toStdString(), error);
        if (error && !(error == std::errc::no_such_file_or_directory && !QFileInfo::exists(source)))
            return false;
        if (!error)
            QFile(target).setPermissions(QFile(source).permissions() | QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

} // namespace testkit
