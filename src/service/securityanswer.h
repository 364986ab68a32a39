#pragma once
// The request services that answer (nozzle scan, nozzle replace, affine search): the request they
// took, the answer they build from its "srv" and tag, and the answer published through msgOut, which
// the safety service copies into srvResult before the body clears `busy`.
//
// A request reaches the running service too, but one that arrives while the service is not waiting
// is not kept: it would rebuild the answer of the run under way and give it another request's tag,
// so that run's client would never find its own answer.

#include "securitysrv.h"

class SecurityAnswer : public SecurityRequest
{
    Q_OBJECT
public:
    QVariantMap msgBak;   // the last request taken
    QVariantMap result;   // the answer being built: the request's "srv" and tag, then the service's keys

signals:
    void msgOut(QVariantMap msg);

protected:
    SecurityAnswer(QState* parent, const QString& name, const QString& srv, SrvMatch how);

    // Publishes `result` when `body` ends (before the frame clears `busy`).
    void answerAtEnd(Action* body);
    // What the service keeps of a request besides msgBak and result.
    virtual void take(const QVariantMap&) {}

private:
    void keep(const QVariantMap& msg) final;
};
