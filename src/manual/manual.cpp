/*
 * Builds the manual root and its four small loops. Each loop is a ManualMsg::solo chain, tied to
 * the page's message signal for as long as the loop object lives. A step reads its input at start
 * time: MtPeel uses the stack its handler stored, and the lights use the current database setting.
 * Manual creates the head control first and then the four loops, all as children that run in
 * parallel.
 */
#include "manual.h"

#include "eventobjects.h"
#include "manualsupport.h"

#include <QCoreApplication>

namespace {
// Passed to every manual peel as in.pitch.
constexpr int PeelPitch = 4;

// Ends `wait` for every message holding `key`, for the life of `owner`.
void waitForKey(Action* owner, Action* wait, const QString& key)
{
    // The connection's context is owner, so it ends when owner is destroyed. wait is created as a
    // child of owner in ManualMsg::solo, so the pointer lives at least as long as the connection.
    QObject::connect(ManualEvent::ManualEventSolo.get(), &ManualEvent::cppMsgChanged, owner, [wait, key](const QVariantMap& msg) {
        if (msg.contains(key))
            emit wait->end();
    });
}

void blockDialog(const QVariantMap& request) { DialogEvent::DialogEventSolo->qmlMsg(request); }
}

MtPeel::MtPeel(QState* parent) : Action(parent, QString())
{
    setObjectName(QStringLiteral("MtPeel"));
    feeder = ManualMsg::solo<Peel>(this, &wait);
    // Reads name at step start, so the stack the handler stored before ending wait is the one that
    // is peeled.
    feeder->startWith([this]() {
        feeder->in.stack = name;
        feeder->in.pitch = PeelPitch;
    });
    connect(ManualEvent::ManualEventSolo.get(), &ManualEvent::cppMsgChanged, this, [this](const QVariantMap& msg) {
        // Only messages with peel set to start count. The stack is checked before anything is
        // stored, so a bad name leaves both name and the loop unchanged.
        if (msg.value(QStringLiteral("peel")).toString() != QLatin1String("start"))
            return;
        const QString stack = ManualMsg::stackOfPeelName(msg.value(QStringLiteral("name")).toString());
        if (stack.isEmpty())
            return;
        name = stack;
        emit wait->end();
    });
}

MtUcamLight::MtUcamLight(QState* parent) : Action(parent, QString())
{
    setObjectName(QStringLiteral("MtUcamLight"));
    light = ManualMsg::solo<UcamLight>(this, &wait);
    // The light level comes from the database at each step start, so the page message only
    // triggers the step and carries no value.
    light->startWith([this]() { light->in.light = DatabaseEvent::dbEventSolo->ucamLightGet(); });
    waitForKey(this, wait, QStringLiteral("ucamlight"));
}

MtDcamLight::MtDcamLight(QState* parent) : Action(parent, QString())
{
    setObjectName(QStringLiteral("MtDcamLight"));
    light = ManualMsg::solo<ExtDcamLight>(this, &wait);
    light->startWith([this]() { light->in.light = DatabaseEvent::dbEventSolo->dcamLightGet(); });
    waitForKey(this, wait, QStringLiteral("dcamlight"));
}

MtInitCoordinate::MtInitCoordinate(QState* parent) : Action(parent, QString())
{
    setObjectName(QStringLiteral("MtInitCoordinate"));
    initOrign = ManualMsg::solo<SecuritySync>(this, &wait);
    // The block dialog opens while the request is filled in, and the summary callback closes it
    // once the step sums up.
    initOrign->startWith([this]() {
        initOrign->in.msg = {{QStringLiteral("srv"), QStringLiteral("InitCoordinate")}};
        blockDialog({{QStringLiteral("dialog"), QStringLiteral("block")},
                     {QStringLiteral("opt"), QStringLiteral("open")},
                     {QStringLiteral("content"), QCoreApplication::translate("MtInitCoordinate", "坐标系统复位...")}});
    });
    initOrign->summary([]() {
        blockDialog({{QStringLiteral("dialog"), QStringLiteral("block")}, {QStringLiteral("opt"), QStringLiteral("close")}});
    });
    waitForKey(this, wait, QStringLiteral("InitCoordinate"));
}

Manual::Manual(QState* parent)
    : Action(QState::ParallelStates, parent, QString()),
      head(new MtHead(this)),
      peel(new MtPeel(this)),
      ucamLight(new MtUcamLight(this)),
      dcamLight(new MtDcamLight(this)),
      initCoordinate(new MtInitCoordinate(this))
{
}
