/*
 * Holds the safety service's shared machinery. SyncBusy and SecuritySync poll the one `busy` flag.
 * SecurityRequest filters each cppMsg map by its "srv" and loops wait -> sync -> body. SecuritySrv
 * builds the request services as parallel children, routes every map to them and connects the
 * answering ones to srvResult. A client's SecuritySync posts a tagged request once `busy` is
 * clear; the matching service keeps it, waits out `busy` itself and raises it for its body. The
 * client copies the answer carrying its tag once `busy` falls again. Without a SecuritySrv,
 * isBusy() is false and no wait holds anything back.
 */
#include "securitysrv.h"

#include "eventobjects.h"
#include "fiducialsearch.h"
#include "nozzleservice.h"
#include "protection.h"
#include "resource.h"
#include "securityinit.h"
#include "securitylocate.h"

#include <QtGlobal>

#include <cmath>

namespace {
// SyncBusy's poll period in ms: a service waiting for `busy` to clear takes the freed slot at most
// about 4 ms late.
constexpr int ServicePollMs = 4;
// The period of both of SecuritySync's waits, in ms.
constexpr int ClientPollMs = 20;
const QString SrvKey = QStringLiteral("srv");
}

// Stored with each posted request and repeated by answerFor(), so a client can tell its own answer
// from an older one with the same "srv".
const QString SecuritySync::TagKey = QStringLiteral("seq");

SyncBusy::SyncBusy(QState* parent) : Action(parent, QStringLiteral("SyncBusy")), poll(new Delay(ServicePollMs, this, QString()))
{
    auto* done = new End(this);
    *this << *poll ^ *poll;
    // `poll` re-enters itself after every delay; only the abort, raised from its summary once
    // `busy` is clear, leads to `done`.
    poll->next(done, poll, &Action::abort);
    poll->summary([this]() {
        if (!SecuritySrv::isBusy())
            emit poll->abort();
    });
    debug(0);
}

SecuritySync::SecuritySync(QState* parent)
    : Action(parent, QStringLiteral("SecuritySync")),
      sync1(new Delay(ClientPollMs, this, QString())),
      sync2(new Action(this, QString())),
      poll2(new Delay(ClientPollMs, sync2, QString()))
{
    auto* done = new End(this);
    *this << *sync1 ^ *sync1;
    // sync1 loops like SyncBusy but every 20 ms; its abort, once `busy` is clear, moves on to
    // sync2, which posts.
    sync1->next(sync2, sync1, &Action::abort);
    *sync2 ^ *done;
    auto* served = new End(sync2);
    *sync2 << *poll2 ^ *poll2;
    poll2->next(served, poll2, &Action::abort);

    // After the caller's start handlers, which fill the request.
    bind([this]() { out.msg.clear(); });
    sync1->summary([this]() {
        if (!SecuritySrv::isBusy())
            emit sync1->abort();
    });
    sync2->bind([this]() {
        // An empty request posts nothing and takes no tag, so out.msg stays empty: the summary
        // finds no "srv" in it.
        if (in.msg.isEmpty())
            return;
        // One counter shared by every SecuritySync, so each post gets a new tag: the first post
        // carries 1, the next 2. The starting tag 0 is never posted, so it never matches an
        // answer.
        static qint64 posted = 0;
        tag = ++posted;
        // The tag goes into a copy, so in.msg stays as the caller set it and a step entered again
        // posts the same request with a fresh tag.
        QVariantMap request = in.msg;
        request.insert(TagKey, tag);
        SecurityEvent::SecurityEventSolo->cppMsg(request);
    });
    // The second wait ends once `busy` is clear after the post; sync2's summary then reads the
    // published answer.
    poll2->summary([this]() {
        if (!SecuritySrv::isBusy())
            emit poll2->abort();
    });
    // An answer counts only when it was given to this very request: an earlier answer with the same
    // "srv" (a request no service took, two clients posting together) is none.
    sync2->summary([this]() {
        const QVariantMap& result = SecurityEvent::SecurityEventSolo->srvResultGet();
        if (in.msg.contains(SrvKey) && result.contains(SrvKey) && result.value(SrvKey) == in.msg.value(SrvKey)
            && result.contains(TagKey) && result.value(TagKey).toLongLong() == tag)
            out.msg = result;
    });
    debug(0);
}

// With "srv": "NozzleReplace", Contains accepts the name "Nozzle" while Equals does not. A
// non-string "srv" is compared in its string form.
bool SecurityRequest::matches(const QVariantMap& msg, const QString& srv, SrvMatch how)
{
    if (!msg.contains(SrvKey))
        return false;
    const QString asked = msg.value(SrvKey).toString();
    return how == SrvMatch::Equals ? asked == srv : asked.contains(srv);
}

bool SecurityRequest::pointOf(const QVariant& value, QPointF* point)
{
    // Both coordinates must convert. A map without "y", or a list of three items, leaves okY
    // false. [3, "4.5"] gives (3, 4.5).
    double x = 0, y = 0;
    bool okX = false, okY = false;
    switch (value.userType()) {
    case QMetaType::QPointF:
    case QMetaType::QPoint:
        x = value.toPointF().x();
        y = value.toPointF().y();
        okX = okY = true;
        break;
    case QMetaType::QVariantMap: {
        const QVariantMap m = value.toMap();
        x = m.value(QStringLiteral("x")).toDouble(&okX);
        y = m.value(QStringLiteral("y")).toDouble(&okY);
        break;
    }
    case QMetaType::QVariantList: {
        const QVariantList l = value.toList();
        if (l.size() == 2) {
            x = l.at(0).toDouble(&okX);
            y = l.at(1).toDouble(&okY);
        }
        break;
    }
    default:
        break;
    }
    // Refuses NaN and infinities even when the conversion reported success.
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
        return false;
    *point = QPointF(x, y);
    return true;
}

SecurityRequest::SecurityRequest(QState* parent, const QString& name, const QString& srv, SrvMatch how)
    : MachineStep(parent, name), wait(new Action(this, QString())), sync(new SyncBusy(this)), srv(srv), how(how)
{
    // Every map arrives here, whether `wait` is active or not. keep() stores it either way, and
    // ending `wait` moves on only while it is active, so a request during a body is kept but
    // starts nothing.
    connect(this, &SecurityRequest::msgIn, this, [this](const QVariantMap& msg) {
        if (!matches(msg, this->srv, this->how) || !accepts(msg))
            return;
        keep(msg);
        emit wait->end();
    });
    debug(0);
}

void SecurityRequest::serve(Action* body)
{
    *this << *wait ^ *sync ^ *body ^ *wait;
    body->enterWith([]() {
        if (SecuritySrv::securitySrvSolo)
            SecuritySrv::securitySrvSolo->busy = true;
    });
    // Left, not only ended: an answer goes out in the body's summary or end handlers, before this.
    body->exitWith([]() {
        if (SecuritySrv::securitySrvSolo)
            SecuritySrv::securitySrvSolo->busy = false;
    });
    body->debug(0);
}

SecuritySrv* SecuritySrv::securitySrvSolo = nullptr;

SecuritySrv::SecuritySrv(QState* parent)
    : Action(QState::ParallelStates, parent, QStringLiteral("SecuritySrv")),
      protection(new SecurityProtection(this)),
      nozzleScan(new SecurityNozzleScan(this)),
      headInit(new SecurityHeadInit(this)),
      locate(new SecurityLocate(this)),
      coordinateInit(new SecurityCoordinateInit(this)),
      resource(new SecurityResource(this)),
      nozzleReplace(new SecurityNozzleReplace(this)),
      affine(new SecurityAffine(this))
{
    // Exactly one instance: isBusy() and the bodies' handlers all reach `busy` through this
    // pointer.
    if (securitySrvSolo)
        qFatal("SecuritySrv: a second safety service was constructed");
    securitySrvSolo = this;
    // The order of these calls is the order in which each map reaches the services.
    route(protection);
    route(nozzleScan);
    route(headInit);
    route(locate);
    route(coordinateInit);
    route(nozzleReplace);
    route(affine);
    // These services publish their answers to srvResult, which SecuritySync's summary reads.
    answers(nozzleScan);
    answers(nozzleReplace);
    answers(affine);
    // A machine stopped during a body never left it: opened again, no body runs yet.
    enterWith([this]() { busy = false; });
    // The service runs for the program's whole life and moves on every page's request: none of its
    // states, the motions it runs included, logs its entries and exits.
    debug(0);
    for (Action* state : findChildren<Action*>())
        state->debug(0);
}

SecuritySrv::~SecuritySrv()
{
    // Cleared only when this is the registered instance, so isBusy() never reads a destroyed
    // service.
    if (securitySrvSolo == this)
        securitySrvSolo = nullptr;
}

QVariantMap SecuritySrv::answerFor(const QVariantMap& request)
{
    // A request {"srv": "Affine", "seq": 7} starts its answer as {"srv": "Affine", "seq": 7}; a
    // request without "seq" gets "srv" alone.
    QVariantMap answer{{SrvKey, request.value(SrvKey)}};
    if (request.contains(SecuritySync::TagKey))
        answer.insert(SecuritySync::TagKey, request.value(SecuritySync::TagKey));
    return answer;
}

void SecuritySrv::route(SecurityRequest* service)
{
    // A signal-to-signal connection: each service sees every cppMsg map and filters it in msgIn's
    // handler.
    connect(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::cppMsgChanged, service, &SecurityRequest::msgIn);
}

void SecuritySrv::answers(SecurityAnswer* service)
{
    connect(service, &SecurityAnswer::msgOut, SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::srvResultSet);
}
