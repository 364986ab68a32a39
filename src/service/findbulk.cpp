/*
 * Answers bulk-part requests from per-feeder queues and refills an empty queue with one camera
 * search. A rising findBulkBusy empties bulkOut and starts the run. First, chk (prepare) either
 * hands out a queued part or checks the feeder name, its BulkBank row and the travel limits; in
 * every one of these cases the run ends without a move. Otherwise loc moves the top camera through
 * the safety service, get grabs a frame, and evaluate runs find_bulk, queues every part found and
 * hands out the first. Leaving find closes the video and sets findBulkBusy false on every path.
 */
#include "findbulk.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "locatetarget.h"
#include "runhal.h"
#include "securitysrv.h"
#include "stackname.h"
#include "videosrv.h"
#include "logcategories.h"

#include <QDebug>

namespace {
// The one SpecialEvent whose properties carry every request, answer and clear here.
SpecialEvent* special()
{
    return SpecialEvent::SpecialEventSolo;
}

// Only logs; bulkOut keeps the empty map set when the run began, so the request is answered empty.
void noPart(const QString& why)
{
    qCWarning(lcService).noquote() << QStringLiteral("SpFindBulk: %1: no part handed out").arg(why);
}
}

// Static, so the queues outlive each run; queueOf only yields 1..99, so index 0 is never filled.
QList<QVariantMap> SpFindBulk::bulkMap[SpFindBulk::Queues];

SpFindBulk::SpFindBulk(QState* parent)
    : SpecialService(parent, QStringLiteral("SpFindBulk")),
      find(new Action(steps, QString())),
      chk(new Action(find, QString())),
      loc(new SecuritySync(find)),
      get(new VideoFrame(find))
{
    auto* done = new End(find);
    *find << *chk ^ *loc ^ *get ^ *done;
    // On abort (answered from a queue, or nothing that can be searched) chk jumps straight to
    // done, so nothing moves.
    chk->next(done, chk, &Action::abort);
    serve(find);

    // Only the rising edge starts a run; emptying bulkOut first keeps an earlier part from
    // answering a request that finds nothing.
    connect(special(), &SpecialEvent::findBulkBusyChanged, this, [this](bool busy) {
        if (!busy)
            return;
        special()->bulkOutSet(QVariantMap());
        startRun();
    });
    connect(special(), &SpecialEvent::bulkClearChanged, this, [](const QString& text) {
        // "Bulk07" gives 7 and empties only queue 7; any text without a valid number gives -1 and
        // empties all of them.
        const int queue = clearedQueue(text);
        for (int i = 0; i < Queues; ++i)
            if (queue < 0 || i == queue)
                bulkMap[i].clear();
        special()->bulkOutSet(QVariantMap());
    });
    // A flag set while nothing could run (before the machine started) is cleared; a kept start is not.
    wait->enterWith([this]() {
        if (!startPending())
            special()->findBulkBusySet(false);
    });
    connect(special(), &SpecialEvent::bulkNameChanged, this, [](const QString& name) {
        const int queue = queueOf(name);
        // A name that is no bulk feeder's lists nothing.
        special()->bulkListSet(queue < 0 ? QList<QVariantMap>() : bulkMap[queue]);
    });

    chk->bind([this]() {
        if (prepare())
            emit chk->end();
        else
            emit chk->abort();
    });
    loc->startWith([this]() {
        // Opened as the move starts; find's exitWith closes it however the run ends.
        video.open(OpenDelay, Preview);
        loc->in.msg = {{QStringLiteral("srv"), QStringLiteral("Locate")}, {QStringLiteral("head"), QStringLiteral("Ucam")},
                       {QStringLiteral("table"), QStringLiteral("BulkBank")}, {QStringLiteral("name"), special()->bulkNameGet()},
                       {QStringLiteral("valve"), QStringLiteral("0")}};
        // The protection would turn head 1's aligned part back and home it in the middle of a cycle.
        if (AssembleEvent::AssembleEventSolo->busyGet())
            loc->in.msg.insert(QStringLiteral("cancel"), true);
    });
    previewFrame(get);
    get->summary([this]() { evaluate(); });
    find->exitWith([this]() {
        video.close();
        special()->findBulkBusySet(false);
    });
}

int SpFindBulk::queueOf(const QString& name)
{
    const Stack::Name n = Stack::parse(name);
    // Only Bulk names numbered 1..99 get a queue; number 0 or 100 gives -1.
    return n.ok() && n.kind == Stack::Kind::Bulk && n.number > 0 && n.number < Queues ? n.number : -1;
}

int SpFindBulk::clearedQueue(const QString& text)
{
    // Reads the number after the first "Bulk": "Bulk07" gives 7, while "Bulk" alone fails toInt
    // and "Bulk100" exceeds 99, so both give -1.
    const int at = text.indexOf(QLatin1String("Bulk"));
    if (at < 0)
        return -1;
    bool ok = false;
    const int n = text.mid(at + 4).toInt(&ok);
    return ok && n >= 1 && n <= 99 ? n : -1;
}

QString SpFindBulk::argText(const QVariant& v1, const QVariant& v2, const QVariant& v3)
{
    QString text;
    // Stops at the first value that is no number, so a missing V1 gives empty text and a missing
    // V2 drops V3 even when V3 is set.
    for (const QVariant& v : {v1, v2, v3}) {
        const auto n = DbValue::toNumber(v);
        if (!n)
            break;
        text += (text.isEmpty() ? QString() : QStringLiteral("_")) + DbValue::number(*n);
    }
    return text;
}

QList<QVariantMap> SpFindBulk::partsOf(const QVariantMap& outputs, double mmPerPx)
{
    const QVariant mx = outputs.value(QStringLiteral("MidX")), my = outputs.value(QStringLiteral("MidY")),
                   rot = outputs.value(QStringLiteral("Rotation"));
    const int tuple = qMetaTypeId<HTuple>();
    // The outputs go in as empty strings, so a procedure that did not fill all three with tuples
    // yields no parts.
    if (mx.userType() != tuple || my.userType() != tuple || rot.userType() != tuple)
        return {};
    const HTuple x = mx.value<HTuple>(), y = my.value<HTuple>(), r = rot.value<HTuple>();
    if (x.length() != r.length() || y.length() != r.length())
        return {};
    QList<QVariantMap> parts;
    try {
        // Pixels become mm by mmPerPx, while Rotation is taken as given. An element toReal cannot
        // read throws, and then the whole run counts as nothing found rather than a partial list.
        for (std::size_t i = 0; i < r.length(); ++i)
            parts << QVariantMap{{QStringLiteral("MidX"), x.toReal(i) * mmPerPx},
                                 {QStringLiteral("MidY"), y.toReal(i) * mmPerPx},
                                 {QStringLiteral("Rotation"), r.toReal(i)}};
    } catch (const std::exception& e) {
        qCWarning(lcService).noquote() << "SpFindBulk: find_bulk answered no numbers:" << e.what();
        return {};
    }
    return parts;
}

// Answers from the queue, or checks everything a search needs before anything moves.
bool SpFindBulk::prepare()
{
    const QString name = special()->bulkNameGet();
    // Kept for evaluate and handOut, which both work on this queue.
    chl = queueOf(name);
    if (chl < 0) {
        noPart(QStringLiteral("\"%1\" is no bulk feeder").arg(name));
        return false;
    }
    // A queued part answers without moving; returning false ends the run through done.
    if (!bulkMap[chl].isEmpty()) {
        handOut();
        return false;
    }
    bool ok = false;
    const QVariantList rows = SettingDB::query(QStringLiteral("SELECT * FROM [BulkBank] WHERE [Name] = ?"), {name}, &ok);
    if (!ok || rows.isEmpty()) {
        noPart(QStringLiteral("no BulkBank row \"%1\"").arg(name));
        return false;
    }
    // Kept because evaluate reads the window, template, count and thresholds from this row.
    row = rows.first().toMap();
    LocateIn in;
    in.table = QStringLiteral("BulkBank");
    in.name = name;
    const LocateTarget target = LocateCaches::target(in);
    // A point the move would hold at a travel limit on either axis is refused like a missing row.
    if (!target.ok() || target.heldX || target.heldY) {
        noPart(target.ok() ? QStringLiteral("%1 lies beyond the travel limits").arg(name) : target.fault);
        return false;
    }
    return true;
}

void SpFindBulk::evaluate()
{
    // Unreadable window columns fall back to 0 and an unreadable Max to -1; the output keys start
    // as empty strings for the procedure to replace.
    QVariantMap params{{QStringLiteral("ImgIn"), QVariant::fromValue<HObject>(RunHal::toHimage(get->out.img))},
                       {QStringLiteral("RoiX"), DbValue::toNumber(row.value(QStringLiteral("RoiX"))).value_or(0)},
                       {QStringLiteral("RoiY"), DbValue::toNumber(row.value(QStringLiteral("RoiY"))).value_or(0)},
                       {QStringLiteral("Bulk"), row.value(QStringLiteral("Bulk")).toString()},
                       {QStringLiteral("Max"), DbValue::toInteger(row.value(QStringLiteral("Max"))).value_or(-1)},
                       {QStringLiteral("Args"), argText(row.value(QStringLiteral("V1")), row.value(QStringLiteral("V2")),
                                                        row.value(QStringLiteral("V3")))},
                       {QStringLiteral("ImgOut"), QString()},
                       {QStringLiteral("MidX"), QString()},
                       {QStringLiteral("MidY"), QString()},
                       {QStringLiteral("Rotation"), QString()}};
    if (RunHal::callProc(QStringLiteral("find_bulk"), params)) {
        // The scale is divided by 100: for example, a ucamScale of 2.5 gives 0.025 mm per pixel.
        const QList<QVariantMap> parts = partsOf(params, DatabaseEvent::dbEventSolo->ucamScaleGet() / 100);
        // prepare lets a search run only while this queue is empty, so the queue now starts with
        // this search's parts.
        bulkMap[chl] += parts;
        qCDebug(lcService).noquote() << QStringLiteral("SpFindBulk: %1 parts found on %2").arg(parts.size()).arg(special()->bulkNameGet());
        showPreview(params.value(QStringLiteral("ImgOut")));
    } else {
        noPart(QStringLiteral("find_bulk failed"));
    }
    // With nothing found, bulkOut stays empty as set at the run's start.
    if (!bulkMap[chl].isEmpty())
        handOut();
}

void SpFindBulk::handOut()
{
    // Parts leave in the order find_bulk listed them, each handed out once; both callers check
    // first that the queue is not empty.
    special()->bulkOutSet(bulkMap[chl].takeFirst());
}
