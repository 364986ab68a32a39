#pragma once
// The safety service: the one gate through which pages and machines move the gantry, initialise the
// heads and coordinates and handle nozzles while nothing else moves. Requests are maps whose "srv"
// names the service, written to cppMsg of "securityEvent"; every request service sees every map and
// takes only its own. One flag, `busy`, lets one service body run at a time: each request service runs
// in a machine of its own, which tests and sets it within one run that no other service's steps
// interrupt (what it starts elsewhere waits for the end of its step), so two bodies never both pass.
//
// Each request service is the same loop: `wait` (ended by a matching request, effective only while
// it is active) -> `sync` (SyncBusy: until `busy` is clear) -> its body (holding `busy`) -> `wait`.
// What a service keeps of a request is stored on every matching map, waiting or not.
//
// Machine steps post through SecuritySync, which tags its request ("seq") so that it takes only the
// answer given to that very request; an answering service starts its answer from answerFor().

#include "action.h"

#include <QPointF>
#include <QVariantMap>

// Polls `busy` every 4 ms, the first test 4 ms after entry; ends once it is clear.
class SyncBusy : public Action
{
    Q_OBJECT
public:
    explicit SyncBusy(QState* parent);

private:
    Delay* poll;
};

// The client step: waits until the service is free, posts `in.msg` (nothing when empty), waits until
// the service is free again and copies into `out.msg` the answer published for this request. Both
// waits test every 20 ms, the first test 20 ms after they start.
class SecuritySync : public Action
{
    Q_OBJECT
public:
    explicit SecuritySync(QState* parent);

    struct In { QVariantMap msg; } in;
    struct Out { QVariantMap msg; } out;

    // The key under which a posted request carries its tag, and answers repeat it.
    static const QString TagKey;

private:
    Delay* sync1;
    Action* sync2;
    Delay* poll2;
    qint64 tag = 0;
};

// How a service's name is looked for in "srv".
enum class SrvMatch { Equals, Contains };

// The frame every request service shares (see above). `srv` is the name it answers to.
class SecurityRequest : public MachineStep
{
    Q_OBJECT
public:
    // Whether a map asks for the service `srv` (a map without "srv" asks for none).
    static bool matches(const QVariantMap& msg, const QString& srv, SrvMatch how);
    // A point as a request carries it: a point, [x, y] or {"x", "y"} of two finite numbers; false
    // (and `point` untouched) for anything else.
    static bool pointOf(const QVariant& value, QPointF* point);

    Action* const wait;
    SyncBusy* const sync;

signals:
    void msgIn(QVariantMap msg);

protected:
    SecurityRequest(QState* parent, const QString& name, const QString& srv, SrvMatch how);

    // Closes the loop through `body`, which holds `busy` from its entry until it is left.
    void serve(Action* body);
    // Stores what the service keeps of a request it takes; runs before `wait` is ended.
    virtual void keep(const QVariantMap&) {}
    // A request that matched by name and is complete enough to take.
    virtual bool accepts(const QVariantMap&) const { return true; }

private:
    QString srv;
    SrvMatch how;
};

class SecurityProtection;
class SecurityNozzleScan;
class SecurityHeadInit;
class SecurityLocate;
class SecurityCoordinateInit;
class SecurityResource;
class SecurityNozzleReplace;
class SecurityAffine;
class SecurityAnswer;

class SecuritySrv : public Action
{
    Q_OBJECT
public:
    explicit SecuritySrv(QState* parent);
    ~SecuritySrv() override;

    static SecuritySrv* securitySrvSolo;
    // Set while a request service runs its body.
    bool busy = false;
    // Whether a body runs now (without the service nothing runs, and a client does not wait).
    static bool isBusy() { return securitySrvSolo && securitySrvSolo->busy; }

    // The answer's start for a request: its "srv" and, when it came through SecuritySync, its tag.
    static QVariantMap answerFor(const QVariantMap& request);

    // The request services and the watchers, in the order they are created and see each request.
    SecurityProtection* const protection;
    SecurityNozzleScan* const nozzleScan;
    SecurityHeadInit* const headInit;
    SecurityLocate* const locate;
    SecurityCoordinateInit* const coordinateInit;
    SecurityResource* const resource;
    SecurityNozzleReplace* const nozzleReplace;
    SecurityAffine* const affine;

private:
    // Every map of cppMsg reaches each request service, in the order routed, each as its own copy.
    void route(SecurityRequest* service);
    // An answering service's answers become srvResult.
    void answers(SecurityAnswer* service);
};
