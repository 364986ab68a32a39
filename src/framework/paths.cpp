/*
 * Resolves the directories and the bridge address from environment variables with built-in
 * fallbacks, turns file-dialog URLs into local paths, and hands the paths to QML contexts. Each
 * call reads the environment again, so a changed variable is seen by the next call.
 */
#include "paths.h"

#include <QQmlContext>
#include <QUrl>
#include <QtGlobal>

namespace {
QString fromEnv(const char* name, const QString& fallback)
{
    // A variable set to an empty text counts as unset.
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QString asDir(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
}

QString Paths::appDir()
{
    return asDir(fromEnv("DAVADI_APP_DIR", QStringLiteral(DAVADI_DEFAULT_APPDIR)));
}

QString Paths::workDir()
{
    return asDir(fromEnv("DAVADI_WORK_DIR", QStringLiteral("/home/pi/Desktop/rurud/")));
}

QString Paths::bridgeHost()
{
    return fromEnv("DAVADI_BRIDGE_HOST", QStringLiteral("127.0.0.1"));
}

quint16 Paths::bridgePort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("DAVADI_BRIDGE_PORT").toUInt(&ok);
    // Text that is not a number in 1..65535, such as "0", "70000" or "abc", and an unset variable
    // all give 220.
    return ok && port > 0 && port <= 65535 ? quint16(port) : quint16(220);
}

QString Paths::localIp()
{
    // Empty: the connection is not bound, the system chooses the interface.
    return qEnvironmentVariable("DAVADI_LOCAL_IP");
}

QString Paths::localPath(const QVariant& url)
{
    if (url.userType() == QMetaType::QUrl)
        return url.toUrl().isLocalFile() ? url.toUrl().toLocalFile() : QString();
    const QString text = url.toString();
    if (!text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return text.contains(QLatin1String("://")) ? QString() : text;
    return QUrl(text).toLocalFile();
}

void QmlPaths::publish(QQmlContext* context)
{
    // Made on the first call and shared by every context published after it.
    static QmlPaths* const paths = new QmlPaths; // outlives every engine
    context->setContextProperty(QStringLiteral("appDir"), Paths::appDir());
    context->setContextProperty(QStringLiteral("workDir"), Paths::workDir());
    context->setContextProperty(QStringLiteral("paths"), paths);
}
