#pragma once
// Debian's "sync" stood in for by a script first on PATH while a FlushStandIn lives: each run adds a
// line to the file "runs", is marked by the file "flushing" while it lasts, and lasts while the file
// "hold" exists (about 10 s at most). Made without its script, no "sync" is found on PATH at all.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace worktest {

class FlushStandIn
{
public:
    explicit FlushStandIn(bool present = true) : path(qgetenv("PATH"))
    {
        QFile script(dir.filePath("sync"));
        ok = dir.isValid() &&
             (!present ||
              (script.open(QIODevice::WriteOnly) &&
               script.write("#!/bin/sh\ncd \"$(dirname \"$0\")\"\necho run >> runs\ntouch flushing\nn=0\n"
                            "while [ -e hold ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done\n"
                            "rm -f flushing\n") > 0 &&
               script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)));
        qputenv("PATH", present ? QFile::encodeName(dir.path()) + ":" + path : QFile::encodeName(dir.path()));
    }
    ~FlushStandIn()
    {
        hold(false);
        qputenv("PATH", path);
    }
    FlushStandIn(const FlushStandIn&) = delete;
    FlushStandIn& operator=(const FlushStandIn&) = delete;

    void hold(bool on)
    {
        QFile file(dir.filePath("hold"));
        on ? file.open(QIODevice::WriteOnly) : file.remove();
    }
    bool flushing() const { return QFile::exists(dir.filePath("flushing")); }
    int runs() const
    {
        QFile file(dir.filePath("runs"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    }

    bool ok = false;

private:
    QTemporaryDir dir;
    QByteArray path;
};

} // namespace worktest
