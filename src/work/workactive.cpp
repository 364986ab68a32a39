#include "workactive.h"

#include "assemble.h"
#include "boardoutline.h"
#include "component.h"
#include "database.h"
#include "eventobjects.h"
#include "gates.h"
#include "place.h"
#include "runpy.h"
#include "securitysrv.h"
#include "worksupport.h"

#include "logcategories.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QHash>
#include <QPointF>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace WorkSupport;

namespace {
WorkEvent* work() { return WorkEvent::workEventSolo; }
AssembleEvent* assembly() { return AssembleEvent::AssembleEventSolo; }
SpecialEvent* special() { return SpecialEvent::SpecialEventSolo; }
void lamp(const QString& colour) { SecurityEvent::SecurityEventSolo->lampSet(colour); }

const QString Identity = QStringLiteral("[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]");

SecuritySync* request(QState* parent, const QString& srv)
{
    auto* sync = new SecuritySync(parent);
    sync->in.msg = {{QStringLiteral("srv"), srv}};
    return sync;
}

// The controls that turn the direction of the text after them (marks, embeddings, overrides, isolates).
bool turnsDirection(QChar c)
{
    const ushort u = c.unicode();
    return u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) ||
           (u >= 0x2066 && u <= 0x2069);
}

// The designators the strategy leaves out, one to a line and each as written: a line break, another
// control character or a control of the text's direction inside one is shown as an escape, so that
// one component never reads as two nor turns the names after it.
QString leftOut(const QStringList& designators)
{
    QStringList lines;
    for (const QString& designator : designators) {
        QString line;
        for (const QChar c : designator) {
            if (c == QLatin1Char('\n'))
                line += QStringLiteral("\\n");
            else if (c == QLatin1Char('\r'))
                line += QStringLiteral("\\r");
            else if (c == QLatin1Char('\t'))
                line += QStringLiteral("\\t");
            else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                     c.category() == QChar::Separator_Paragraph || turnsDirection(c))
                line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                line += c;
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

bool isNumber(const QVariant& v)
{
    bool ok = false;
    v.toDouble(&ok);
    return ok && v.type() != QVariant::Bool && v.type() != QVariant::String;
}

// Why the panel `panel` was not anchored, as the operator reads it under "锚定拼板失败!": its marks not
// found where sought (`refusal` empty; "reason" "missed" with "mark" and "markPanel" where the search
// said which mark it missed), two places alike where a mark was sought ("reason" "alike", "places" the
// two, platform mm as the marks are taught), or the strategy's refusal of the marks found (a map with
// "reason": "moved", "apart", "astray", "misfit" or another; anything else it answered is the
// strategy's fault).
QString anchoringFault(int panel, const QVariantMap& refusal)
{
    const QVariantList kind = WorkFileDB::query(QStringLiteral("SELECT Value FROM PCB WHERE Name = 'FiducialType'"));
    const QString subject = kind.value(0).toMap().value(QStringLiteral("Value")).toString() == QLatin1String("Pcb")
                                ? QCoreApplication::translate("Anchoring", "电路板")
                                : QCoreApplication::translate("Anchoring", "拼板 %1").arg(panel);
    if (refusal.isEmpty())
        return QCoreApplication::translate("Anchoring", "%1: 基准点不在应在的位置 (电路板是否放偏或移动? 基准点是否被遮挡?)")
            .arg(subject);
    const QString reason = refusal.value(QStringLiteral("reason")).toString();
    const auto mm = [&refusal](const char* key) { return QString::number(refusal.value(QLatin1String(key)).toDouble(), 'f', 3); };
    // A look at a panel of one mark takes along a mark of another panel: it is named with its panel.
    const auto markOf = [panel](int markPanel, int mark) {
        return markPanel == 0 || markPanel == panel
                   ? QString::number(mark)
                   : QCoreApplication::translate("Anchoring", "%1 (拼板 %2)").arg(mark).arg(markPanel);
    };
    if (reason == QLatin1String("missed"))
        return QCoreApplication::translate("Anchoring",
                                           "%1: 基准点 %2 不在应在的位置 (电路板是否放偏或移动? 基准点是否被遮挡?)")
            .arg(subject, markOf(refusal.value(QStringLiteral("markPanel")).toInt(),
                                 refusal.value(QStringLiteral("mark")).toInt()));
    if (reason == QLatin1String("moved"))
        return QCoreApplication::translate(
                   "Anchoring", "%1: 基准点 %2 自找到后移动了 %3 mm, 超过 %4 mm: 电路板已移动. 若要继续, 请用 \"定位\" 从下一个元件重新开始")
            .arg(subject)
            .arg(markOf(refusal.value(QStringLiteral("markPanel")).toInt(), refusal.value(QStringLiteral("mark")).toInt()))
            .arg(mm("distance"), mm("limit"));
    if (reason == QLatin1String("astray"))
        return QCoreApplication::translate("Anchoring", "%1: 基准点 %2 偏离其他基准点显示的移动 %3 mm, 超过 %4 mm (基准点是否认错?)")
            .arg(subject)
            .arg(markOf(refusal.value(QStringLiteral("markPanel")).toInt(), refusal.value(QStringLiteral("mark")).toInt()))
            .arg(mm("distance"), mm("limit"));
    if (reason == QLatin1String("apart")) {
        const QVariantList marks = refusal.value(QStringLiteral("marks")).toList();
        const auto mark = [&marks, &markOf](int i) {
            const QVariantList m = marks.value(i).toList();
            return markOf(m.value(0).toInt(), m.value(1).toInt());
        };
        return QCoreApplication::translate("Anchoring",
                                           "%1: 基准点 %2 与基准点 %3 的间距与找到时相差 %4 mm, 超过 %5 mm (基准点是否认错?)")
            .arg(subject, mark(0), mark(1), mm("distance"), mm("limit"));
    }
    if (reason == QLatin1String("alike")) {
        const QVariantList places = refusal.value(QStringLiteral("places")).toList();
        const auto place = [&places](int i) {
            const QPointF p = places.value(i).toPointF();
            return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 2).arg(p.y(), 0, 'f', 2);
        };
        return QCoreApplication::translate("Anchoring",
                                           "%1: 在基准点应在的位置附近找到两处相似的标记 %2 与 %3, "
                                           "无法判断哪处是基准点 (附近是否有与基准点相似的焊盘?)")
            .arg(subject, place(0), place(1));
    }
    if (reason == QLatin1String("unanchored"))
        return QCoreApplication::translate("Anchoring", "%1: 找到的基准点未能锚定拼板 (运行策略出错)").arg(subject);
    if (reason == QLatin1String("misfit")) {
        QStringList panels;
        for (const QVariant& p : refusal.value(QStringLiteral("panels")).toList())
            panels << QString::number(p.toInt());
        return QCoreApplication::translate("Anchoring", "%1: 基准点与拼板 %2 的基准点不符 (基准点是否认错或示教有误?)")
            .arg(subject, panels.join(QStringLiteral(", ")));
    }
    return QCoreApplication::translate("Anchoring", "%1: 运行策略无法核对找到的基准点").arg(subject);
}

bool toPoints(const QVariant& v, QVariantList* points)
{
    if (v.type() != QVariant::List)
        return false;
    for (const QVariant& p : v.toList()) {
        const QVariantList xy = p.toList();
        if (p.type() != QVariant::List || xy.size() != 2 || !isNumber(xy.at(0)) || !isNumber(xy.at(1)))
            return false;
        if (points)
            points->append(QPointF(xy.at(0).toDouble(), xy.at(1).toDouble()));
    }
    return true;
}

// Each row of a "placing" pause as the operator finds it: its designator, and its panel on a job of several.
QString placingNames(const QVariantMap& reply)
{
    QStringList names;
    for (const QVariant& v : reply.value(QStringLiteral("items")).toList()) {
        const QVariantMap item = v.toMap();
        names << WorkEvent::componentLabel(item.value(QStringLiteral("designator")).toString(),
                                           item.value(QStringLiteral("panel")).toInt(),
                                           item.value(QStringLiteral("panels")).toInt());
    }
    return names.join(QStringLiteral(", "));
}

QString headText(int head) { return head == 1 ? QStringLiteral("Head1") : QStringLiteral("Head2"); }

QString s1Of(const QSqlRecord& r)
{
    return QStringList{r.value(QStringLiteral("Designator")).toString(), r.value(QStringLiteral("Footprint")).toString(),
                       r.value(QStringLiteral("Materiel")).toString()}
        .join(QLatin1Char('|'));
}
}

WorkActive::WorkActive(QState* parent)
    : Action(parent, QString()),
      init(new Action(this, QString())),
      reset(request(init, QStringLiteral("InitHead"))),
      scanNozzleType(request(init, QStringLiteral("ScanNozzle"))),
      mainLoop(new Action(this, QString())),
      next(new Action(mainLoop, QString())),
      waitAssemble(new Action(mainLoop, QString())),
      waitOriginFix(new Action(mainLoop, QString())),
      waitAffine(new Action(mainLoop, QString())),
      waitRplNzl(new Action(mainLoop, QString())),
      retry(new QTimer(this))
{
    *this << *init ^ *mainLoop ^ *new End(this);
    *init << *reset ^ *scanNozzleType ^ *new End(init);
    *mainLoop << *next ^ *waitAssemble ^ *waitOriginFix ^ *waitAffine ^ *waitRplNzl ^ *next;

    retry->setSingleShot(true);
    retry->setInterval(RetryMs);
    connect(retry, &QTimer::timeout, this, [this]() {
        if (next->active())
            decide();
    });
    next->exitWith([this]() { retry->stop(); });
    exitWith([this]() { deferred = nullptr; });

    startWith([this]() { prepare(); });
    scanNozzleType->summary([]() {
        const DatabaseEvent* db = DatabaseEvent::dbEventSolo;
        if (db->nozzleHead1Get() == QLatin1String("Error") || db->nozzleHead2Get() == QLatin1String("Error"))
            dialog({{QStringLiteral("dialog"), QStringLiteral("scan")}});
    });
    next->startWith([this]() { decide(); });
    connect(work(), &WorkEvent::pauseChanged, this, [this](bool paused) {
        if (!paused)
            emit next->end();
    });

    // The waits pass at once while their service is idle, and when it has become idle.
    waitAssemble->startWith([this]() { waitFor(waitAssemble, assembly()->busyGet()); });
    waitOriginFix->startWith([this]() { waitFor(waitOriginFix, special()->originFixBusyGet()); });
    waitAffine->startWith([this]() { waitFor(waitAffine, special()->affineBusyGet()); });
    waitRplNzl->startWith([this]() { waitFor(waitRplNzl, special()->rplNzlBusyGet()); });
    connect(assembly(), &AssembleEvent::busyChanged, this, [this](bool busy) {
        if (!busy && !assembly()->busyGet())
            emit waitAssemble->end();
    });
    connect(assembly(), &AssembleEvent::result1Changed, this, [this](const QVariantMap& r) {
        if (waitAssemble->active())
            logResult(1, r);
    });
    connect(assembly(), &AssembleEvent::result2Changed, this, [this](const QVariantMap& r) {
        if (waitAssemble->active())
            logResult(2, r);
    });
    connect(special(), &SpecialEvent::originFixBusyChanged, this, [this](bool busy) {
        if (busy || !waitOriginFix->active())
            return;
        if (!special()->originFixOKGet())
            return fail(tr("原点校正失败!"), QStringLiteral("OriginFixFail"));
        strategy(QStringLiteral("origin-fix-done"));
        emit waitOriginFix->end();
    });
    connect(special(), &SpecialEvent::affineBusyChanged, this, [this](bool busy) {
        if (busy || !waitAffine->active())
            return;
        const QVariantMap out = special()->affineOutGet();
        const int panel = work()->currentPanelNumGet();
        // The board may have been touched while the machine stood: what the search found is not taken,
        // found or not, and the next decision (told of the stand) asks again.
        if (CheckPoint::stands() != sought.stands) {
            qCWarning(lcWork).noquote()
                << QStringLiteral("work: the marks sought for panel %1 not taken: the machine stood during the search").arg(panel);
            return emit waitAffine->end();
        }
        const auto failed = [this, panel](const QVariantMap& refusal) {
            fail(tr("锚定拼板失败!") + QLatin1Char('\n') + anchoringFault(panel, refusal), QStringLiteral("MarkFail"));
        };
        if (!out.value(QStringLiteral("ok")).toBool()) {
            const QVariantList alike = out.value(QStringLiteral("alike")).toList();
            if (alike.size() == 2) {
                qCWarning(lcWork).noquote() << QStringLiteral("work: panel %1 not anchored: point %2 of its "
                                                              "search matched alike at two places where %3")
                                                   .arg(panel)
                                                   .arg(out.value(QStringLiteral("mark")).toInt())
                                                   .arg(soughtWhere);
                return failed(
                    {{QStringLiteral("reason"), QStringLiteral("alike")}, {QStringLiteral("places"), alike}});
            }
            qCWarning(lcWork).noquote()
                << QStringLiteral("work: panel %1 not anchored: its marks were not all found where %2").arg(panel).arg(soughtWhere);
            return failed(missedMark(out));
        }
        // The marks as found: the strategy sets them against the rest of the board, and seeks the next
        // panels' marks where they put it. Marks it cannot record anchor nothing. Where it anchors a
        // panel by the marks it found before (a survey of the board), it answers that transformation.
        // The search's is taken on the empty text alone: a list read as text is empty too.
        // With how well each matched where the search tells it: a mark matched less is found less sharply.
        QVariantList found{out.value(QStringLiteral("pts"))};
        if (out.contains(QStringLiteral("scores")))
            found << out.value(QStringLiteral("scores"));
        const QVariant verdict = strategy(QStringLiteral("affine-panel-ok"), found);
        const bool searchTaken = verdict.type() == QVariant::String && verdict.toString().isEmpty();
        const bool anchoredBefore = verdict.type() == QVariant::Map;
        const QVariantMap anchoring = anchoredBefore ? verdict.toMap() : out;
        const QVariant affine = anchoring.value(QStringLiteral("affine"));
        const QVariant angle = anchoring.value(QStringLiteral("affineAngle"));
        if (!(searchTaken || (anchoredBefore && affine.type() == QVariant::String && isNumber(angle) &&
                              std::isfinite(angle.toDouble())))) {
            // A refusal names the panel and why (see anchoringFault); any other answer is the strategy's fault.
            const bool refused = anchoredBefore && anchoring.contains(QStringLiteral("reason"));
            if (refused)
                qCWarning(lcWork).noquote() << QStringLiteral("work: panel %1 not anchored:").arg(panel)
                                            << anchoring.value(QStringLiteral("refused")).toString();
            else
                qCWarning(lcWork).noquote() << QStringLiteral("work: panel %1 not anchored:").arg(panel) << verdict;
            return failed(refused ? anchoring : QVariantMap{{QStringLiteral("reason"), QStringLiteral("strategy")}});
        }
        assembly()->affineSet(affine.toString());
        assembly()->affineAngleSet(angle.toDouble());
        assembly()->anchorStandSet(sought.stands);
        taken = sought;
        emit waitAffine->end();
    });
    connect(special(), &SpecialEvent::rplNzlBusyChanged, this, [this](bool busy) {
        if (busy || !waitRplNzl->active())
            return;
        if (!special()->rplNzlOKGet())
            return fail(tr("更换吸嘴失败!"), QStringLiteral("ReplaceFail"));
        strategy(QStringLiteral("replace-nozzle-done"));
        emit waitRplNzl->end();
    });

    // Which row of which job each head's post-placement check is about: the head's row when a check
    // of this run starts; a check started outside a run is about no row.
    connect(special(), &SpecialEvent::safe1CompChanged, this,
            [this](const QSqlRecord& r) { checkStarted(1, r); });
    connect(special(), &SpecialEvent::safe2CompChanged, this,
            [this](const QSqlRecord& r) { checkStarted(2, r); });
    connect(special(), &SpecialEvent::safe1OutChanged, this, [this](const QVariantMap& out) { onSafeOut(1, out); });
    connect(special(), &SpecialEvent::safe2OutChanged, this, [this](const QVariantMap& out) { onSafeOut(2, out); });
    connect(special(), &SpecialEvent::safe1BusyChanged, this, [this]() { checksIdle(); });
    connect(special(), &SpecialEvent::safe2BusyChanged, this, [this]() { checksIdle(); });
    connect(assembly(), &AssembleEvent::placingChanged, this, [this](int head) { onPlacing(head); });
}

void WorkActive::waitFor(Action* wait, bool busy)
{
    if (!busy)
        emit wait->end();
}

namespace {
bool checksBusy() { return special()->safe1BusyGet() || special()->safe2BusyGet(); }
}

// A check under way may still find a part on a nozzle: the run is not over, nor failed, before it ends.
void WorkActive::afterChecks(std::function<void()> f)
{
    if (!checksBusy())
        return f();
    deferred = std::move(f);
}

void WorkActive::checksIdle()
{
    if (checksBusy() || !deferred)
        return;
    const std::function<void()> f = std::move(deferred);
    deferred = nullptr;
    if (active())
        f();
}

// Every check that may refuse the Run comes before "sync", which opens the pass: a refused Run
// leaves the job as it was.
void WorkActive::prepare()
{
    refused = 0;
    toldStands = CheckPoint::stands();
    taken = Look();
    // The checks and the run read the job as its file holds it now: the component list again (the
    // rows and their positions; a row's record when it is placed), and a pass that a saved edit of
    // that list has outdated ended (the rows to place are those of a new pass). The page's table is
    // not read for it: the page reads it when it shows it.
    readComponents();
    if (!WorkFileDB::execScriptFile(QStringLiteral("UpdateComplistData.sql")))
        qCWarning(lcWork).noquote() << QStringLiteral("work: the pass of %1 not compared with its component list")
                                           .arg(work()->currentFileGet());
    if (!boardAsGenerated() || !allPlaceable() || !marksReadable())
        return;
    assembly()->pcbThinknessSet(work()->pcbThinknessGet());
    assembly()->affineSet(Identity);
    assembly()->affineAngleSet(0);
    assembly()->anchorStandSet(Place::NoMarks);
    const QVariant answer = strategy(QStringLiteral("sync"), {work()->currentFileGet()});
    rereadCompletion(); // the page's table shows the pass as "sync" left it
    if (answer.toString() != QLatin1String("ok")) {
        info(tr("以下元件无法匹配到合适的吸嘴类型将被跳过:"));
        info(answer.type() == QVariant::List ? leftOut(answer.toStringList()) : answer.toString());
    }
}

// Components keep the positions their generation computed: a board or panel table changed since
// would have the parts set down where the board no longer is. What the job knows of its board
// bounds where parts may go (none known, as in a job generated before its board was recorded:
// nothing bounded). A job whose board cannot be read is not run: unchecked, it would be run as one
// that bounds nothing.
bool WorkActive::boardAsGenerated()
{
    const QString name = work()->currentFileGet();
    const QVariant changed = RunPy::callFunc(QStringLiteral("database.board_changed"), {name});
    if (changed.toString() == QLatin1String("changed")) {
        fail(tr("拼板或基板原点在生成坐标后已更改, 请重新生成坐标!"), QStringLiteral("BoardChanged"));
        return false;
    }
    // A panel taken back in without components would get none of its parts, the run ending as done.
    if (changed.type() == QVariant::List && !changed.toList().isEmpty()) {
        QStringList panels;
        for (const QVariant& panel : changed.toList())
            panels << tr("拼板 %1").arg(panel.toString());
        qCWarning(lcWork).noquote() << QStringLiteral(
                                           "work: Run refused: panels of %1 without components: %2")
                                           .arg(name, panels.join(", "));
        fail(tr("以下拼板没有元件: 若要贴装这些拼板, 请重新生成坐标; 否则请跳过这些拼板:\n%1")
                 .arg(panels.join(", ")),
             QStringLiteral("BoardChanged"));
        return false;
    }
    if (changed.toString() != QLatin1String("ok"))
        return boardUnread(QStringLiteral("the generation of %1 not compared:").arg(name), changed);
    const QVariant outline = RunPy::callFunc(QStringLiteral("database.board_outline"), {name});
    if (outline.type() != QVariant::List)
        return boardUnread(QStringLiteral("the board of %1 not bounded:").arg(name), outline);
    assembly()->boardOutline = std::make_shared<const BoardOutline>(outline.toList());
    return true;
}

bool WorkActive::boardUnread(const QString& what, const QVariant& answer)
{
    qCWarning(lcWork).noquote() << QStringLiteral("work: Run refused: %1").arg(what) << answer;
    fail(tr("无法核对任务文件中的电路板, 请检查任务文件!\n%1").arg(answer.toString()).trimmed(),
         QStringLiteral("BoardUnread"));
    return false;
}

namespace {
// Whether a head that may place parts reaches board position `p`; with no head enabled the run
// stops on the missing nozzle instead, so either head counts.
bool reachable(QPointF p)
{
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo;
    const bool any = db->head1EnableGet() || db->head2EnableGet();
    for (int chl : {1, 2}) {
        const bool enabled = chl == 1 ? db->head1EnableGet() : db->head2EnableGet();
        if ((enabled || !any) && !Assemble::beyondTravel(chl, p))
            return true;
    }
    return false;
}
}

namespace {
// The components a refused Run names for one reason: the first few, and how many more.
struct Named
{
    QString heading;
    QStringList names;
    int count = 0;

    void add(const QString& name)
    {
        if (++count <= WorkActive::NamedRefusals)
            names << name;
    }
    QString text() const
    {
        QString list = names.join(QStringLiteral(", "));
        if (count > names.size())
            list = WorkActive::tr("%1, 另有 %2 个").arg(list, QString::number(count - names.size()));
        return heading + QLatin1Char('\n') + list;
    }
};
}

// The taught corners of the board alone (one region: between them along the bottom edge, on the
// board's side), where a component beside every region of the job may still lie on the board;
// nothing bounded when they were never taught or cannot be read.
namespace {
BoardOutline taughtCorners(const QString& name)
{
    const QVariant corners = RunPy::callFunc(QStringLiteral("database.board_outline"), {name, true});
    return corners.type() == QVariant::List ? BoardOutline(corners.toList()) : BoardOutline();
}

// Whether the job bounds its board by more than the points seen on it (taught corners, a generated
// list); one that cannot be read bounds it, so that its rows off the outline are refused as off it.
bool boundedBeyondSeen(const QString& name)
{
    const QVariant bounded = RunPy::callFunc(QStringLiteral("database.board_bounded"), {name});
    return bounded.type() != QVariant::Bool || bounded.toBool();
}
}

// Every component still to place is checked before anything moves: one off the board, beyond the
// travel or without a position would be found only at its own place, after the parts before it
// were placed. The position is the one before the anchoring, which moves the board and its
// components alike (the anchored target is checked again at the place itself). A row the check
// cannot find in the list is not waved through: the list on screen is not the job the strategy
// runs. A row that nothing bounds (a job made by hand whose corners were never taught, the row not
// seen on the live picture) is not run: a typed position over the feeders would pass; the operator
// is told both ways out. A component off the taught corners is named by the side it lies off (below
// the bottom edge, beyond the left-bottom or the right-bottom corner), one beyond the travel as
// such, each with what to check. A component beside every region of the job but between the taught
// corners may be a part added beside the design: the operator is told how to confirm its place
// (typed positions are not taken on trust, places seen on the board are).
bool WorkActive::allPlaceable()
{
    const QString name = work()->currentFileGet();
    const QVariant rows = strategy(QStringLiteral("rows-to-place"), {name});
    if (rows.type() != QVariant::List)
        return boardUnread(QStringLiteral("the components of %1 not read:").arg(name), rows);
    const QVariantList toPlace = rows.toList();
    const std::shared_ptr<const BoardOutline> board = assembly()->boardOutline;
    const bool known = board && board->bounded();
    const QVector<QPointF> at = positions(toPlace);
    Named missing{tr("以下元件在元件列表中找不到, 无法运行:")};
    Named unread{tr("以下元件的贴装坐标或角度不是有效数字, 无法运行:")};
    Named travel{tr("以下元件超出行程, 无法运行: 请检查其坐标, 以及\"基板设置\"中基板和拼板的位置:")};
    // Where a component lies off the taught corners: below the bottom edge, beyond either corner.
    Named below{tr("以下元件在基板下边缘之下, 无法运行: 请检查其坐标; 若基板下边缘有误, "
                   "请在\"基板设置\"中重新示教基板左下角和右下角:")};
    Named leftOf{tr("以下元件超出基板左下角, 无法运行: 请检查其坐标; 若基板左下角有误, 请在\"基板设置\"中重新示教:")};
    Named rightOf{tr("以下元件超出基板右下角, 无法运行: 请检查其坐标; 若基板右下角有误, 请在\"基板设置\"中重新示教:")};
    Named off{tr("以下元件不在电路板上, 无法运行:")};
    Named beside{tr("其中以下元件在设计范围之外: 若位置无误, 请在\"坐标列表\"的实时画面上移动确认, 或用\"校正\"确认:")};
    Named untaught{tr("以下元件的位置无从核对 (基板左下角和右下角未示教, 也未在实时画面上确认), 无法运行: "
                      "请在\"基板设置\"中示教基板左下角和右下角, 或在\"坐标列表\"的实时画面上移动确认:")};
    std::optional<bool> bounded;         // read for the first component off every region
    std::optional<BoardOutline> corners; // read for the first component off a bounded board
    for (int i = 0; i < at.size(); ++i) {
        const QPointF p = at.at(i);
        int row = -1;
        if (!isRow(toPlace.at(i), &row))
            missing.add(tr("第%1行").arg(isInt(toPlace.at(i), &row) ? QString::number(row + 1)
                                                                    : toPlace.at(i).toString()));
        else if (std::isnan(p.x()) || std::isnan(p.y()))
            unread.add(Component::label(component(row)));
        else if (!known || !board->holds(p) || !reachable(p)) {
            const QString label = Component::label(component(row));
            if (!reachable(p)) {
                travel.add(label);
                continue;
            }
            if (!bounded)
                bounded = known && boundedBeyondSeen(name);
            if (!*bounded) {
                untaught.add(label);
                continue;
            }
            if (!corners)
                corners = taughtCorners(name);
            const BoardOutline::Beyond side = corners->beyond(p);
            Named* where = side.strip == 1 ? &below : side.strip == 0 ? (side.low ? &leftOf : &rightOf) : &off;
            where->add(label);
            if (where == &off && corners->bounded() && corners->holds(p))
                beside.add(label);
        }
    }
    QStringList told;
    for (const Named* n : {&missing, &unread, &untaught, &travel, &below, &leftOf, &rightOf, &off, &beside})
        if (n->count > 0)
            told << n->text();
    if (told.isEmpty())
        return true;
    const int offBoard = travel.count + below.count + leftOf.count + rightOf.count + off.count;
    qCWarning(lcWork).noquote()
        << QStringLiteral("work: Run refused: %1 components of %2: %3 not in the list, %4 with no number for "
                          "where they go, %5 off the board or beyond the travel (%6 beyond the travel, %7 "
                          "below the bottom edge, %8 beyond a corner), %9 bounded by nothing")
               .arg(missing.count + unread.count + offBoard + untaught.count)
               .arg(name)
               .arg(missing.count)
               .arg(unread.count)
               .arg(offBoard)
               .arg(travel.count)
               .arg(below.count)
               .arg(leftOf.count + rightOf.count)
               .arg(untaught.count);
    fail(told.join(QLatin1Char('\n')), missing.count + unread.count > 0 ? QStringLiteral("BadPosition")
                                       : untaught.count > 0             ? QStringLiteral("BoardUntaught")
                                                                        : QStringLiteral("OffBoard"));
    return false;
}

// A mark never taught would send the camera to the platform's origin, and the search's failure there
// to the wrong cause: every mark the run will seek is read before anything moves, and one taught at no
// number, or left at (0, 0) where a new mark is written (never taught, as the board page reads it),
// refuses the Run by its place in its panel's list, a mark never taught with where to teach it.
bool WorkActive::marksReadable()
{
    const QString name = work()->currentFileGet();
    const QVariant marks = strategy(QStringLiteral("unread-marks"), {name});
    if (marks.type() != QVariant::List)
        return boardUnread(QStringLiteral("the marks of %1 not read:").arg(name), marks);
    Named unread{tr("以下基准点的坐标不是有效数字, 无法运行:")};
    Named untaught{tr("以下基准点从未示教, 无法运行: 请在\"基板设置\"的\"2.基准点设置\"中按其\"锁定\"示教:")};
    for (const QVariant& v : marks.toList()) {
        const QVariantMap mark = v.toMap();
        Named& named = mark.value(QStringLiteral("untaught")).toBool() ? untaught : unread;
        named.add(WorkEvent::componentLabel(tr("基准点 %1").arg(mark.value(QStringLiteral("mark")).toInt()),
                                            mark.value(QStringLiteral("panel")).toInt(),
                                            mark.value(QStringLiteral("panels")).toInt()));
    }
    if (unread.count + untaught.count == 0)
        return true;
    qCWarning(lcWork).noquote() << QStringLiteral("work: Run refused: %1 marks of %2 taught at no number, %3 never taught")
                                       .arg(unread.count)
                                       .arg(name)
                                       .arg(untaught.count);
    QStringList told;
    for (const Named* n : {&unread, &untaught})
        if (n->count > 0)
            told << n->text();
    fail(told.join(QLatin1Char('\n')), unread.count > 0 ? QStringLiteral("BadPosition") : QStringLiteral("MarkUntaught"));
    return false;
}

// The strategy ended the pass because the job file's component list changed under the run (a row
// added, removed or renamed from another connection): the rows the run numbered are no longer the
// list's. The run stops, naming the rows of the list as it is now that are not placed; Run again
// places those, and no part placed again.
void WorkActive::jobChanged(const QVariantList& left)
{
    Named rows{tr("任务文件的元件列表在运行中被更改, 运行已停止. 以下元件尚未贴装, 再次运行将贴装它们 (已贴装的元件不再贴装):")};
    for (const QVariant& v : left) {
        const QVariantMap item = v.toMap();
        rows.add(WorkEvent::componentLabel(item.value(QStringLiteral("designator")).toString(),
                                           item.value(QStringLiteral("panel")).toInt(),
                                           item.value(QStringLiteral("panels")).toInt()));
    }
    qCWarning(lcWork).noquote() << QStringLiteral("work: the component list of %1 changed during the run: stopped, %2 rows left")
                                       .arg(work()->currentFileGet())
                                       .arg(rows.count);
    fail(rows.text(), QStringLiteral("JobChanged"));
}

// The mark a search did not find, as the search counted it among the points asked and the strategy
// named them: {"reason": "missed", "mark", "markPanel"}; empty when either did not say.
QVariantMap WorkActive::missedMark(const QVariantMap& out) const
{
    int missed = 0;
    if (!isInt(out.value(QStringLiteral("missed")), &missed) || missed < 1 || missed > soughtMarks.size())
        return {};
    const QVariantList mark = soughtMarks.at(missed - 1).toList();
    return {{QStringLiteral("reason"), QStringLiteral("missed")},
            {QStringLiteral("markPanel"), mark.value(0).toInt()},
            {QStringLiteral("mark"), mark.value(1).toInt()}};
}

QString WorkActive::refusal(const QVariant& reply)
{
    if (RunPy::isFailure(reply) || reply.type() != QVariant::Map)
        return QStringLiteral("not a map");
    const QVariantMap m = reply.toMap();
    const QString action = m.value(QStringLiteral("action")).toString();
    if (action == QLatin1String("assemble")) {
        // Nothing to wait for: acted on, it would be asked again at once, for ever.
        if (!m.contains(QStringLiteral("1")) && !m.contains(QStringLiteral("2")))
            return QStringLiteral("an assembly without a row");
        for (const QString key : {QStringLiteral("1"), QStringLiteral("2")})
            if (m.contains(key) && !isRow(m.value(key)))
                return QStringLiteral("row %1 outside the component list").arg(m.value(key).toString());
        return QString();
    }
    if (action == QLatin1String("affine-panel")) {
        if (!isInt(m.value(QStringLiteral("id"))) || !toPoints(m.value(QStringLiteral("pts")), nullptr)
            || m.value(QStringLiteral("tmp")).type() != QVariant::List)
            return QStringLiteral("an anchoring without a panel, points or templates");
        // Aims that do not pair up with the points would send the camera after other marks.
        const QVariant aims = m.value(QStringLiteral("aims"));
        if (m.contains(QStringLiteral("aims"))
            && (!toPoints(aims, nullptr) || aims.toList().size() != m.value(QStringLiteral("pts")).toList().size()))
            return QStringLiteral("an anchoring whose aims do not pair up with its points");
        const QVariant reach = m.value(QStringLiteral("reach"));
        if (m.contains(QStringLiteral("reach")) && (!isNumber(reach) || reach.toDouble() <= 0))
            return QStringLiteral("an anchoring whose reach is no distance");
        if (m.contains(QStringLiteral("judged")) && m.value(QStringLiteral("judged")).type() != QVariant::Bool)
            return QStringLiteral("an anchoring judged neither true nor false");
        // Each point's panel and mark, which name a mark not found: as many as the points.
        const QVariant marks = m.value(QStringLiteral("marks"));
        if (m.contains(QStringLiteral("marks"))
            && (marks.type() != QVariant::List || marks.toList().size() != m.value(QStringLiteral("pts")).toList().size()
                || !std::all_of(marks.toList().cbegin(), marks.toList().cend(), [](const QVariant& v) {
                       const QVariantList pair = v.toList();
                       return v.type() == QVariant::List && pair.size() == 2 && isInt(pair.at(0)) && isInt(pair.at(1));
                   })))
            return QStringLiteral("an anchoring whose marks do not name its points");
        return QString();
    }
    if (action == QLatin1String("replace-nozzle")) {
        int chl = 0;
        if (!isInt(m.value(QStringLiteral("chl")), &chl) || (chl != 1 && chl != 2)
            || m.value(QStringLiteral("type")).toString().isEmpty())
            return QStringLiteral("a nozzle change without a head 1 or 2 and a type");
        return QString();
    }
    if (action == QLatin1String("pause")) {
        const QString tip = m.value(QStringLiteral("tip")).toString();
        if (tip == QLatin1String("pick-fail") && !isRow(m.value(QStringLiteral("row"))))
            return QStringLiteral("a pick failure without a row");
        // Each pause the run knows holds it (the operator's answer, or the end of the run); any
        // other would be asked again at once, for ever.
        if (!pauseFor(tip))
            return QStringLiteral("a pause that waits for nothing (tip \"%1\")").arg(tip);
        return QString();
    }
    if (action == QLatin1String("abort")) {
        // A pass ended by a change of the job file names the rows it left.
        if (m.contains(QStringLiteral("changed")) && m.value(QStringLiteral("changed")).type() != QVariant::List)
            return QStringLiteral("an end for a changed job without the rows it left");
        return QString();
    }
    if (action == QLatin1String("origin-fix"))
        return QString();
    return QStringLiteral("no known action");
}

void WorkActive::decide()
{
    const int stands = CheckPoint::stands();
    if (stands != toldStands) {
        if (work()->pauseGet())
            return; // decided when the pause is lifted
        toldStands = stands;
        strategy(QStringLiteral("run-resumed"));
    }
    const QVariant reply = strategy(QStringLiteral("next-action"));
    const QString why = refusal(reply);
    if (!why.isEmpty())
        return junk(reply, why);
    refused = 0;
    dispatch(reply.toMap());
}

void WorkActive::junk(const QVariant& reply, const QString& why)
{
    qCWarning(lcWork).noquote() << QStringLiteral("work: strategy reply not acted on (%1):").arg(why) << reply;
    if (++refused > MaxRetries) {
        refused = 0;
        fail(tr("运行策略出错!"), QStringLiteral("StrategyFail"));
        return;
    }
    retry->start();
}

void WorkActive::dispatch(const QVariantMap& reply)
{
    const QString action = reply.value(QStringLiteral("action")).toString();
    if (action != QLatin1String("affine-panel"))
        taken = Look();
    if (action == QLatin1String("assemble"))
        return assemble(reply);
    if (action == QLatin1String("pause"))
        return pause(reply);
    if (action == QLatin1String("abort")) {
        // Asked again once the checks are idle: a "Retention" puts its row back into the job.
        if (checksBusy())
            return afterChecks([this]() {
                if (next->active())
                    decide();
            });
        if (reply.contains(QStringLiteral("changed")))
            return jobChanged(reply.value(QStringLiteral("changed")).toList());
        return complete();
    }
    if (action == QLatin1String("origin-fix")) {
        special()->originFixBusySet(true);
    } else if (action == QLatin1String("affine-panel")) {
        QVariantList points;
        toPoints(reply.value(QStringLiteral("pts")), &points);
        Look look{reply.value(QStringLiteral("id")).toInt(), points, CheckPoint::stands()};
        if (asksTakenLookAgain(look))
            return;
        sought = look;
        work()->currentPanelNumSet(look.panel);
        special()->affinePtsSet(points);
        special()->affineTmpSet(reply.value(QStringLiteral("tmp")).toList());
        special()->affineSeekSet(seekOf(reply));
        soughtMarks = reply.value(QStringLiteral("marks")).toList();
        special()->affineBusySet(true);
    } else if (action == QLatin1String("replace-nozzle")) {
        special()->rplNzlChlSet(reply.value(QStringLiteral("chl")).toInt());
        special()->rplNzlTypeSet(reply.value(QStringLiteral("type")).toString());
        special()->rplNzlBusySet(true);
    }
    emit next->end();
}

// The look whose marks were just taken, asked for again with nothing decided and no stand since: once
// is the strategy looking once more (marks whose moves disagreed); a second time they anchored
// nothing, and the strategy would ask for them for ever.
bool WorkActive::asksTakenLookAgain(Look& look)
{
    const bool again = taken.panel == look.panel && taken.pts == look.pts && taken.stands == look.stands;
    look.repeats = again ? taken.repeats + 1 : 0;
    taken = Look();
    if (look.repeats < 2)
        return false;
    qCWarning(lcWork).noquote() << QStringLiteral(
                                       "work: panel %1 not anchored: the strategy asks for the marks it has just taken "
                                       "again, with nothing placed and no stand since")
                                       .arg(look.panel);
    fail(tr("锚定拼板失败!") + QLatin1Char('\n')
             + anchoringFault(look.panel, {{QStringLiteral("reason"), QStringLiteral("unanchored")}}),
         QStringLiteral("MarkFail"));
    return true;
}

// How the search looks for the marks the strategy asks for: where its aims say, as far as their reach,
// or (a panel sought where it was taught, the first of a pass) each later mark where its first puts
// it: on a turned board they can lie beyond the picture where they were taught.
QVariantMap WorkActive::seekOf(const QVariantMap& reply)
{
    QVariantList aims;
    toPoints(reply.value(QStringLiteral("aims")), &aims);
    QStringList panels;
    for (const QVariant& p : reply.value(QStringLiteral("aimsFrom")).toList())
        panels << p.toString();
    const bool judged = reply.value(QStringLiteral("judged")).toBool();
    soughtWhere = aims.isEmpty() ? QStringLiteral("sought")
                  : judged       ? QStringLiteral("they were found before")
                                 : QStringLiteral("the marks found on panels %1 put them").arg(panels.join(QStringLiteral(", ")));
    QVariantMap seek{{QStringLiteral("aims"), aims}, {QStringLiteral("follow"), true}, {QStringLiteral("judged"), judged}};
    if (reply.contains(QStringLiteral("reach")))
        seek.insert(QStringLiteral("reach"), reply.value(QStringLiteral("reach")).toDouble());
    return seek;
}

void WorkActive::assemble(const QVariantMap& reply)
{
    QSqlRecord records[2];
    for (int i = 0; i < 2; ++i) {
        const QString key = QString::number(i + 1);
        if (!reply.contains(key))
            continue;
        comp[i] = reply.value(key).toInt();
        records[i] = component(comp[i]);
    }
    assembly()->comp1Set(records[0]);
    assembly()->comp2Set(records[1]);
    if (!records[0].isEmpty() && !records[1].isEmpty())
        work()->currentCompNumSet(qMin(comp[0], comp[1]));
    else if (!records[0].isEmpty() || !records[1].isEmpty())
        work()->currentCompNumSet(records[0].isEmpty() ? comp[1] : comp[0]);
    // The panel being placed, whether or not it was anchored on its own.
    for (int i = 0; i < 2; ++i)
        if (!records[i].isEmpty() && comp[i] == work()->currentCompNumGet())
            work()->currentPanelNumSet(Component::panel(records[i]));
    assembly()->busySet(true);
    emit next->end();
}

// The pauses the run knows, each by its tip: refusal() lets no other through, and pause() acts on
// none other.
WorkActive::PauseStep WorkActive::pauseFor(const QString& tip)
{
    static const QHash<QString, PauseStep> steps{{QStringLiteral("pick-fail"), &WorkActive::pickFailed},
                                                 {QStringLiteral("placing"), &WorkActive::placingInterrupted},
                                                 {QStringLiteral("nozzle-not-find"), &WorkActive::nozzleNotFound}};
    return steps.value(tip, nullptr);
}

void WorkActive::pause(const QVariantMap& reply)
{
    const PauseStep step = pauseFor(reply.value(QStringLiteral("tip")).toString());
    if (!step)
        return junk(reply, QStringLiteral("a pause the run does not know"));
    work()->pauseSet(true);
    lamp(QStringLiteral("Red"));
    (this->*step)(reply);
}

void WorkActive::pickFailed(const QVariantMap& reply)
{
    const int row = reply.value(QStringLiteral("row")).toInt();
    const QSqlRecord r = component(row);
    work()->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("pickFailed")}, {QStringLiteral("opt"), QStringLiteral("message")},
                    {QStringLiteral("msg"), tr("%1(%2)取料%3失败!")
                                                .arg(r.value(QStringLiteral("Footprint")).toString(),
                                                     r.value(QStringLiteral("Stack")).toString(),
                                                     r.value(QStringLiteral("Designator")).toString())}});
    work()->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("pickFailed")}, {QStringLiteral("opt"), QStringLiteral("info")},
                    {QStringLiteral("row"), row}});
}

void WorkActive::placingInterrupted(const QVariantMap& reply)
{
    work()->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("placing")},
                    {QStringLiteral("opt"), QStringLiteral("open")},
                    {QStringLiteral("msg"),
                     tr("以下元件贴装时被中断,请查看电路板上是否已贴上:\n%1").arg(placingNames(reply))}});
}

void WorkActive::nozzleNotFound(const QVariantMap&)
{
    tips(tr("吸嘴没有找到!"));
    runLog(QStringLiteral("Abort"), QStringLiteral("Key"));
    work()->workStateSet(QStringLiteral("init"));
}

void WorkActive::complete()
{
    lamp(QStringLiteral("Yellow"));
    info(tr("工作完成"));
    runLog(QStringLiteral("Abort"), QStringLiteral("Complete"));
    RunPy::callFunc(QStringLiteral("database.loginput_attch"),
                    {DatabaseEvent::dbEventSolo->logWriteGet(), QDate::currentDate().toString(QStringLiteral("yyyy-M-d"))});
    work()->pauseSet(true);
    work()->stepModeSet(false);
    work()->workStateSet(QStringLiteral("init"));
}

void WorkActive::fail(const QString& text, const QString& reason)
{
    if (checksBusy())
        return afterChecks([this, text, reason]() { fail(text, reason); });
    lamp(QStringLiteral("Red"));
    work()->pauseSet(true);
    stopWarning(text);
    runLog(QStringLiteral("Abort"), reason);
    work()->workStateSet(QStringLiteral("init"));
}

void WorkActive::logResult(int head, const QVariantMap& result)
{
    const QSqlRecord r = head == 1 ? assembly()->comp1Get() : assembly()->comp2Get();
    const int row = comp[head - 1];
    const QString s1 = s1Of(r);
    const QString s2 = QStringLiteral("|%1|%2|%3")
                           .arg(num(result.value(QStringLiteral("sizeH")).toDouble()),
                                num(result.value(QStringLiteral("sizeV")).toDouble()),
                                num(r.value(QStringLiteral("Deviation")).toDouble()));
    const QString method = r.value(QStringLiteral("AligmentMethod")).toString();
    const QString state = result.value(QStringLiteral("state")).toString();
    if (state == QLatin1String("CompOK")) {
        runLog(state, s1 + s2, headText(head), method);
        strategy(QStringLiteral("set-comp-done"), {QString(), row});
        setStatus(row, QStringLiteral("Done"));
        runLog(QStringLiteral("CompDone"), s1);
    } else if (state == QLatin1String("CompErr")) {
        runLog(state, s1 + s2, headText(head), method);
        const QString refusedFor = result.value(Assemble::PlaceRefused).toString();
        // A head refused for a target that is no number took no part: nothing was dumped.
        if (refusedFor != Assemble::NotANumber)
            runLog(QStringLiteral("Dump"), s1, QString(), headText(head));
        if (refusedFor == Assemble::Stood)
            handBack(row);
        else if (!refusedFor.isEmpty())
            setAside(row, r, refusedFor);
    } else if (state == QLatin1String("NoComp")) {
        runLog(state, s1 + s2, headText(head), method);
    }
}

// A place refused for its target would be refused again, at the cost of another part each time:
// the component is left out of the pass, as the operator's "skip" leaves it, and the operator is
// told which one. It is no failed pick, so no pick-failure question follows. Written through the
// completion list as well, so that it is left out also when the strategy's record failed.
void WorkActive::setAside(int row, const QSqlRecord& r, const QString& why)
{
    const QVariant answer = strategy(QStringLiteral("skip-comp"), {work()->currentFileGet(), row});
    if (RunPy::isFailure(answer))
        qCWarning(lcWork).noquote() << QStringLiteral("work: row %1 not set aside by the strategy:").arg(row)
                                    << answer;
    if (!setStatus(row, QStringLiteral("Left")))
        qCWarning(lcWork).noquote() << QStringLiteral("work: row %1 could not be set aside").arg(row);
    const QString label = Component::label(r);
    info(why == Assemble::OffBoard     ? tr("%1 贴装位置不在电路板上, 已跳过").arg(label)
         : why == Assemble::NotANumber ? tr("%1 贴装坐标或角度不是有效数字, 已跳过").arg(label)
                                       : tr("%1 贴装位置超出行程, 已跳过").arg(label));
}

// A part held back as the machine stood since the marks its place was carried by were found: no failed
// pick, the row stays to place; the next decision, told of the stand, has the marks looked at again
// before it. A stand told before the row was handed out is the strategy's fault: it would hand the
// row out again by the same marks, at the cost of a part each time.
void WorkActive::handBack(int row)
{
    if (CheckPoint::stands() == toldStands) {
        qCWarning(lcWork).noquote() << QStringLiteral(
                                           "work: row %1 handed out to be placed by marks found before a stand "
                                           "the strategy was told of")
                                           .arg(row);
        return fail(tr("运行策略出错!"), QStringLiteral("StrategyFail"));
    }
    const QVariant answer = strategy(QStringLiteral("hand-back"), {work()->currentFileGet(), row});
    if (RunPy::isFailure(answer))
        qCWarning(lcWork).noquote() << QStringLiteral("work: row %1 not handed back to the strategy:").arg(row)
                                    << answer;
}

void WorkActive::checkStarted(int head, const QSqlRecord& r)
{
    const bool ours = !r.isEmpty() && active();
    checkRow[head - 1] = ours ? comp[head - 1] : -1;
    checkJob[head - 1] = ours ? work()->currentFileGet() : QString();
}

// A part still on the nozzle after placing is not placed: the run pauses until the operator has
// cleared the nozzle, and the component is placed again. A check of this run is acted on whatever
// the run has done since: moved on, completed, failed or been aborted; only a check of a job the
// operator has left since is dropped, as its row means nothing in the job on screen.
void WorkActive::onSafeOut(int head, const QVariantMap& out)
{
    const int row = checkRow[head - 1];
    const QString job = checkJob[head - 1];
    checkRow[head - 1] = -1;
    if (row < 0 || out.value(QStringLiteral("state")).toString() != QLatin1String("Retention"))
        return;
    if (job != work()->currentFileGet()) {
        qCWarning(lcWork).noquote() << QStringLiteral(
                                           "work: a part stayed on head %1 after placing row %2 of %3, "
                                           "which is no longer the job on screen: no row reopened")
                                           .arg(head)
                                           .arg(row)
                                           .arg(job);
        tips(tr("贴装后吸嘴上仍有元件!"));
        return;
    }
    lamp(QStringLiteral("Red"));
    work()->pauseSet(true);
    tips(tr("贴装后吸嘴上仍有元件!"));
    runLog(QStringLiteral("Retention"), s1Of(component(row)), headText(head));
    strategy(QStringLiteral("set-comp-retained"), {job, row});
    if (!setStatus(row, QString()))
        qCWarning(lcWork).noquote() << QStringLiteral("work: row %1 could not be set pending again").arg(row);
}

// Recorded right before the nozzle goes down: a crash during the motion leaves the row for the
// operator to settle instead of placing it again or leaving it out. A part whose record failed is
// not put down unrecorded: clearing `placing` refuses the place, so the part is dumped and the row
// counts a failed attempt.
void WorkActive::onPlacing(int head)
{
    if (head < 1 || head > 2 || !waitAssemble->active() || comp[head - 1] < 0)
        return;
    const int row = comp[head - 1];
    const QVariant answer = strategy(QStringLiteral("set-comp-placing"), {QString(), row});
    if (!RunPy::isFailure(answer))
        return;
    qCWarning(lcWork).noquote()
        << QStringLiteral("work: row %1 not recorded as being placed, its part is dumped:").arg(row)
        << answer;
    assembly()->placingSet(0);
    tips(tr("%1的贴装记录无法保存,元件已抛料!")
             .arg(component(row).value(QStringLiteral("Designator")).toString()));
}
