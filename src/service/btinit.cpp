/*
 * Builds the start-up sequence as a chain of actions. A wait step ends only on the boot event's
 * init start message. A check of four modules follows, one after another, then four safety-service
 * requests in fixed order, most of them announced by a blocking dialog.
 */
#include "btinit.h"

#include "bootload.h"
#include "eventobjects.h"
#include "securitysrv.h"

namespace {
struct Module
{
    const char* node;
    const char* missing;
};
// Each entry pairs a bridge node name with the dialog text shown when that node is missing. The
// text is only marked for translation here; tr translates it when it is shown.
const Module modules[4] = {{"Head", QT_TRANSLATE_NOOP("BtInit", "未检测到贴装头模块!")},
                           {"Driverxy", QT_TRANSLATE_NOOP("BtInit", "未检测到XY模块!")},
                           {"PeelL", QT_TRANSLATE_NOOP("BtInit", "未检测到左侧飞达模块!")},
                           {"PeelR", QT_TRANSLATE_NOOP("BtInit", "未检测到右侧飞达模块!")}};

void dialog(const QString& kind, const QString& opt, const QString& content = QString())
{
    QVariantMap msg{{QStringLiteral("dialog"), kind}, {QStringLiteral("opt"), opt}};
    // A null content leaves the key out, so a close message carries only kind and opt.
    if (!content.isNull())
        msg.insert(QStringLiteral("content"), content);
    DialogEvent::DialogEventSolo->qmlMsg(msg);
}

void block(const QString& content) { dialog(QStringLiteral("block"), QStringLiteral("open"), content); }
}

BtInit::BtInit(QState* parent)
    : Action(parent, QStringLiteral("BtInit")),
      wait(new Action(this, QString())),
      initAct(new Action(this, QStringLiteral("initAct"))),
      chkNode(new Action(initAct, QString())),
      headReset(request({{QStringLiteral("srv"), QStringLiteral("InitHead")}})),
      scanNozzle(request({{QStringLiteral("srv"), QStringLiteral("ScanNozzle")}})),
      initOrign(request({{QStringLiteral("srv"), QStringLiteral("InitCoordinate")}})),
      standby(request({{QStringLiteral("srv"), QStringLiteral("Locate")},
                       {QStringLiteral("name"), QStringLiteral("Max")},
                       {QStringLiteral("table"), QStringLiteral("LinerEncoder")}}))
{
    *this << *wait ^ *initAct ^ *wait;
    *initAct << *chkNode ^ *headReset ^ *scanNozzle ^ *initOrign ^ *standby ^ *new End(initAct);

    // The checks are chained in array order: the first becomes chkNode's initial step, each later
    // one follows the one before, and the last leads to chkNode's End. A missing module only opens
    // a dialog; the chain goes on.
    Action* last = nullptr;
    for (int i = 0; i < 4; ++i) {
        CheckNodeExist* check = nodes[i] = new CheckNodeExist(chkNode);
        check->in.node = QLatin1String(modules[i].node);
        const char* missing = modules[i].missing;
        check->summary([check, missing]() {
            if (!check->out.exist)
                dialog(QStringLiteral("info"), QStringLiteral("open"), tr(missing));
        });
        if (last)
            *last ^ *check;
        else
            *chkNode << *check;
        last = check;
    }
    *last ^ *new End(chkNode);

    chkNode->startWith([]() { block(tr("初始化...")); });
    headReset->startWith([]() { block(tr("贴装头初始化...")); });
    // Once the nozzle scan is answered, the scan dialog is shown and the air pump is switched off.
    scanNozzle->summary([]() {
        DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("scan")}});
        SecurityEvent::SecurityEventSolo->airPumSet(false);
    });
    initOrign->startWith([]() { block(tr("坐标初始化...")); });
    standby->summary([]() { dialog(QStringLiteral("block"), QStringLiteral("close")); });

    // Ending wait is what starts initAct, so the message takes effect only while wait is the
    // active step.
    connect(BootEvent::BootEventSolo.get(), &BootEvent::cppMsgChanged, this, [this](const QVariantMap& msg) {
        if (msg.value(QStringLiteral("init")).toString() == QLatin1String("start"))
            emit wait->end();
    });
}

SecuritySync* BtInit::request(const QVariantMap& msg)
{
    auto* sync = new SecuritySync(initAct);
    sync->in.msg = msg;
    return sync;
}
