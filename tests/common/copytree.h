#pragma once
// A folder's files copied below another, every copy writable by its owner (an install directory's
// databases are installed read-only).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace testkit {

inline bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

} // namespace testkit
