/*
 * Takes a request only while the service waits, stores it with a fresh answer from
 * SecuritySrv::answerFor, then hands it to the subclass through `take`.
 */
#include "securityanswer.h"

#include <QDebug>

SecurityAnswer::SecurityAnswer(QState* parent, const QString& name, const QString& srv, SrvMatch how)
    : SecurityRequest(parent, name, srv, how)
{
}

void SecurityAnswer::keep(const QVariantMap& msg)
{
    // A request that arrives during a run is logged and dropped, and `msgBak` and `result` keep
    // the running request's values.
    if (!wait->active()) {
        qDebug().noquote() << objectName() << ": busy with" << msgBak.value(QStringLiteral("srv")).toString()
                           << "; request not taken:" << msg.value(QStringLiteral("srv")).toString();
        return;
    }
    msgBak = msg;
    result = SecuritySrv::answerFor(msg);
    take(msg);
}

// Set once per body; it publishes whatever `result` holds when `end` fires.
void SecurityAnswer::answerAtEnd(Action* body)
{
    // `end` comes before the body is left, and leaving it clears `busy`.
    body->endWith([this]() { emit msgOut(result); });
}
