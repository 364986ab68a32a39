/*
 * Sends the camera motions' requests as variant maps. Video open and close requests go to the
 * image event object, and tips go to the dialog event object.
 */
#include "cameramotion.h"

#include "eventobjects.h"

#include <QVariantMap>

namespace CameraMotion {

void VideoHold::open(int delay, const QString& chl)
{
    QVariantMap msg{{QStringLiteral("srv"), QStringLiteral("OpenVideo")}, {QStringLiteral("cam"), cam}};
    if (delay >= 0)
        msg.insert(QStringLiteral("delay"), delay);
    if (!chl.isEmpty())
        msg.insert(QStringLiteral("chl"), chl);
    // Set on every open, even a repeated one, so one later close still sends a single CloseVideo.
    held = true;
    ImgEvent::imgEventSolo->cppMsg(msg);
}

void VideoHold::close()
{
    if (!held)
        return;
    held = false;
    ImgEvent::imgEventSolo->cppMsg({{QStringLiteral("srv"), QStringLiteral("CloseVideo")}, {QStringLiteral("cam"), cam}});
}

void tips(const QString& content)
{
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("tips")},
                                          {QStringLiteral("content"), content}});
}

QString headTool(int chl)
{
    // Any channel other than 1, for example 0 or 3, maps to Head2.
    return chl == 1 ? QStringLiteral("Head1") : QStringLiteral("Head2");
}

}
