// The message handler: the line format, where lines go, and the two ways it could loop or cross
// threads into Python.
#include "loghandler.h"
#include "stderrcapture.h"

#include <QRegularExpression>
#include <QThread>
#include <QtTest>

class TestLogHandler : public QObject
{
    Q_OBJECT

    struct Received {
        QString line;
        QThread* thread;
    };
    QList<Received> received;
    QtMessageHandler previous = nullptr;

private slots:
    void init()
    {
        received.clear();
        LogHandler::setSink([this](const QString& line) {
            received.append({line, QThread::currentThread()});
            return true;
        });
        previous = qInstallMessageHandler(LogHandler::outputMessage);
    }

    void cleanup()
    {
        qInstallMessageHandler(previous);
        LogHandler::setSink({});
    }

    void formatsTheLine_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("short month and day") << QDateTime(QDate(2025, 4, 3), QTime(9, 5, 7)) << "msg"
                                             << "(2025-4-3 09:05:07 ) : msg";
        QTest::newRow("two-digit month and day") << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))
                                                 << "--> \"Boot\"" << "(2025-12-31 23:59:59 ) : --> \"Boot\"";
        QTest::newRow("placeholders kept") << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)) << "%1 and %2"
                                           << "(2026-1-1 00:00:00 ) : %1 and %2";
        QTest::newRow("empty message") << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)) << ""
                                       << "(2026-1-1 00:00:00 ) : ";
    }

    void formatsTheLine()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, message);
        QFETCH(QString, line);
        QCOMPARE(LogHandler::formatLine(when, message), line);
    }

    // Every kind of message reaches the sink as one timed line, and nothing reaches the console.
    void linesReachTheSinkOnly()
    {
        StderrCapture console;
        qDebug() << "debug line";
        qWarning("warning %d", 2);
        qCritical("critical");
        const QByteArray stderrText = console.text();
        QCOMPARE(received.size(), 3);
        const QRegularExpression form(QStringLiteral(R"(^\(\d{4}-\d{1,2}-\d{1,2} \d\d:\d\d:\d\d \) : (.*)$)"));
        const QStringList messages{QStringLiteral("debug line"), QStringLiteral("warning 2"), QStringLiteral("critical")};
        for (int i = 0; i < 3; ++i) {
            const auto match = form.match(received[i].line);
            QVERIFY2(match.hasMatch(), qPrintable(received[i].line));
            QCOMPARE(match.captured(1), messages[i]);
        }
        QVERIFY2(stderrText.isEmpty(), stderrText.constData());
    }

    // A sink that logs (as the Python engine does when a call fails) must not be entered again:
    // the inner message goes to stderr and the handler returns.
    void reentryGoesToStderr()
    {
        int calls = 0;
        LogHandler::setSink([&calls](const QString&) {
            ++calls;
            qWarning("log writer failed");
            return true;
        });
        StderrCapture console;
        qDebug("outer");
        const QByteArray stderrText = console.text();
        QCOMPARE(calls, 1);
        QVERIFY(stderrText.contains("log writer failed"));
        QVERIFY(!stderrText.contains("outer"));
    }

    // A line the writer refused is not lost: it goes to stderr once.
    void refusedLineGoesToStderr()
    {
        LogHandler::setSink([](const QString&) { return false; });
        StderrCapture console;
        qDebug("refused line");
        const QByteArray stderrText = console.text();
        QCOMPARE(stderrText.count("refused line"), 1);
    }

    // Lines of other threads are delivered later, on the GUI thread, in their order.
    void otherThreadsArePostedToTheGuiThread()
    {
        QThread* worker = QThread::create([] {
            qDebug("from worker 1");
            qDebug("from worker 2");
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 5000);
        QVERIFY(received[0].line.endsWith(" : from worker 1"));
        QVERIFY(received[1].line.endsWith(" : from worker 2"));
        for (const Received& r : qAsConst(received))
            QCOMPARE(r.thread, QThread::currentThread());
    }
};

QTEST_MAIN(TestLogHandler)
#include "test_loghandler.moc"
