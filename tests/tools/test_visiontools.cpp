// The camera tools against the in-process simulator with its cameras and parts world and the start-up
// machine's services: the scales, the platform camera's algorithm and angle tests, the move over the
// platform camera, the bulk test and the vision pick and place. The procedures' answers come from
// canned bodies where a case needs an exact value (the bodies of "dcam_pix_scale" and "find_bulk",
// the procedure "dcam_chip_Canned" of the suite's own install directory), from the real procedures
// on the simulated pictures everywhere else.

#include "specialrig.h"

#include "logcapture.h"
#include "locatetarget.h"
#include "tools.h"
#include "vision/builtin.h"
#include "vision/error.h"

#include <QDir>
#include <QSignalSpy>

#include <cmath>

using servicetest::SpecialRig;
using servicetest::waitUntil;

namespace {

ToolsEvent* tools() { return ToolsEvent::ToolsEventSolo; }
void request(const QVariantMap& msg) { tools()->cppMsg(msg); }

// What the canned procedures answer and how often they ran.
struct Canned
{
    enum class Scale { Number, Fails, NoNumber } scaleKind = Scale::Number;
    double scale = 400;
    int scaleCalls = 0;
    bool chipFails = false;
    int result = 1;
    double midX = 700, midY = 650, hsize = 120, vsize = 80, rotation = 12.5;
    int chipCalls = 0;
    QStringList bulkArgs;
};
Canned canned;

// The picture every canned procedure gives: small, so a test can tell it from a camera frame.
vision::Image cannedPicture()
{
    return vision::Image(cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
}

void cannedScale(vision::Context& ctx)
{
    ++canned.scaleCalls;
    if (canned.scaleKind == Canned::Scale::Fails)
        throw vision::OperatorError("canned: no grid");
    ctx.setControl("Scale", canned.scaleKind == Canned::Scale::NoNumber ? vision::Tuple("none") : vision::Tuple(canned.scale));
}

void cannedChip(vision::Context& ctx)
{
    ++canned.chipCalls;
    if (canned.chipFails)
        throw vision::OperatorError("canned: no part");
    const bool found = canned.result != 0;
    ctx.setIconic("ImgOut", cannedPicture());
    ctx.setControl("Result", vision::Tuple(canned.result));
    ctx.setControl("MidX", vision::Tuple(found ? canned.midX : 0.0));
    ctx.setControl("MidY", vision::Tuple(found ? canned.midY : 0.0));
    ctx.setControl("Hsize", vision::Tuple(found ? canned.hsize : 0.0));
    ctx.setControl("Vsize", vision::Tuple(found ? canned.vsize : 0.0));
    ctx.setControl("Rotation", vision::Tuple(found ? canned.rotation : 0.0));
    ctx.setControl("RefFix", vision::Tuple(0.0));
}

void cannedBulk(vision::Context& ctx)
{
    const vision::Tuple args = ctx.control("Args");
    canned.bulkArgs << (args.empty() ? QString() : QString::fromStdString(args.toText()));
    ctx.setIconic("ImgOut", cannedPicture());
    ctx.setControl("MidX", vision::Tuple());
    ctx.setControl("MidY", vision::Tuple());
    ctx.setControl("Rotation", vision::Tuple());
}

const char* ChipProc = "procedure dcam_chip_Canned\ninput iconic ImgIn\ninput control RoiX RoiY Radius Ref\n"
                       "output iconic ImgOut\noutput control Result MidX MidY Hsize Vsize Rotation RefFix\nbody canned_chip\n";

bool isCannedPicture(const QImage& image)
{
    return image.size() == QSize(16, 16);
}

// The last tips text, or "" when none came.
QString lastTips(const motiontest::DialogLog& log)
{
    for (auto it = log.requests.crbegin(); it != log.requests.crend(); ++it)
        if (it->value("dialog") == "tips")
            return it->value("content").toString();
    return QString();
}

int filesLike(const QString& dir, const QString& pattern)
{
    return QDir(dir).entryList({pattern}, QDir::Files).size();
}

// The "Locate" requests posted to the safety service while it lives.
class LocateLog
{
public:
    LocateLog()
    {
        connection = QObject::connect(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::cppMsgChanged, [this](const QVariantMap& m) {
            if (m.value("srv") == "Locate")
                posted << m;
        });
    }
    ~LocateLog() { QObject::disconnect(connection); }
    QList<QVariantMap> posted;

private:
    QMetaObject::Connection connection;
};

// Counts the {"clearHeight": "start"} replies while it lives.
struct ReplyCount
{
    ReplyCount()
    {
        connection = QObject::connect(tools(), &ToolsEvent::qmlMsgChanged, [this](const QVariantMap& m) {
            count += m.value("clearHeight") == "start";
        });
    }
    ~ReplyCount() { QObject::disconnect(connection); }
    int count = 0;
    QMetaObject::Connection connection;
};

sim::PartKind looseChip()
{
    sim::PartKind k;
    k.length = 1.0;
    k.width = 0.5;
    k.thickness = 0.5;
    return k;
}

// The page's pick request: pick at -15 mm (the parts' top face), hold at -5 mm, speeds 100.
QVariantMap pickRequest(int chl, const QString& align, QPointF at, const QString& ccd)
{
    return {{"pickTest", "start"}, {"chl", chl}, {"offset", at}, {"thickness", 0.5}, {"targetRotation", "0"},
            {"pickHeight", "-15"}, {"pickSpeed", 100}, {"movingSpeed", 100}, {"holdingHeight", "-5"},
            {"align", align}, {"ccd", ccd}, {"dcam", "Threshold"}};
}

double angleGap(double a, double b, double period)
{
    const double d = std::fmod(std::abs(a - b), period);
    return std::min(d, period - d);
}

} // namespace

class TestVisionTools : public QObject
{
    Q_OBJECT

    std::unique_ptr<SpecialRig> rig;
    std::unique_ptr<Machine> machine;
    Tools* root() const { return qobject_cast<Tools*>(machine->root); }
    motiontest::DialogLog& dialogs() { return rig->services.motion.dialogs; }
    QString work() const { return rig->services.motion.install.work; }
    QString app() const { return rig->services.motion.install.app; }

    bool writeFile(const QString& name, const char* text)
    {
        QFile f(app() + name);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) > 0;
    }
    // Every branch of the camera tools back in its wait.
    bool idle(int ms = 20000)
    {
        return waitUntil([this]() {
            ToolsCamera* c = root()->camera;
            ToolsDcam* d = root()->dcam;
            ToolsPickPlace* p = root()->pickPlace;
            return c->ucamScale.wait->active() && c->dcamScale.wait->active() && c->algorithmTest.wait->active()
                && d->valveSuck.wait->active() && d->move.wait->active() && d->headHeight.wait->active()
                && d->angleCal.wait->active() && d->saveImg.wait->active() && root()->bulk->wait->active()
                && p->pickWait->active() && p->placeWait->active() && p->replaceWait->active();
        }, ms) && rig->services.idle();
    }
    void locate(const QVariantMap& request)
    {
        SpecialRig* r = rig.get();
        r->services.post(request);
        servicetest::spin(50);
        QVERIFY(waitUntil([r]() { return !r->services.world().gantryMoving() && r->services.idle(100); }, 10000));
    }
    void initHead()
    {
        rig->services.post({{"srv", "InitHead"}});
        servicetest::spin(50);
        QVERIFY(rig->services.idle(30000));
    }
    sim::HeldPart heldPart()
    {
        sim::HeldPart p;
        p.length = 100;
        p.width = 50;
        p.thickness = 50;
        return p;
    }

private slots:
    void initTestCase()
    {
        // The platform camera's scale is canned, the top camera's stays real.
        static const vision::Builtin real = *vision::findBuiltin("pix_scale");
        vision::registerBuiltin({"pix_scale", real.signature, [](vision::Context& ctx) {
                                     if (ctx.procedure() == "dcam_pix_scale")
                                         cannedScale(ctx);
                                     else
                                         real.body(ctx);
                                 }});
        vision::registerBuiltin({"canned_chip",
                                 {{"ImgIn"}, {"RoiX", "RoiY", "Radius", "Ref"}, {"ImgOut"},
                                  {"Result", "MidX", "MidY", "Hsize", "Vsize", "Rotation", "RefFix"}},
                                 cannedChip});
        vision::registerBuiltin({"find_bulk", vision::findBuiltin("find_bulk")->signature, cannedBulk});
        rig = std::make_unique<SpecialRig>();
        QVERIFY(rig->ok());
        QVERIFY(writeFile("dcam_chip_Canned.proc", ChipProc));
        QVERIFY(rig->reset());
        QVERIFY(rig->services.open());
        machine = std::make_unique<Machine>(QStringLiteral("tools_machine"), tools(), [](QState* parent) { return new Tools(parent); });
        request({{"machine", "open"}});
        QVERIFY(waitUntil([this]() { return machine->root->active(); }, 2000));
    }
    void init()
    {
        QVERIFY(idle());
        QVERIFY(rig->reset());
        canned = Canned();
        tools()->dcamScaleSet(2);
        tools()->pickPosSet(QPointF(0, 0));
    }
    void cleanupTestCase()
    {
        machine.reset();
        rig.reset();
    }

    // ---- scales -----------------------------------------------------------------------------

    void scaleFactor_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("logged");
        QTest::newRow("400") << int(Canned::Scale::Number) << 400.0 << "下相机比例系数: 0.5" << false;
        QTest::newRow("160") << int(Canned::Scale::Number) << 160.0 << "下相机比例系数: 1.25" << false;
        QTest::newRow("0") << int(Canned::Scale::Number) << 0.0 << "下相机比例系数: 0" << false;
        QTest::newRow("failed call") << int(Canned::Scale::Fails) << 400.0 << "下相机比例系数: 0" << true;
        QTest::newRow("no number") << int(Canned::Scale::NoNumber) << 400.0 << "下相机比例系数: 0" << true;
    }
    void scaleFactor()
    {
        QFETCH(int, kind);
        QFETCH(double, scale);
        QFETCH(QString, shown);
        QFETCH(bool, logged);
        canned.scaleKind = Canned::Scale(kind);
        canned.scale = scale;
        for (const QString& f : QDir(work()).entryList({"dcam-scale*.png"}, QDir::Files))
            QFile::remove(work() + f);
        testkit::LogCapture log;
        request({{"dcamscale", "calculate"}});
        QVERIFY(waitUntil([this]() { return dialogs().count("tips") == 1; }, 10000));
        QCOMPARE(lastTips(dialogs()), shown);
        QCOMPARE(log.has("dcam_pix_scale measured no scale"), logged);
        // The picture is kept before the call, whatever the call gives.
        QCOMPARE(filesLike(work(), "dcam-scale*.png"), 1);
    }

    // Two requests in one pass of the event loop: one frame, one call, one tips.
    void scaleRequestsInOnePass()
    {
        QSignalSpy frames(root()->camera->dcamScale.get, &QState::entered);
        request({{"dcamscale", "calculate"}});
        request({{"dcamscale", "calculate"}});
        QVERIFY(waitUntil([this]() { return dialogs().count("tips") == 1; }, 10000));
        QVERIFY(idle());
        servicetest::spin(200);
        QCOMPARE(frames.count(), 1);
        QCOMPARE(canned.scaleCalls, 1);
        QCOMPARE(dialogs().count("tips"), 1);
    }

    // The top camera over the simulated calibration target measures the simulated camera's scale.
    void ucamScaleOverTheTarget()
    {
        locate({{"srv", "Locate"}, {"offset", QPointF(sim::ScaleTarget::x, sim::ScaleTarget::y)}});
        request({{"ucamscale", "calculate"}});
        QVERIFY(waitUntil([this]() { return dialogs().count("tips") == 1; }, 15000));
        const QString text = lastTips(dialogs());
        QVERIFY2(text.startsWith("上相机比例系数: "), qPrintable(text));
        const double factor = text.section(' ', 1).toDouble();
        const double expected = rig->cams.rig().ucamMmPerPx * 100;
        QVERIFY2(std::abs(factor - expected) <= 0.02 * expected, qPrintable(text));
        QCOMPARE(filesLike(work(), "ucam-scale*.png"), 1);
    }

    // ---- the algorithm test -----------------------------------------------------------------

    void algorithmTest_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("framed");      // a frame was taken
        QTest::addColumn<bool>("changed");     // the four results were set
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("angle");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<bool>("published");   // the procedure's picture under "DcamPreview"
        QTest::newRow("measured") << "Canned" << false << 1 << true << true << 2.4 << 1.6 << 12.5 << QPointF(700, 650) << true;
        QTest::newRow("ROI resets") << "ROI" << false << 1 << true << true << 0.0 << 0.0 << 0.0 << QPointF(0, 0) << false;
        QTest::newRow("failed call") << "Canned" << true << 1 << true << false << 0.0 << 0.0 << 0.0 << QPointF() << false;
        QTest::newRow("Result 0") << "Canned" << false << 0 << true << false << 0.0 << 0.0 << 0.0 << QPointF() << false;
        QTest::newRow("not installed") << "Missing" << false << 1 << true << false << 0.0 << 0.0 << 0.0 << QPointF() << false;
        QTest::newRow("Empty") << "Empty" << false << 1 << false << false << 0.0 << 0.0 << 0.0 << QPointF() << false;
        QTest::newRow("path") << "../x" << false << 1 << false << false << 0.0 << 0.0 << 0.0 << QPointF() << false;
    }
    void algorithmTest()
    {
        QFETCH(QString, way);
        QFETCH(bool, fails);
        QFETCH(int, result);
        QFETCH(bool, framed);
        QFETCH(bool, changed);
        QFETCH(double, length);
        QFETCH(double, width);
        QFETCH(double, angle);
        QFETCH(QPointF, center);
        QFETCH(bool, published);
        canned.chipFails = fails;
        canned.result = result;
        const QPointF before(1, 1);
        tools()->angleSet(9);
        tools()->lengthSet(9);
        tools()->widthSet(9);
        tools()->centerSet(before);
        QStringList order;
        QList<QMetaObject::Connection> c;
        QObject scope; // the handlers go with it, however the test ends
        c << connect(tools(), &ToolsEvent::angleChanged, &scope, [&]() { order << "angle"; });
        c << connect(tools(), &ToolsEvent::lengthChanged, &scope, [&]() { order << "length"; });
        c << connect(tools(), &ToolsEvent::widthChanged, &scope, [&]() { order << "width"; });
        c << connect(tools(), &ToolsEvent::centerChanged, &scope, [&]() { order << "center"; });
        QSignalSpy frames(root()->camera->algorithmTest.get, &QState::entered);
        testkit::LogCapture log;
        request({{"dcamTest", "testAlgorithm"}, {"way", way}});
        if (framed)
            QVERIFY(waitUntil([&]() { return frames.count() == 1 && root()->camera->algorithmTest.wait->active(); }, 10000));
        else
            servicetest::spin(300);
        for (const auto& k : c)
            disconnect(k);
        QCOMPARE(frames.count(), framed ? 1 : 0);
        QCOMPARE(root()->camera->way, way);
        if (!framed)
            QVERIFY2(way == "Empty" || log.has("is no plain name"), qPrintable(log.all()));
        if (changed) {
            QCOMPARE(order, QStringList({"angle", "length", "width", "center"}));
            QVERIFY(qAbs(tools()->lengthGet() - length) < 1e-9);
            QVERIFY(qAbs(tools()->widthGet() - width) < 1e-9);
            QCOMPARE(tools()->angleGet(), angle);
            QCOMPARE(tools()->centerGet(), center);
        } else {
            QCOMPARE(order, QStringList());
            QCOMPARE(tools()->lengthGet(), 9.0);
            QCOMPARE(tools()->centerGet(), before);
        }
        // The camera is off again, so nothing publishes after the test: the last picture is the tool's.
        const QImage last = ImgEvent::imgEventSolo->dequeue("DcamPreview");
        QCOMPARE(isCannedPicture(last), published);
        if (way == "ROI")
            QVERIFY(!last.isNull() && last.format() != QImage::Format_Grayscale8);
    }

    // A part of known size held over the simulated platform camera, measured by the real procedure.
    void algorithmOverTheCamera()
    {
        tools()->dcamScaleSet(rig->cams.rig().dcamMmPerPx * 100);
        // Placed after the move: the safety service's protection closes the valves, which lets a part go.
        locate({{"srv", "Locate"}, {"head", "Head1"}, {"offset", QPointF(60, -10)}});
        rig->services.world().placePart(1, heldPart());
        request({{"dcamTest", "testAlgorithm"}, {"way", "Threshold"}});
        QSignalSpy done(tools(), &ToolsEvent::centerChanged);
        testkit::LogCapture log;
        QVERIFY2(waitUntil([&]() { return done.count() == 1; }, 10000), qPrintable(log.all()));
        QVERIFY2(std::abs(tools()->lengthGet() - 1.0) <= 0.05, qPrintable(QString::number(tools()->lengthGet())));
        QVERIFY2(std::abs(tools()->widthGet() - 0.5) <= 0.05, qPrintable(QString::number(tools()->widthGet())));
        rig->services.world().removePart(1);
    }

    // ---- the platform camera's head test ------------------------------------------------------

    // With the camera turned by 3 degrees the tool shows that turn; a part missing at one position
    // shows tips naming that position; a run after it never reuses its points.
    void cameraAngle()
    {
        sim::CameraRig camera = rig->cams.rig();
        const sim::CameraRig kept = camera;
        camera.dcamMount = 3.0;
        rig->cams.setRig(camera);
        DatabaseEvent::dbEventSolo->dcamROIradiusSet(760);
        rig->services.world().placePart(1, heldPart());
        request({{"dcamTest", "calAngle"}, {"chl", 1}});
        QVERIFY(waitUntil([this]() { return dialogs().count("tips") == 1; }, 20000));
        const double shown = lastTips(dialogs()).toDouble();
        QVERIFY2(std::abs(shown - 3.0) <= 0.1, qPrintable(lastTips(dialogs())));
        QVERIFY(idle());

        // The part gone after the first frame.
        dialogs().clear();
        ToolsDcam* d = root()->dcam;
        auto gone = connect(d->get1, &QState::exited, [this]() { rig->services.world().removePart(1); });
        testkit::LogCapture log;
        request({{"dcamTest", "calAngle"}, {"chl", 1}});
        QVERIFY(waitUntil([this]() { return dialogs().count("tips") == 1; }, 20000));
        disconnect(gone);
        QCOMPARE(lastTips(dialogs()), QString("角度测试失败: 第2个位置未找到芯片"));
        QVERIFY2(log.has("no camera angle"), qPrintable(log.all()));
        QVERIFY(d->pt1.has_value());
        QVERIFY(idle());

        // No part at all: nothing of the run before is reused.
        dialogs().clear();
        request({{"dcamTest", "calAngle"}, {"chl", 1}});
        QVERIFY(waitUntil([this]() { return dialogs().count("tips") == 1; }, 20000));
        QCOMPARE(lastTips(dialogs()), QString("角度测试失败: 第1个位置未找到芯片"));
        QVERIFY(!d->pt1 && !d->pt2);
        QVERIFY(idle());
        QCOMPARE(dialogs().count("tips"), 1);
        rig->cams.setRig(kept);
    }

    void shownAngleNeedsBothPoints_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<QString>("why");
        QTest::newRow("neither") << false << false << "角度测试失败: 第1个位置未找到芯片";
        QTest::newRow("first only") << true << false << "角度测试失败: 第2个位置未找到芯片";
        QTest::newRow("second only") << false << true << "角度测试失败: 第1个位置未找到芯片";
    }
    void shownAngleNeedsBothPoints()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(QString, why);
        QString told;
        const auto p1 = first ? std::optional<QPointF>(QPointF(100, 100)) : std::nullopt;
        const auto p2 = second ? std::optional<QPointF>(QPointF(200, 100)) : std::nullopt;
        QVERIFY(!ToolsDcam::shownAngle(p1, p2, &told));
        QCOMPARE(told, why);
        // Coinciding points: Python refuses the zero vector; no angle.
        QVERIFY(!ToolsDcam::shownAngle(QPointF(5, 5), QPointF(5, 5), &told));
        QCOMPARE(told, QString("角度测试失败: 无法计算角度"));
        // Picture y runs down: the move seen 45 degrees toward +y shows 45.
        QCOMPARE(*ToolsDcam::shownAngle(QPointF(0, 0), QPointF(10, 10), &told), 45.0);
    }

    // Locate of the head to pickPos, the pick at -32 mm (1 s, speed 50), then the head over "Dcam".
    void move2Dcam()
    {
        tools()->pickPosSet(QPointF(12.5, 30));
        LocateLog posted;
        request({{"dcamTest", "move2Dcam"}, {"chl", 2}});
        // A request for another branch meanwhile changes nothing of this move.
        request({{"dcamTest", "setHeight"}, {"chl", 1}, {"height", "-3"}});
        QVERIFY(idle(30000));
        const QList<QVariantMap> locates = posted.posted;
        QCOMPARE(locates.size(), 1);
        QCOMPARE(locates.first().value("head").toString(), QStringLiteral("Head2"));
        QCOMPARE(locates.first().value("offset").toPointF(), QPointF(12.5, 30));
        ToolsDcam* d = root()->dcam;
        QCOMPARE(d->headPick->in.chl, 2);
        QCOMPARE(d->headPick->in.pickHeight, -32.0);
        QCOMPARE(d->headPick->in.holdingHeight, -5.0);
        QCOMPARE(d->headPick->in.vacuumTime, 1.0);
        QCOMPARE(d->headPick->in.speed, 50);
        LocateIn over;
        over.head = "Head2";
        over.offset = QPointF(60, -10);   // the seeded "Dcam" row
        const LocateTarget target = LocateCaches::target(over);
        QVERIFY(target.ok());
        QCOMPARE(d->move2Dcam->out.position, target.position);
        QCOMPARE(d->setHeight->in.chl, 1);
        QCOMPARE(d->setHeight->in.hgh, -3.0);
        QCOMPARE(d->setHeight->in.spd, 30);
    }

    // Without the Platform row "Dcam", or with one that holds no number, the request is refused before
    // the pick: nothing moves. A row spoilt during the pick is refused by the move itself, not taken as
    // the origin: the head stays where it picked.
    void move2DcamRefused_data()
    {
        QTest::addColumn<QString>("spoil");  // a statement on the row
        QTest::addColumn<bool>("duringPick");
        QTest::newRow("no row") << "DELETE FROM [Platform] WHERE [Name] = 'Dcam'" << false;
        QTest::newRow("X 'abc'") << "UPDATE [Platform] SET [X] = 'abc' WHERE [Name] = 'Dcam'" << false;
        QTest::newRow("Y ''") << "UPDATE [Platform] SET [Y] = '' WHERE [Name] = 'Dcam'" << false;
        QTest::newRow("X 'nan' during the pick") << "UPDATE [Platform] SET [X] = 'nan' WHERE [Name] = 'Dcam'" << true;
    }
    void move2DcamRefused()
    {
        QFETCH(QString, spoil);
        QFETCH(bool, duringPick);
        const auto spoilRow = [spoil]() { return SettingDB::db.execBound({{spoil, QVariantList{}}}); };
        ToolsDcam* d = root()->dcam;
        QMetaObject::Connection during;
        if (duringPick)
            during = connect(d->headPick, &QState::entered, this, [spoilRow]() { QVERIFY(spoilRow()); });
        else
            QVERIFY(spoilRow());
        tools()->pickPosSet(QPointF(12.5, 30));
        LocateLog posted;
        request({{"dcamTest", "move2Dcam"}, {"chl", 1}});
        QVERIFY(idle(duringPick ? 30000 : 5000));
        disconnect(during);
        if (!duringPick) {
            QVERIFY(posted.posted.isEmpty());
            QCOMPARE(dialogs().count("tips", "移动目标无效: Platform/Dcam"), 1);
            QCOMPARE(motiontest::gantryMoves(rig->services.core()), 0);
            QVERIFY(motiontest::commandsTo(rig->services.core(), Head1Cmd).empty());
            return;
        }
        QCOMPARE(posted.posted.size(), 1);   // to the pick only
        QVERIFY(d->move2Dcam->out.refused);
        QCOMPARE(motiontest::gantryMoves(rig->services.core()), 1);
    }

    void saveImage()
    {
        request({{"dcamTest", "saveImg"}});
        QVERIFY(waitUntil([this]() { return filesLike(work(), "dcam-2*.png") == 1; }, 10000));
    }

    // ---- the vision pick and place ---------------------------------------------------------------

    // The page's scan entries with the test's thickness 0.5.
    void scanParameters_data()
    {
        QTest::addColumn<QString>("ccd");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("range");
        QTest::newRow("top") << "Top=0.1;Range=45;" << 0.1 << 45.0;
        QTest::newRow("middle") << "Middle;Range=90;" << 0.25 << 90.0;
        QTest::newRow("bottom") << "Bottom=0.2;Range=180;" << 0.3 << 180.0;
        QTest::newRow("top 0.05") << "Top=0.05;Range=45;" << 0.05 << 45.0;
    }
    void scanParameters()
    {
        QFETCH(QString, ccd);
        QFETCH(double, height);
        QFETCH(double, range);
        const ScanParam p = ScanParam::read(ccd, 0.5);
        QVERIFY(p.ok());
        QVERIFY(qAbs(p.scanHeight - height) < 1e-12);
        QCOMPARE(p.scanRange, range);
    }

    // A scan string without a range aligns nothing: the part stays unaligned, nothing turns.
    void pickWithoutRangeAlignsNothing()
    {
        initHead();
        ToolsPickPlace* p = root()->pickPlace;
        p->outOffset = QPointF(0.25, -0.5);
        testkit::LogCapture log;
        request(pickRequest(1, "3DSensor", QPointF(250, 150), "Top=0.1;"));
        QVERIFY(idle(30000));
        QVERIFY2(log.has("no line-sensor alignment"), qPrintable(log.all()));
        QCOMPARE(p->outOffset, QPointF(0.25, -0.5));
    }

    void pickAndPlace_data()
    {
        QTest::addColumn<QString>("align");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("lying");   // the loose part's turn, degrees
        // The line sensor's pick: the part lies as in a feeder, with the pick's usual play only.
        QTest::newRow("3DSensor") << "3DSensor" << 0.0 << 0.0;
        QTest::newRow("3DSensor turned") << "3DSensor" << 90.0 << 0.0;
        QTest::newRow("Camera") << "Camera" << 0.0 << 20.0;
        QTest::newRow("Camera turned") << "Camera" << -45.0 << 20.0;
    }
    // A loose part picked where it lies (with its pick offset and turn), aligned and placed lands at
    // the place position and rotation.
    void pickAndPlace()
    {
        QFETCH(QString, align);
        QFETCH(double, target);
        QFETCH(double, lying);
        initHead();
        const QPointF from(420 + 1.0, 320 + 0.5);   // Bulk01's point plus the part's offset
        const QPointF to(250, 150);
        QVERIFY(rig->parts->loadBulk("Bulk01", looseChip(), {{1.0, 0.5, lying}}));
        ToolsPickPlace* p = root()->pickPlace;
        QSignalSpy picked(p->pickWait, &QState::entered);
        QVariantMap pick = pickRequest(1, align, from, "Top=0.1;Range=90;");
        pick["targetRotation"] = QString::number(target);
        request(pick);
        QVERIFY(waitUntil([&]() { return picked.count() == 1; }, 60000));
        QVERIFY(rig->services.world().holdsPart(1));
        ReplyCount cleared;
        request({{"placeTest", "start"}, {"chl", 1}, {"offset", to}, {"placeSpeed", 100}, {"movingSpeed", 100},
                 {"placeHeight", "-15.5"}, {"holdingHeight", "-5"}});
        QVERIFY(waitUntil([&]() { return cleared.count == 1; }, 60000));
        QVERIFY(!rig->services.world().holdsPart(1));
        const auto landed = rig->parts->landed();
        QVERIFY(!landed.empty());
        const auto& last = landed.back();
        const QString where = QStringLiteral("(%1, %2) at %3 degrees").arg(last.x).arg(last.y).arg(last.part.angle);
        QVERIFY2(std::hypot(last.x - to.x(), last.y - to.y()) <= 0.05, qPrintable(where));
        QVERIFY2(angleGap(last.part.angle, target, 180) <= 0.5, qPrintable(where));
        QVERIFY(idle());
    }

    // The camera alignment of a test pick measures where the page's part is, whatever its size: shot
    // at the machine's base height plus the page's part thickness (0.5 mm), its size taken as 99 x 99
    // within 99999 so any part fits, turned from 0 at the accuracy "High".
    void cameraPickAlignmentInputs_data()
    {
        QTest::addColumn<double>("base");       // the machine's shooting height base, mm
        QTest::addColumn<double>("shooting");   // the height the part is shot at, mm
        QTest::addColumn<double>("target");
        QTest::newRow("base -31.0") << -31.0 << -30.5 << 0.0;
        QTest::newRow("base -20.0, turned") << -20.0 << -19.5 << -45.0;
    }
    void cameraPickAlignmentInputs()
    {
        QFETCH(double, base);
        QFETCH(double, shooting);
        QFETCH(double, target);
        initHead();
        DatabaseEvent* db = DatabaseEvent::dbEventSolo;
        const double before = db->shootingHeightBaseGet();
        db->shootingHeightBaseSet(base);
        QVERIFY(rig->parts->loadBulk("Bulk01", looseChip(), {{1.0, 0.5, 20.0}}));
        ToolsPickPlace* p = root()->pickPlace;
        QSignalSpy picked(p->pickWait, &QState::entered);
        QVariantMap pick = pickRequest(2, "Camera", QPointF(421, 320.5), "Top=0.1;Range=90;");
        pick["targetRotation"] = QString::number(target);
        request(pick);
        QVERIFY(waitUntil([&]() { return picked.count() == 1; }, 60000));
        db->shootingHeightBaseSet(before);
        const DcamAlign::In& in = p->dcam->in;
        QCOMPARE(in.chl, 2);
        QCOMPARE(in.shootingHeight, shooting);
        QCOMPARE(in.algorithm, QStringLiteral("Threshold"));
        QCOMPARE(in.targetRotation, target);
        QCOMPARE(in.stackRotation, 0.0);
        QCOMPARE(in.holdingHeight, -5.0);
        QCOMPARE(in.movingSpeed, 100);
        QCOMPARE(in.accuracy, QStringLiteral("High"));
        QCOMPARE(QList<double>({in.chipLength, in.chipWidth, in.deviation}), QList<double>({99, 99, 99999}));
        QVERIFY(idle());
    }

    // A place request and a slider move during a pick change neither its head nor its position.
    void pickKeepsItsRequest()
    {
        initHead();
        QVERIFY(rig->parts->loadBulk("Bulk01", looseChip(), {{0, 0, 0}}));
        ToolsPickPlace* p = root()->pickPlace;
        rig->services.core().setTimeScale(0.2);
        request(pickRequest(1, "3DSensor", QPointF(420, 320), "Top=0.1;Range=90;"));
        QVERIFY(waitUntil([&]() { return p->pk->active(); }, 20000));
        request({{"placeTest", "start"}, {"chl", 2}, {"offset", QPointF(200, 100)}, {"placeSpeed", 50},
                 {"movingSpeed", 20}, {"placeHeight", "-15"}, {"holdingHeight", "-3"}});
        request({{"head", "setHeight"}, {"chl", 2}, {"height", -2.5}});
        QVERIFY(waitUntil([&]() { return p->pickBack->active(); }, 30000));
        QCOMPARE(p->ccd->in.chl, 1);
        QCOMPARE(p->pickBack->in.offset, QPointF(420, 320));
        QCOMPARE(p->pickBack->in.speed, 100);
        QCOMPARE(p->pk->in.holdingHeight, -5.0);
        QCOMPARE(p->pickRun.pos, QPointF(420, 320));
        // The place went its own way with its own values.
        QCOMPARE(p->placeRun.chl, 2);
        QCOMPARE(p->placeRun.pos, QPointF(200, 100));
        rig->services.core().setTimeScale(0.0);
        QVERIFY(idle(60000));
        QCOMPARE(p->height[1], -2.5);
    }

    // InitHead through the safety service, the nozzle-change point, both nozzles to -17 mm at 150.
    void nozzleChangePosition()
    {
        servicetest::ServiceRig::safeFlags(true, true, true);
        DatabaseEvent::dbEventSolo->head2EnableSet(false);
        QStringList posted;
        QObject scope; // the handlers go with it, however the test ends
        auto c = connect(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::cppMsgChanged, &scope,
                         [&](const QVariantMap& m) { posted << m.value("srv").toString(); });
        ToolsPickPlace* p = root()->pickPlace;
        QSignalSpy done(p->setHeight, &QState::exited);
        request({{"pickplace", "replace"}});
        QVERIFY(waitUntil([&]() { return done.count() == 1; }, 60000));
        disconnect(c);
        DatabaseEvent::dbEventSolo->head2EnableSet(true);
        QCOMPARE(posted, QStringList({"InitHead"}));
        const ChangePoint::Point point = ChangePoint::compute();
        QVERIFY(point.ok());
        QVERIFY(!p->placePos->out.refused);
        QCOMPARE(p->placePos->out.point.offset, point.offset);
        for (int chl = 1; chl <= 2; ++chl)
            QVERIFY2(std::abs(rig->services.world().head(chl).height - (-1700)) <= 1,
                     qPrintable(QString::number(rig->services.world().head(chl).height)));
    }

    // ---- the bulk test --------------------------------------------------------------------------

    void bulkArgs_data()
    {
        QTest::addColumn<QString>("v1");
        QTest::addColumn<QString>("v2");
        QTest::addColumn<QString>("v3");
        QTest::addColumn<QString>("args");
        QTest::newRow("all three") << "0.5" << "2" << "3" << "0.5_2_3";
        QTest::newRow("two") << "0.5" << "2" << "" << "0.5_2";
        QTest::newRow("gap") << "0.5" << "" << "3" << "0.5";
        QTest::newRow("no V1") << "" << "2" << "3" << "";
        QTest::newRow("as typed") << "0.50" << "02" << "3.0" << "0.50_02_3.0";
    }
    void bulkArgs()
    {
        QFETCH(QString, v1);
        QFETCH(QString, v2);
        QFETCH(QString, v3);
        QFETCH(QString, args);
        QCOMPARE(ToolsBulk::argsOf(v1, v2, v3), args);
    }

    // One request runs find_bulk once with the page's values; a second one posted while the first
    // waits for its frame starts nothing, and its values serve the next test.
    void bulkTest()
    {
        QSignalSpy frames(root()->bulk->get, &QState::entered);
        const QVariantMap first{{"bulkTest", "start"}, {"bulk", "chip1005"}, {"max", "10"}, {"roix", "1400"},
                                {"roiy", "1200"}, {"v1", "0.5"}, {"v2", "2"}, {"v3", "3"}};
        QVariantMap second = first;
        second["v1"] = "0.8";
        second["v2"] = "";
        second["max"] = "4";
        request(first);
        QVERIFY(waitUntil([this]() { return root()->bulk->get->active(); }, 2000));
        request(second);
        QVERIFY(waitUntil([this]() { return root()->bulk->wait->active() && canned.bulkArgs.size() == 1; }, 10000));
        servicetest::spin(200);
        QCOMPARE(frames.count(), 1);
        QCOMPARE(canned.bulkArgs, QStringList({"0.5_2_3"}));
        QVERIFY(isCannedPicture(ImgEvent::imgEventSolo->dequeue("UcamPreview")));
        QCOMPARE(root()->bulk->args, QStringLiteral("0.8"));
        QCOMPARE(root()->bulk->max, 4);
        QCOMPARE(root()->bulk->roiY, 1200.0);
        QCOMPARE(root()->bulk->bulk, QStringLiteral("chip1005"));
        request({{"bulkTest", "start"}, {"bulk", "chip1005"}, {"max", "4"}, {"roix", "1400"}, {"roiy", "1200"},
                 {"v1", "0.8"}, {"v2", ""}, {"v3", ""}});
        QVERIFY(waitUntil([this]() { return canned.bulkArgs.size() == 2; }, 10000));
        QCOMPARE(canned.bulkArgs.last(), QStringLiteral("0.8"));
    }
};

QTEST_MAIN(TestVisionTools)
#include "test_visiontools.moc"
