#include "loghandler.h"

#include "runpy.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

LogHandler::Sink& currentSink()
{
    static LogHandler::Sink sink;
    return sink;
}

// Counts the repeats of each message seen in the current period; the first occurrence passes.
class RepeatCounter
{
public:
    bool admit(const QString& message)
    {
        auto it = repeats.find(message);
        if (it == repeats.end()) {
            repeats.insert(message, 0);
            order << message;
            return true;
        }
        ++*it;
        return false;
    }

    // The messages repeated in the period with their counts, in first-seen order. Those seen
    // again stay known for the next period; the quiet ones are forgotten.
    QList<QPair<QString, int>> closePeriod()
    {
        QList<QPair<QString, int>> repeated;
        QStringList kept;
        for (const QString& message : qAsConst(order)) {
            const int count = repeats.value(message);
            if (count == 0) {
                repeats.remove(message);
                continue;
            }
            repeated.append({message, count});
            repeats[message] = 0;
            kept << message;
        }
        order = kept;
        return repeated;
    }

    void clear()
    {
        repeats.clear();
        order.clear();
    }

    bool isEmpty() const { return order.isEmpty(); }

private:
    QHash<QString, int> repeats;
    QStringList order;
};

RepeatCounter& repeatCounter()
{
    static RepeatCounter counter;
    return counter;
}

int& repeatPeriod()
{
    static int msec = LogHandler::defaultRepeatPeriod;
    return msec;
}

void writeStderr(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

QSet<QString>& shownOnStderr()
{
    static QSet<QString> shown;
    return shown;
}

// The console is only the last resort, for lines the log writer could not take: a writer that is
// missing or broken fails for every line, so each distinct message is shown once, not each time.
void writeStderrOnce(const QString& message, const QString& line)
{
    constexpr int rememberedKinds = 1000;
    QSet<QString>& shown = shownOnStderr();
    if (shown.contains(message))
        return;
    if (shown.size() >= rememberedKinds)
        shown.clear();
    shown.insert(message);
    writeStderr(line);
}

bool& delivering()
{
    static bool busy = false;
    return busy;
}

// Runs on the GUI thread only. A message logged while a line is being delivered (the log writer
// failing and its engine logging that) goes to stderr instead of back into the writer.
void write(const QString& message, const QString& line)
{
    delivering() = true;
    const LogHandler::Sink& sink = currentSink();
    const bool taken = sink ? sink(line) : LogHandler::pythonSink(line);
    delivering() = false;
    if (!taken)
        writeStderrOnce(message, line);
}

QPointer<QTimer>& periodTimer()
{
    static QPointer<QTimer> timer;
    return timer;
}

void armPeriod()
{
    QPointer<QTimer>& timer = periodTimer();
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] { LogHandler::closeRepeatPeriod(); });
    }
    if (!timer->isActive() || timer->interval() != repeatPeriod())
        timer->start(repeatPeriod());
}

void deliver(const QDateTime& when, const QString& message)
{
    const QString line = LogHandler::formatLine(when, message);
    if (delivering()) {
        writeStderrOnce(message, line);
        return;
    }
    if (!repeatCounter().admit(message))
        return;
    armPeriod();
    write(message, line);
}

}

QString LogHandler::formatLine(const QDateTime& when, const QString& message)
{
    const QString time = QStringLiteral("(%1)").arg(when.toString(QStringLiteral("yyyy-M-d hh:mm:ss ")));
    return QStringLiteral("%1 : %2").arg(time, message);
}

bool LogHandler::pythonSink(const QString& line, const QString& writer)
{
    const QVariantMap entry{{QStringLiteral("opt"), QStringLiteral("log")}, {QStringLiteral("context"), line}};
    RunPy::QuietFailures failure;
    const QVariant result = RunPy::callFunc(writer, QVariantList{entry});
    if (!RunPy::isFailure(result))
        return true;
    writeStderrOnce(result.toString(), QStringLiteral("log writer failed: ") + (failure.text.isEmpty() ? result.toString() : failure.text));
    return false;
}

void LogHandler::setSink(Sink sink)
{
    currentSink() = std::move(sink);
    repeatCounter().clear();
    shownOnStderr().clear();
}

void LogHandler::setRepeatPeriod(int msec)
{
    repeatPeriod() = qMax(1, msec);
}

void LogHandler::closeRepeatPeriod()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& repeated : repeatCounter().closePeriod()) {
        const QString message = QStringLiteral("%1 (repeated %2 times)").arg(repeated.first).arg(repeated.second);
        write(message, formatLine(now, message));
    }
    // Nothing left to count: no wake-ups until the next line.
    if (repeatCounter().isEmpty() && periodTimer())
        periodTimer()->stop();
}

void LogHandler::outputMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const QDateTime when = QDateTime::currentDateTime();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        writeStderr(formatLine(when, message));
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        // Only the GUI thread holds the interpreter; the line keeps its time and waits its turn.
        QMetaObject::invokeMethod(app, [when, message] { deliver(when, message); }, Qt::QueuedConnection);
        return;
    }
    deliver(when, message);
}
