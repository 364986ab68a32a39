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
        LogHandler::setRepeatPeriod(LogHandler::defaultRepeatPeriod);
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

    // "|" ends a period. Every message's first occurrence is written as it comes; its repeats
    // become one line per period; a message quiet for a whole period is written afresh.
    void repeatsCollapse_data()
    {
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("single") << QStringList{"A", "|"} << QStringList{"A"};
        QTest::newRow("distinct") << QStringList{"A", "B", "|"} << QStringList{"A", "B"};
        QTest::newRow("repeats counted") << QStringList{"A", "A", "A", "|"} << QStringList{"A", "A (repeated 2 times)"};
        QTest::newRow("interleaved") << QStringList{"A", "B", "C", "A", "B", "A", "|"}
                                     << QStringList{"A", "B", "C", "A (repeated 2 times)", "B (repeated 1 times)"};
        QTest::newRow("one line per period") << QStringList{"A", "A", "|", "A", "A", "A", "|"}
                                             << QStringList{"A", "A (repeated 1 times)", "A (repeated 3 times)"};
        QTest::newRow("quiet period forgets") << QStringList{"A", "A", "|", "|", "A"}
                                              << QStringList{"A", "A (repeated 1 times)", "A"};
        QTest::newRow("still known after a summary") << QStringList{"A", "A", "|", "A", "|"}
                                                     << QStringList{"A", "A (repeated 1 times)", "A (repeated 1 times)"};
    }

    void repeatsCollapse()
    {
        QFETCH(QStringList, logged);
        QFETCH(QStringList, written);
        for (const QString& message : logged) {
            if (message == "|")
                LogHandler::closeRepeatPeriod();
            else
                qDebug().noquote() << message;
        }
        QStringList messages;
        for (const Received& r : qAsConst(received))
            messages << r.line.section(QStringLiteral(" : "), 1);
        QCOMPARE(messages, written);
    }

    // The period ends by itself on the event loop.
    void repeatSummaryComesWithThePeriod()
    {
        LogHandler::setRepeatPeriod(100);
        for (int i = 0; i < 4; ++i)
            qDebug("socket [] timeout!");
        QCOMPARE(received.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 3000);
        QVERIFY(received[1].line.endsWith(" : socket [] timeout! (repeated 3 times)"));
    }

    // A writer that fails for every line (missing or broken) leaves each distinct message, and
    // its own failure, on stderr once, not once per line.
    void failingWriterReachesStderrOncePerKind()
    {
        LogHandler::setSink([](const QString& line) { return LogHandler::pythonSink(line, "nowriter.message"); });
        StderrCapture console;
        for (int period = 0; period < 3; ++period) {
            qDebug("Socket is initializing...");
            qDebug("Socket initialization failed!");
            LogHandler::closeRepeatPeriod();
            LogHandler::closeRepeatPeriod();
        }
        const QByteArray stderrText = console.text();
        QCOMPARE(stderrText.count("log writer failed: RunPy::callFunc cann't find module: nowriter.message"), 1);
        QCOMPARE(stderrText.count("cann't find module"), 1);
        QCOMPARE(stderrText.count("Socket is initializing..."), 1);
        QCOMPARE(stderrText.count("Socket initialization failed!"), 1);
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
