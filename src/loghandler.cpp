#include "loghandler.h"

#include "runpy.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

namespace {

LogHandler::Sink& currentSink()
{
    static LogHandler::Sink sink;
    return sink;
}

// The console is only the last resort: for lines the log writer could not take.
void writeStderr(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

// Runs on the GUI thread only. A message logged while a line is being delivered (the log writer
// failing and its engine logging that) goes to stderr instead of back into the writer.
void deliver(const QString& line)
{
    static bool delivering = false;
    if (delivering) {
        writeStderr(line);
        return;
    }
    delivering = true;
    const LogHandler::Sink& sink = currentSink();
    const bool taken = sink ? sink(line) : LogHandler::pythonSink(line);
    delivering = false;
    if (!taken)
        writeStderr(line);
}

}

QString LogHandler::formatLine(const QDateTime& when, const QString& message)
{
    const QString time = QStringLiteral("(%1)").arg(when.toString(QStringLiteral("yyyy-M-d hh:mm:ss ")));
    return QStringLiteral("%1 : %2").arg(time, message);
}

bool LogHandler::pythonSink(const QString& line)
{
    const QVariantMap entry{{QStringLiteral("opt"), QStringLiteral("log")}, {QStringLiteral("context"), line}};
    const QVariant result = RunPy::callFunc(QStringLiteral("thread.message"), QVariantList{entry});
    return !RunPy::isFailure(result);
}

void LogHandler::setSink(Sink sink)
{
    currentSink() = std::move(sink);
}

void LogHandler::outputMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const QString line = formatLine(QDateTime::currentDateTime(), message);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        writeStderr(line);
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        // Only the GUI thread holds the interpreter; the line keeps its time and waits its turn.
        QMetaObject::invokeMethod(app, [line] { deliver(line); }, Qt::QueuedConnection);
        return;
    }
    deliver(line);
}
