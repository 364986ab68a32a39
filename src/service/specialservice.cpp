#include "specialservice.h"

#include "eventobjects.h"
#include "runhal.h"
#include "videosrv.h"

#include <QVariantMap>

#include <utility>

SpecialService::SpecialService(QState* parent, const QString& name)
    : Action(parent, name),
      steps(new MachineStep(this, QString())),
      wait(new Action(steps, QString()))
{
    setInitialState(steps);
}

void SpecialService::serve(Action* run)
{
    body = run;
    *steps << *wait ^ *run ^ *wait;
    run->enterWith([this]() { running = true; });
    run->exitWith([this]() {
        running = false;
        leaving = true;
    });
    // Active, not entered: a start made from the wait's own entry handlers would not be seen by them,
    // and `active()` turns true only after them. Independent of the machine the service runs in.
    connect(wait, &QState::activeChanged, this, [this](bool active) {
        if (!active)
            return;
        leaving = false;
        if (hasPending) {
            hasPending = false;
            begin(std::exchange(pending, {}));
        }
    });
    // Nothing is cleared when the whole service is left: it never is (the start-up machine hosts it
    // for the program's life and is never stopped).
}

void SpecialService::stopRun()
{
    if (running)
        emit body->end();
    else if (hasPending) {
        hasPending = false;
        pending = {};
    }
}

bool SpecialService::startRun(std::function<void()> load)
{
    if (wait->active()) {
        begin(load);
        return true;
    }
    if (!leaving)
        return false;
    pending = std::move(load);
    hasPending = true;
    return true;
}

void SpecialService::begin(const std::function<void()>& load)
{
    if (load)
        load();
    emit wait->end();
}

void SpecialService::openBlock(const QString& content)
{
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("block")},
                                          {QStringLiteral("opt"), QStringLiteral("open")},
                                          {QStringLiteral("content"), content}});
}

void SpecialService::closeBlock()
{
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("block")},
                                          {QStringLiteral("opt"), QStringLiteral("close")}});
}

const QString SpecialService::Preview = QStringLiteral("UcamPreview");

void SpecialService::previewFrame(VideoFrame* get)
{
    get->startWith([get]() {
        get->in.cam = QStringLiteral("Ucam");
        get->in.chl = Preview;
        get->in.dump = 1;
        get->in.delay = 10;
    });
}

void SpecialService::showPreview(const QVariant& image)
{
    if (image.userType() == qMetaTypeId<HObject>())
        ImgEvent::imgEventSolo->enqueue(Preview, RunHal::toQimage(HImage(image.value<HObject>())));
}
