/*
 * Posts the settings operations' messages: dialog requests through dialogEvent's qmlMsg, and the
 * top camera's preview request through imgEvent's cppMsg.
 */
#include "settingmsg.h"

#include "eventobjects.h"

namespace SettingMsg {

void tips(const QString& content)
{
    // A tips request carries no opt key, unlike info.
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("tips")},
                                          {QStringLiteral("content"), content}});
}

void info(const QString& content)
{
    // An info request carries opt "open" together with its content.
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("info")},
                                          {QStringLiteral("opt"), QStringLiteral("open")},
                                          {QStringLiteral("content"), content}});
}

void openVideo()
{
    ImgEvent::imgEventSolo->cppMsg({{QStringLiteral("srv"), QStringLiteral("OpenVideo")},
                                    {QStringLiteral("cam"), QStringLiteral("Ucam")},
                                    {QStringLiteral("chl"), QStringLiteral("UcamPreview")}});
}

}
