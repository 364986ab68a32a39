/*
 * Provides what the edit services share. EditMsg wraps the editor, dialog and image messages, and
 * EditService turns each matching editEvent request into one run. A request ends an active `wait`
 * after setting `run`. Leaving the service, or a stopped machine, calls cutShort(), which acts
 * only while `run` is set and hands the cleanup to leftRunning(). openBlock/closeBlock and setPump
 * keep the `block` and `pump` flags in step with the messages they send, and leftRunning() reads
 * those flags.
 */
#include "editservice.h"

#include "eventobjects.h"
#include "gates.h"

#include <QStateMachine>

namespace EditMsg {
void reply(const QVariantMap& msg) { EditEvent::editEventSolo->qmlMsg(msg); }

void tips(const QString& content)
{
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("tips")}, {QStringLiteral("content"), content}});
}

void info(const QString& content)
{
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("info")},
                                          {QStringLiteral("opt"), QStringLiteral("open")},
                                          {QStringLiteral("content"), content}});
}

void preview()
{
    ImgEvent::imgEventSolo->cppMsg({{QStringLiteral("srv"), QStringLiteral("OpenVideo")},
                                    {QStringLiteral("cam"), QStringLiteral("Ucam")},
                                    {QStringLiteral("chl"), QStringLiteral("UcamPreview")}});
}

void closeVideo() { ImgEvent::imgEventSolo->cppMsg({{QStringLiteral("srv"), QStringLiteral("CloseVideo")}}); }

QVariantMap firstRow(const QVariantList& rows) { return rows.isEmpty() ? QVariantMap() : rows.first().toMap(); }
}

EditService::EditService(QState* parent, const char* name) : Action(parent, QString()), wait(new Action(this, QString()))
{
    setObjectName(QLatin1String(name));
    // wait's entry clears run, so a run that completed and returned to wait is not cut short when
    // the service is left.
    wait->enterWith([this]() { run = false; });
    exitWith([this]() { cutShort(); });
    // A stopped machine leaves its states without exiting them.
    if (QStateMachine* m = machine())
        connect(m, &QStateMachine::stopped, this, &EditService::cutShort);
}

Action* EditService::pollUntil(QState* parent, const std::function<bool()>& done, int msec)
{
    auto* step = new Action(parent, QString());
    // The SyncPoint asks every msec ms; once done() is true, syncOver lets the End finish the
    // step.
    auto* loop = new SyncPoint(step, msec);
    *step << *loop ^ *new End(step);
    loop->syncRequestWith([loop, done]() {
        if (done())
            loop->syncOver();
    });
    return step;
}

void EditService::onRequest(const std::function<bool(const QVariantMap&)>& take)
{
    EditEvent::editEventSolo->onCppMsgChanged([this, take](const QVariantMap& msg) {
        // take runs on every message, but only an active wait is ended, so a request during a run
        // is stored and starts nothing.
        if (!take(msg) || !wait->active())
            return;
        run = true;
        emit wait->end();
    });
}

void EditService::openBlock(const QString& content)
{
    block = true;
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("block")},
                                          {QStringLiteral("opt"), QStringLiteral("open")},
                                          {QStringLiteral("content"), content}});
}

void EditService::closeBlock()
{
    block = false;
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("block")}, {QStringLiteral("opt"), QStringLiteral("close")}});
}

void EditService::setPump(bool on)
{
    pump = on;
    SecurityEvent::SecurityEventSolo->airPumSet(on);
}

void EditService::cutShort()
{
    if (!run)
        return;
    run = false;
    leftRunning();
}

void EditService::leftRunning()
{
    if (block)
        closeBlock();
    if (pump)
        setPump(false);
}
