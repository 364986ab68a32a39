/*
 * Runs the bulk-part vision test. A request stores the page's values and ends the wait. Leaving
 * the wait copies them into run. The find step grabs one top-camera frame, and search hands that
 * frame with run's values to "find_bulk" and publishes the output picture. Copying at the wait's
 * exit keeps a request that arrives during a test from changing that test.
 */
#include "toolsbulk.h"

#include "logcategories.h"
#include "runhal.h"
#include "toolsupport.h"
#include "toolsvision.h"

ToolsBulk::ToolsBulk(QState* parent)
    : Action(parent, QString()),
      wait(new Action(this, QString())),
      find(new Action(this, QString())),
      get(new VideoFrame(find))
{
    *this << *wait ^ *find ^ *wait;
    *find << *get ^ *new End(find);
    // The frame inputs (top camera, preview channel, dump 1, delay 10) are set again each time the
    // step starts.
    get->startWith([this]() {
        get->in.cam = QStringLiteral("Ucam");
        get->in.chl = QStringLiteral("UcamPreview");
        get->in.dump = 1;
        get->in.delay = 10;
    });
    get->summary([this]() { search(get->out.img); });
    // This snapshot is what the test uses. Values stored after this point only reach the next
    // test.
    wait->exitWith([this]() { run = Run{roiX, roiY, bulk, args, max}; });

    ToolsMsg::onRequest(this, [this](const QVariantMap& msg) {
        if (ToolsMsg::text(msg, "bulkTest") != QLatin1String("start"))
            return;
        max = ToolsMsg::number(msg, "max");
        roiX = msg.value(QStringLiteral("roix")).toDouble();
        roiY = msg.value(QStringLiteral("roiy")).toDouble();
        bulk = ToolsMsg::text(msg, "bulk");
        args = argsOf(ToolsMsg::text(msg, "v1"), ToolsMsg::text(msg, "v2"), ToolsMsg::text(msg, "v3"));
        emit wait->end();
    });
}

// The first empty value stops the join. ("a", "b", "c") gives "a_b_c", and ("a", "", "c") gives
// "a".
QString ToolsBulk::argsOf(const QString& v1, const QString& v2, const QString& v3)
{
    QString out;
    for (const QString& v : {v1, v2, v3}) {
        if (v.isEmpty())
            break;
        out += (out.isEmpty() ? QString() : QStringLiteral("_")) + v;
    }
    return out;
}

void ToolsBulk::search(const QImage& frame)
{
    // The output parameters go in as empty strings for the procedure to fill; only ImgOut is read
    // back.
    const QString none(QLatin1String(""));
    QVariantMap p{{QStringLiteral("ImgIn"), QVariant::fromValue<HObject>(RunHal::toHimage(frame))},
                  {QStringLiteral("ImgOut"), none},
                  {QStringLiteral("RoiX"), run.roiX},
                  {QStringLiteral("RoiY"), run.roiY},
                  {QStringLiteral("Bulk"), run.bulk},
                  {QStringLiteral("Max"), run.max},
                  {QStringLiteral("Args"), run.args},
                  {QStringLiteral("MidX"), none},
                  {QStringLiteral("MidY"), none},
                  {QStringLiteral("Rotation"), none}};
    const bool ran = RunHal::callProc(QStringLiteral("find_bulk"), p);
    qCDebug(lcTools).noquote() << QStringLiteral("find_bulk (%1, Args \"%2\"): %3").arg(run.bulk, run.args).arg(ran);
    // A failed call leaves no picture of its own: the preview keeps the live frame.
    if (ran)
        ToolsVision::publish(QStringLiteral("UcamPreview"), p.value(QStringLiteral("ImgOut")));
}
