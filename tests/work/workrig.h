#pragma once
// Test support of the production run:
//   StrategyDouble  the scripted "database"/"file" modules (strategydouble.py) put in place of the
//                   installed ones inside the program's Python engine; replies are queued as Python
//                   literals, calls read back as lists (function name first).
//   Journal         what the run says to the world, in order: safety requests, video requests,
//                   dialogs, workEvent messages, lamp colours.
// Every wait is bounded.
#include "eventobjects.h"
#include "runpy.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

class StrategyDouble
{
public:
    static bool install()
    {
        return RunPy::evalScript(QStringLiteral(
            "import importlib.util, sys\n"
            "_spec = importlib.util.spec_from_file_location('database', r'%1')\n"
            "_double = importlib.util.module_from_spec(_spec)\n"
            "_spec.loader.exec_module(_double)\n"
            "sys.modules['database'] = _double\n"
            "sys.modules['file'] = _double\n").arg(QStringLiteral(STRATEGY_DOUBLE)));
    }
    static void reset() { RunPy::evalScript(QStringLiteral("import database\ndatabase.reset()")); }
    // `answers`: Python literals separated by commas.
    static void queue(const QString& verb, const QString& answers)
    {
        RunPy::evalScript(QStringLiteral("import database\ndatabase.queue(%1, %2)").arg(quoted(verb), answers));
    }
    static QVariantList calls() { return RunPy::callScript(QStringLiteral("__import__('database').calls")).toList(); }
    // The calls as text, "function arg arg ...", optionally only those of one function.
    static QStringList lines(const QString& function = QString())
    {
        QStringList out;
        for (const QVariant& call : calls()) {
            QStringList parts;
            for (const QVariant& v : call.toList())
                parts << v.toString();
            if (function.isEmpty() || parts.value(0) == function)
                out << parts.join(QLatin1Char(' '));
        }
        return out;
    }
    static QString quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
};

class Journal : public QObject
{
public:
    QStringList lines;

    Journal()
    {
        connect(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::cppMsgChanged, this,
                [this](const QVariantMap& m) { lines << QStringLiteral("srv ") + m.value("srv").toString(); });
        connect(ImgEvent::imgEventSolo.get(), &ImgEvent::cppMsgChanged, this,
                [this](const QVariantMap& m) { lines << QStringLiteral("video ") + m.value("srv").toString(); });
        connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, this, [this](const QVariantMap& m) {
            lines << (QStringLiteral("dialog ") + m.value("dialog").toString() + QLatin1Char(' ')
                      + m.value("content").toString()).trimmed();
        });
        connect(WorkEvent::workEventSolo.get(), &WorkEvent::qmlMsgChanged, this, [this](const QVariantMap& m) {
            lines << (QStringLiteral("work ") + m.value("dialog").toString() + QLatin1Char(' ') + m.value("opt").toString())
                         .trimmed();
        });
        connect(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::lampChanged, this,
                [this](const QString& c) { lines << QStringLiteral("lamp ") + c; });
        connect(WorkEvent::workEventSolo.get(), &WorkEvent::pauseChanged, this,
                [this](bool p) { lines << QStringLiteral("pause ") + (p ? "true" : "false"); });
        connect(WorkEvent::workEventSolo.get(), &WorkEvent::workStateChanged, this,
                [this](const QString& s) { lines << QStringLiteral("state ") + s; });
    }
    int count(const QString& line) const { return lines.count(line); }
    QStringList starting(const QString& prefix) const
    {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
};
