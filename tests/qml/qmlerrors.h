#pragma once
// The QML errors that do not stop a test: a ReferenceError or TypeError in a binding or a handler, and
// a binding loop. The engine prints them and goes on, so a page can pass every check with a part of it
// broken. Both QML test runners watch every engine they are given and fail a run that saw one.
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>
#include <QStringList>

class QmlErrors
{
public:
    void watch(QQmlEngine* engine)
    {
        QObject::connect(engine, &QQmlEngine::warnings, engine, [this](const QList<QQmlError>& warnings) {
            for (const QQmlError& w : warnings) {
                if (counts(w.toString()))
                    seen << w.toString();
            }
        });
    }

    // The test result, or a failure when an error was seen (each is listed once more at the end).
    int verdict(int testResult) const
    {
        for (const QString& line : seen)
            qCritical("QML error in the test's log: %s", qPrintable(line));
        return seen.isEmpty() ? testResult : 1;
    }

private:
    static bool counts(const QString& text)
    {
        static const QRegularExpression error(
            QStringLiteral("ReferenceError|TypeError|Binding loop detected"));
        if (!error.match(text).hasMatch())
            return false;
        for (const Allowed& a : allowed) {
            if (text.contains(QLatin1String(a.text)))
                return false;
        }
        return true;
    }

    // Warnings that Qt itself prints from its own QML, with why each is not a fault of ours.
    struct Allowed
    {
        const char* text;
        const char* reason;
    };
    static constexpr Allowed allowed[] = {
        {"qrc:/qt-project.org/imports/", "Qt's own controls, not our QML"},
    };

    QStringList seen;
};
