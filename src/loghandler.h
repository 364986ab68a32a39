#pragma once
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>

// The program's message handler: every log message becomes one timed line for the Python log
// writer. Python is entered only from the GUI thread and never from inside itself, so a failing
// log call cannot log again without end, and lines of other threads wait for the GUI thread.
namespace LogHandler {

// "(" + time as "yyyy-M-d hh:mm:ss " + ") : " + message.
QString formatLine(const QDateTime& when, const QString& message);

// Where lines go on the GUI thread; answers whether the line got there.
using Sink = std::function<bool(const QString& line)>;

// The Python log writer: "thread.message" with {"opt": "log", "context": line}.
bool pythonSink(const QString& line);

// Replaces the sink (tests); an empty sink restores the Python log writer.
void setSink(Sink sink);

// The handler given to qInstallMessageHandler.
void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

}
