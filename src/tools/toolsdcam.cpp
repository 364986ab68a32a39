/*
 * Builds five parallel branches of platform-camera tests, each a loop from its wait through its
 * actions and back: switching a valve, moving a picked part over the camera, setting a head's
 * height, measuring the camera angle from two frames, and saving a frame. The request handler
 * picks the branch from "dcamTest", stores chl, the valve option and the height, and ends that
 * branch's wait. wire() makes each wait copy those values into its branch's run on exit, and the
 * actions read only run. The angle branch locates the part in two frames taken on either side of
 * the camera and turns the difference into an angle through Python.
 */
#include "toolsdcam.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "runpy.h"
#include "toolsupport.h"
#include "toolsvision.h"

namespace {
const QString Dcam = QStringLiteral("Dcam");
const QString DcamPreview = QStringLiteral("DcamPreview");
// For example, head(2) gives "Head2".
QString head(int chl) { return QStringLiteral("Head") + QString::number(chl); }
// Only camera, channel and dump are written, so any other field of in keeps its earlier value.
void frameOf(VideoFrame* get, int dump)
{
    get->startWith([get, dump]() {
        get->in.cam = Dcam;
        get->in.chl = DcamPreview;
        get->in.dump = dump;
    });
}
}

ToolsDcam::ToolsDcam(QState* parent)
    : Action(QState::ParallelStates, parent, QString()),
      valveSuck(branch()),
      move(branch()),
      headHeight(branch()),
      angleCal(branch()),
      saveImg(branch()),
      valve(new ValveOpt(valveSuck.root)),
      move2pick(new SecuritySync(move.root)),
      headPick(new HeadPick(move.root, CtrlFlow::Scene::None)),
      move2Dcam(new Locate(move.root)),
      setHeight(new NzlSetHgh(headHeight.root)),
      angleMove(new Locate(angleCal.root)),
      get1(new VideoFrame(angleCal.root)),
      moveRight(new Locate(angleCal.root)),
      get2(new VideoFrame(angleCal.root)),
      doCalculate(new Action(angleCal.root, QString())),
      get(new VideoFrame(saveImg.root))
{
    *valveSuck.root << *valveSuck.wait ^ *valve ^ *valveSuck.wait;
    *move.root << *move.wait ^ *move2pick ^ *headPick ^ *move2Dcam ^ *move.wait;
    *headHeight.root << *headHeight.wait ^ *setHeight ^ *headHeight.wait;
    *angleCal.root << *angleCal.wait ^ *angleMove ^ *get1 ^ *moveRight ^ *get2 ^ *doCalculate ^ *angleCal.wait;
    *saveImg.root << *saveImg.wait ^ *get ^ *saveImg.wait;
    wire();

    ToolsMsg::onRequest(this, [this](const QVariantMap& msg) {
        const QString what = ToolsMsg::text(msg, "dcamTest");
        Branch* b = what == QLatin1String("valve")       ? &valveSuck
                    : what == QLatin1String("move2Dcam") ? &move
                    : what == QLatin1String("setHeight") ? &headHeight
                    : what == QLatin1String("calAngle")  ? &angleCal
                    : what == QLatin1String("saveImg")   ? &saveImg
                                                         : nullptr;
        if (!b)
            return;
        // chl keeps its value when the request has none. When present, the current chl is passed
        // as the fallback to number().
        if (msg.contains(QStringLiteral("chl")))
            chl = ToolsMsg::number(msg, "chl", chl);
        if (b == &valveSuck)
            opt = ToolsMsg::text(msg, "valve");
        // A height that is not a number becomes 0.
        if (b == &headHeight)
            height = DbValue::toNumber(msg.value(QStringLiteral("height"))).value_or(0);
        // The reachability check runs only when this request would start a move. It uses the chl
        // just stored, and a refused request still keeps the values stored above.
        if (b == &move && move.wait->active() && !dcamReachable(chl))
            return;
        emit b->wait->end();
    });
}

// Checked before the pick: without the row the nozzle would carry its part to a default point.
bool ToolsDcam::dcamReachable(int chl)
{
    LocateIn in;
    in.head = head(chl);
    in.name = Dcam;
    const LocateTarget target = LocateCaches::target(in);
    // target.fault is only logged; the operator's tips show the table and the row name.
    if (target.ok())
        return true;
    qCWarning(lcTools).noquote() << "move2Dcam refused:" << target.fault;
    ToolsVision::tips(tr("移动目标无效: %1/%2").arg(in.table, in.name));
    return false;
}

// branch() only makes the root and its wait; the constructor chains each branch's actions into its
// root.
ToolsDcam::Branch ToolsDcam::branch()
{
    Branch b;
    b.root = new Action(this, QString());
    b.wait = new Action(b.root, QString());
    return b;
}

void ToolsDcam::wire()
{
    // Each wait snapshots chl, opt and height as it exits, so a request arriving while a branch
    // runs only affects that branch's next run. b points at a member, so it lives as long as this
    // object.
    for (Branch* b : {&valveSuck, &move, &headHeight, &angleCal, &saveImg})
        b->wait->exitWith([this, b]() { b->run = Run{chl, opt, height}; });

    valve->startWith([this]() {
        valve->in.chl = valveSuck.run.chl;
        valve->in.opt = valveSuck.run.opt;
    });

    // The pick offset is read from toolsEvent when the move starts, not when the request came.
    move2pick->startWith([this]() {
        move2pick->in.msg = {{QStringLiteral("srv"), QStringLiteral("Locate")},
                             {QStringLiteral("head"), head(move.run.chl)},
                             {QStringLiteral("offset"), ToolsMsg::tools()->pickPosGet()}};
    });
    headPick->startWith([this]() {
        headPick->in.chl = move.run.chl;
        headPick->in.pickHeight = PickHeight;
        headPick->in.holdingHeight = HoldingHeight;
        headPick->in.vacuumTime = VacuumTime;
        headPick->in.speed = PickSpeed;
    });
    // The row "Origin" plus the X and Y of the row "Dcam". A row lost since the request, or one that
    // no longer holds numbers, is named as the move's own row, so that the move refuses it rather
    // than going to the origin.
    move2Dcam->startWith([this]() {
        // in is reset first, so no name, offset or speed from an earlier run carries over.
        move2Dcam->in = LocateIn();
        move2Dcam->in.head = head(move.run.chl);
        const QVariantList rows = SettingDB::query(QStringLiteral("SELECT * FROM [Platform] WHERE [Name] = ?"), {Dcam});
        const QVariantMap row = rows.isEmpty() ? QVariantMap() : rows.first().toMap();
        const std::optional<double> x = DbValue::toNumber(row.value(QStringLiteral("X")));
        const std::optional<double> y = DbValue::toNumber(row.value(QStringLiteral("Y")));
        if (!x || !y) {
            move2Dcam->in.name = Dcam;
            return;
        }
        move2Dcam->in.offset = QPointF(*x, *y);
    });

    setHeight->startWith([this]() {
        setHeight->in.chl = headHeight.run.chl;
        setHeight->in.hgh = headHeight.run.height;
        setHeight->in.spd = HeightSpeed;
    });

    // Both stops aim at the Dcam row shifted by dx along X at speed 100. With -AngleStep and
    // +AngleStep they sit on either side of it, 2 * AngleStep apart.
    auto besideDcam = [this](Locate* l, double dx) {
        l->startWith([this, l, dx]() {
            l->in = LocateIn();
            l->in.head = head(angleCal.run.chl);
            l->in.name = Dcam;
            l->in.offset = QPointF(dx, 0);
            l->in.speed = 100;
        });
    };
    besideDcam(angleMove, -AngleStep);
    besideDcam(moveRight, AngleStep);
    // Both points are cleared as the angle run starts, so a frame with no part found leaves its
    // point empty instead of reusing the previous run's.
    angleMove->startWith([this]() {
        pt1.reset();
        pt2.reset();
    });
    frameOf(get1, 3);
    frameOf(get2, 3);
    get1->summary([this]() { pt1 = locatePart(get1->out.img); });
    get2->summary([this]() { pt2 = locatePart(get2->out.img); });
    // doCalculate ends itself right after showing the angle or the reason, which returns the
    // branch to its wait.
    doCalculate->startWith([this]() {
        QString why;
        if (const std::optional<double> a = shownAngle(pt1, pt2, &why)) {
            ToolsVision::tips(QStringLiteral("%1").arg(*a));
        } else {
            qCWarning(lcTools).noquote() << QStringLiteral("no camera angle: %1").arg(why);
            ToolsVision::tips(why);
        }
        emit doCalculate->end();
    });

    // in is reset to its defaults first, so fields not set here do not keep values from earlier
    // runs.
    get->startWith([this]() {
        get->in = VideoFrame::In();
        get->in.cam = Dcam;
        get->in.chl = DcamPreview;
    });
    get->summary([this]() { ToolsVision::keep(QStringLiteral("dcam-"), get->out.img); });
}

// Always uses the Threshold algorithm. A found part's picture replaces the preview; an unmeasured
// part gives no point.
std::optional<QPointF> ToolsDcam::locatePart(const QImage& frame)
{
    const ToolsVision::Chip c = ToolsVision::recognise(QStringLiteral("dcam_chip_Threshold"), frame);
    if (!c.measured)
        return std::nullopt;
    ToolsVision::publish(DcamPreview, c.picture);
    return c.mid;
}

// why is written only when no angle is returned, and it must point to a string.
std::optional<double> ToolsDcam::shownAngle(const std::optional<QPointF>& p1, const std::optional<QPointF>& p2, QString* why)
{
    if (!p1 || !p2) {
        *why = !p1 ? tr("角度测试失败: 第1个位置未找到芯片") : tr("角度测试失败: 第2个位置未找到芯片");
        return std::nullopt;
    }
    // d is how far the part moved in the image between the two stops, which differ only in X. It
    // is measured against the image X axis, (100, 0).
    const QPointF d = *p2 - *p1;
    qCDebug(lcTools).noquote() << "pt1" << *p1 << "pt2" << *p2 << "difference" << d;
    const QVariant answer = RunPy::callFunc(QStringLiteral("base.vector_angle"), {QPointF(100, 0), d});
    // Only a numeric answer is accepted. Int and LongLong are converted to double like Double.
    bool ok = answer.userType() == QMetaType::Double || answer.userType() == QMetaType::Int
        || answer.userType() == QMetaType::LongLong;
    const double a = answer.toDouble();
    if (!ok || RunPy::isFailure(answer)) {
        qCWarning(lcTools).noquote() << QStringLiteral("base.vector_angle answered %1").arg(answer.toString());
        *why = tr("角度测试失败: 无法计算角度");
        return std::nullopt;
    }
    // The angle is returned with its sign flipped.
    return -a;
}
