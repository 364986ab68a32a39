#pragma once
// A folder's files copied below another, every copy writable by its owner (an install directory's
// databases are installed read-only). A fixture needs no durability: the copies are not synced
// (QFile::copy syncs each one, which a bench counting the program's syncs would count as its own).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace testkit {

inline bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QDir(from).relativeFilePath(file);
        std::error_code error;
        if (!QDir().mkpath(QFileInfo(target).path()) ||
            !std::filesystem::copy_file(file.toStdString(), target.toStdString(), error) || error)
            return false;
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

} // namespace testkit
