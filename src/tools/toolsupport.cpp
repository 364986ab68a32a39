/*
 * Reads text and whole numbers out of tool requests, and sends replies and block-dialog messages
 * through the shared event objects.
 */
#include "toolsupport.h"

namespace ToolsMsg {

QString text(const QVariantMap& msg, const char* key)
{
    return msg.value(QLatin1String(key)).toString();
}

int number(const QVariantMap& msg, const char* key, int fallback)
{
    bool ok = false;
    // Going through toString makes a number and its text parse alike, and trimmed accepts
    // surrounding spaces: " 42 " gives 42, while "4.2" or an empty value gives `fallback`.
    const int n = msg.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

void reply(const QVariantMap& msg)
{
    tools()->qmlMsg(msg);
}

void blockOpen(const QString& content)
{
    DialogEvent::DialogEventSolo->qmlMsg(
        {{QStringLiteral("dialog"), QStringLiteral("block")}, {QStringLiteral("opt"), QStringLiteral("open")},
         {QStringLiteral("content"), content}});
}

void blockClose()
{
    DialogEvent::DialogEventSolo->qmlMsg(
        {{QStringLiteral("dialog"), QStringLiteral("block")}, {QStringLiteral("opt"), QStringLiteral("close")}});
}

}
