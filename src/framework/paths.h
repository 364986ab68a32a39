#pragma once
#include <QObject>
#include <QString>
#include <QVariant>

class QQmlContext;

// Where the program finds its files and its machine. Each reads its environment variable first.
namespace Paths {
QString appDir();      // DAVADI_APP_DIR, the install directory, always ending in "/"
QString workDir();     // DAVADI_WORK_DIR, job files and pictures, always ending in "/"
QString bridgeHost();  // DAVADI_BRIDGE_HOST
quint16 bridgePort();  // DAVADI_BRIDGE_PORT
QString localIp();     // DAVADI_LOCAL_IP; empty when unset (the connection is not bound)
// The local path of a file dialog's URL (a QUrl or its text), percent-decoded, so names with
// blanks, "#" or Chinese characters survive; a plain path is returned as it is, any other URL as "".
QString localPath(const QVariant& url);
}

// What the pages see of the paths: the texts "appDir" and "workDir" (each ending in "/") and the
// object "paths" with localPath(url), published the same way by the program and the test runners.
class QmlPaths : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString localPath(const QVariant& url) const { return Paths::localPath(url); }
    static void publish(QQmlContext* context);
};
