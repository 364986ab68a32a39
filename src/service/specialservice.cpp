#include "specialservice.h"

#include "eventobjects.h"
#include "runhal.h"
#include "videosrv.h"

#include <QVariantMap>

SpecialService::SpecialService(QState* parent, const QString& name)
    : Action(parent, name), steps(new MachineStep(this, QString())), wait(new Action(steps, QString()))
{
    setInitialState(steps);
}

void SpecialService::serve(Action* run)
{
    body = run;
    *steps << *wait ^ *run ^ *wait;
    run->enterWith([this]() { running = true; });
    run->exitWith([this]() { running = false; });
}

void SpecialService::stopRun()
{
    if (running)
        emit body->end();
}

bool SpecialService::startRun()
{
    if (!wait->active())
        return false;
    emit wait->end();
    return true;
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
