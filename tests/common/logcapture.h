#pragma once
// The program's log lines, collected while a LogCapture lives (printed meanwhile only when it
// passes them on). Lines may come from any thread; one capture at a time.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace testkit {

class LogCapture
{
public:
    enum Printing { Quiet, PassOn };
    explicit LogCapture(Printing printing = Quiet) : printing(printing)
    {
        QMutexLocker locker(&mutex());
        active() = this;
        previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        QMutexLocker locker(&mutex());
        qInstallMessageHandler(previous);
        active() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker locker(&mutex());
        return captured;
    }
    // Every line so far, one a line, for failure messages.
    QString all() const { return lines().join(QLatin1Char('\n')); }
    void clear()
    {
        QMutexLocker locker(&mutex());
        captured.clear();
    }
    // Lines that contain `part`.
    int count(const QString& part) const
    {
        QMutexLocker locker(&mutex());
        int n = 0;
        for (const QString& line : captured)
            n += line.contains(part);
        return n;
    }
    bool has(const QString& part) const { return count(part) > 0; }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static LogCapture*& active()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
    {
        QtMessageHandler next = nullptr;
        {
            QMutexLocker locker(&mutex());
            if (!active())
                return;
            active()->captured.append(msg);
            if (active()->printing == PassOn)
                next = active()->previous;
        }
        if (next)
            next(type, context, msg);
    }
    const Printing printing;
    QtMessageHandler previous = nullptr;
    QStringList captured;
};

} // namespace testkit
