#pragma once
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>

// The program's message handler: every log message, whatever its category and level, becomes one
// timed line of the message text alone for the Python log writer. Python is entered only from the
// GUI thread and never from inside itself, so a failing log call cannot log again without end, and
// lines of other threads wait for the GUI thread.
//
// A message repeated within a period (a retry loop logging every 200 ms) is written once; each
// period then adds one "<message> (repeated N times)" line for it, and a message quiet for a
// whole period is written again at its next occurrence. A line that cannot reach the writer goes
// to stderr, each distinct message once.
namespace LogHandler {

// "(" + time as "yyyy-M-d hh:mm:ss " + ") : " + message.
QString formatLine(const QDateTime& when, const QString& message);

// Where lines go on the GUI thread; answers whether the line got there.
using Sink = std::function<bool(const QString& line)>;

// The Python log writer: "thread.message" with {"opt": "log", "context": line}. Its failure goes
// to stderr, once per failure text, with the traceback of that first time.
bool pythonSink(const QString& line, const QString& writer = QStringLiteral("thread.message"));

// Replaces the sink (tests); an empty sink restores the Python log writer. Either way the
// repeat counts and the record of what went to stderr start afresh.
void setSink(Sink sink);

// Milliseconds over which repeats of a message are counted before their line is written.
constexpr int defaultRepeatPeriod = 5000;
void setRepeatPeriod(int msec);

// Ends the current period now: writes the pending "(repeated N times)" lines (at quit, in tests).
void closeRepeatPeriod();

// The handler given to qInstallMessageHandler.
void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

}
