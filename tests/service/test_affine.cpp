// The safety service's fiducial search ({"srv": "Affine"}) in the running start-up machine, against
// the simulated machine with a board lying a few tenths of a millimetre off and half a degree turned,
// seen by the simulated top camera. Templates are drawn by the simulator as a teach page would cut
// them from the camera's picture.

#include "camerarig.h"

#include "board.h"
#include "fiducialsearch.h"
#include "locate.h"

#include <canmsg.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSizeF>

#include <algorithm>
#include <cmath>

using motiontest::MotionRun;
using servicetest::ServiceRig;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
constexpr double MmPerPx = 0.015; // the simulated top camera's, and the seeded setting's
SecurityEvent* security() { return SecurityEvent::SecurityEventSolo; }
WorkEvent* work() { return WorkEvent::workEventSolo; }

// The board of every case: nominal corner (200, 100), 80 x 60 mm, marks at three corners.
sim::Board board(double dx, double dy, double degrees)
{
    sim::Board b;
    b.present = true;
    b.x = 200;
    b.y = 100;
    b.offsetX = dx;
    b.offsetY = dy;
    b.rotation = degrees;
    b.fiducials = {{5, 5, 1.0, false}, {75, 55, 1.0, false}, {75, 5, 1.0, false}};
    return b;
}

QString templateText(bool grey = false, double mmPerPx = MmPerPx)
{
    cv::Mat picture = sim::fiducialPicture(mmPerPx, 120, 1.0);
    if (grey)
        cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
    std::vector<uchar> png;
    cv::imencode(".png", picture, png);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(png.data()), int(png.size())).toBase64());
}

// The first `n` marks where the job expects them, and templates for them.
QVariantMap request(const sim::Board& b, int n, const QString& temp = templateText())
{
    QVariantList pts, tmp;
    for (int i = 0; i < n; ++i) {
        const auto p = b.nominal(b.fiducials[size_t(i)].u, b.fiducials[size_t(i)].v);
        pts << QPointF(p[0], p[1]);
        tmp << temp;
    }
    return {{"srv", "Affine"}, {"pts", pts}, {"tmp", tmp}};
}

// The six numbers of a matrix text.
QList<double> matrix(const QString& text)
{
    QList<double> out;
    static const QRegularExpression number(QStringLiteral("-?[0-9.]+(e-?[0-9]+)?"));
    for (auto it = number.globalMatch(text); it.hasNext();)
        out << it.next().captured(0).toDouble();
    return out;
}

// Replaces one of the installed transformation functions by `body` (a Python expression of its
// arguments `*a`), or puts every installed one back when `function` is empty.
bool replaceBase(const QString& function, const QString& body = QString())
{
    QString script = QStringLiteral("import base\n"
                                    "if not hasattr(base, '_installed'):\n"
                                    "    base._installed = (base.affine_matrix, base.affine_angle)\n"
                                    "base.affine_matrix, base.affine_angle = base._installed\n");
    if (!function.isEmpty())
        script += QStringLiteral("def _probe(*a):\n    return %1\nbase.%2 = _probe\n").arg(body, function);
    return RunPy::evalScript(script);
}

QStringList keysOf(QVariantMap answer)
{
    answer.remove(SecuritySync::TagKey);
    QStringList keys = answer.keys();
    keys.sort();
    return keys;
}
}

class TestAffine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(fx.setUp()); }
    void init()
    {
        QVERIFY(fx.reset());
        QVERIFY(replaceBase(QString()));
    }
    void cleanupTestCase() { fx.tearDown(); }

    void acceptanceRule_data();
    void acceptanceRule();
    void reachTargets_data();
    void reachTargets();
    void reachAlike_data();
    void reachAlike();
    void points_data();
    void points();
    void convergence_data();
    void convergence();
    void templateForms_data();
    void templateForms();
    void noTransformation_data();
    void noTransformation();
    void boardOfAnotherSize();
    void hiddenMark();
    void lookAlikePad_data();
    void lookAlikePad();
    void pointBeyondATravelLimit();
    void unusableRequests_data();
    void unusableRequests();
    void pause_data();
    void pause();

private:
    FiducialSearch* search() const { return fx.rig->security()->affine->affine; }

    servicetest::CameraRig fx;
};

void TestAffine::acceptanceRule_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("within, first") << QPointF(2.9, -2.9) << 1 << true;
    QTest::newRow("3 px on x") << QPointF(3, 0) << 1 << false;
    QTest::newRow("3 px on y") << QPointF(0, -3) << 2 << false;
    QTest::newRow("far, third") << QPointF(10, 10) << 3 << false;
    QTest::newRow("far, fourth") << QPointF(10, 10) << 4 << true;
}

void TestAffine::acceptanceRule()
{
    QFETCH(QPointF, offset);
    QFETCH(int, count);
    QFETCH(bool, accepted);
    QCOMPARE(FiducialSearch::accepts(offset, count), accepted);
}

// The pictures of a wide reach: the aim's first; together they show every place within the reach
// (a grid of points over it, each within the sight of a target), and none of them lies wholly beyond
// it. A reach the first picture shows takes no other.
void TestAffine::reachTargets_data()
{
    QTest::addColumn<double>("reach");
    QTest::addColumn<QSizeF>("sight");
    QTest::addColumn<int>("count");
    const QSizeF square(10.2, 10.2);
    QTest::newRow("panels 50 mm apart") << 8.7 << square << 1;
    QTest::newRow("as far as the picture shows") << 10.2 << square << 1;
    QTest::newRow("panels 63 mm apart") << 11.0 << square << 5;
    QTest::newRow("a picture wider than high") << 11.0 << QSizeF(15.2, 11.5) << 1;
    QTest::newRow("panels 200 mm apart") << 34.9 << square << -1;
}

void TestAffine::reachTargets()
{
    QFETCH(double, reach);
    QFETCH(QSizeF, sight);
    QFETCH(int, count);
    const QPointF aim(215, 117.5);
    const QList<QPointF> targets = ReachScan::targets(aim, reach, sight);
    QVERIFY(!targets.isEmpty());
    QCOMPARE(targets.first(), aim);
    if (count >= 0)
        QCOMPARE(targets.size(), count);
    for (int i = -40; i <= 40; ++i)
        for (int j = -40; j <= 40; ++j) {
            const QPointF p = aim + QPointF(i, j) * reach / 40;
            if (std::hypot(p.x() - aim.x(), p.y() - aim.y()) > reach)
                continue;
            const bool shown = std::any_of(targets.begin(), targets.end(), [&](QPointF t) {
                return std::abs(p.x() - t.x()) <= sight.width() && std::abs(p.y() - t.y()) <= sight.height();
            });
            QVERIFY2(shown, qPrintable(QString("(%1, %2) in no picture").arg(p.x()).arg(p.y())));
        }
    for (const QPointF& t : targets) {
        const double dx = std::max(0.0, std::abs(t.x() - aim.x()) - sight.width());
        const double dy = std::max(0.0, std::abs(t.y() - aim.y()) - sight.height());
        QVERIFY(std::hypot(dx, dy) <= reach);
    }
}

// Which places of the pictures are alike within the reach (platform mm from the aim, score each).
void TestAffine::reachAlike_data()
{
    QTest::addColumn<QList<QPointF>>("at");
    QTest::addColumn<QList<double>>("scores");
    QTest::addColumn<int>("alike");
    QTest::addColumn<double>("best"); // the first one alike
    const QList<QPointF> pair{{0, -1.5}, {0, 0.5}};
    QTest::newRow("a mark alone") << QList<QPointF>{{0, -1.5}} << QList<double>{0.98} << 1 << 0.98;
    QTest::newRow("a look-alike printed like it") << pair << QList<double>{0.97, 0.98} << 2 << 0.98;
    QTest::newRow("a look-alike printed 12 % smaller") << pair << QList<double>{0.98, 0.87} << 2 << 0.98;
    QTest::newRow("a look-alike printed 17 % smaller") << pair << QList<double>{0.98, 0.79} << 1 << 0.98;
    QTest::newRow("a better look-alike beyond the reach")
        << QList<QPointF>{{0, -1.5}, {0, 9}} << QList<double>{0.9, 0.99} << 1 << 0.9;
    QTest::newRow("the mark seen in two pictures")
        << QList<QPointF>{{6, 0}, {6.01, 0}} << QList<double>{0.97, 0.98} << 1 << 0.98;
    QTest::newRow("nothing within the reach") << QList<QPointF>{{9, 0}} << QList<double>{0.98} << 0 << 0.0;
}

void TestAffine::reachAlike()
{
    QFETCH(QList<QPointF>, at);
    QFETCH(QList<double>, scores);
    QFETCH(int, alike);
    QFETCH(double, best);
    const QPointF aim(215, 117.5);
    ReachScan scan;
    scan.begin(aim, 8.7);
    for (int i = 0; i < at.size(); ++i)
        scan.see(QSizeF(10.2, 10.2), {{aim + at[i], scores[i]}}, 0.3);
    const QList<ReachScan::Place> found = scan.alike();
    QCOMPARE(found.size(), alike);
    if (alike > 0)
        QCOMPARE(found.first().score, best);
}

void TestAffine::points_data()
{
    QTest::addColumn<int>("n");
    for (int n = 0; n <= 3; ++n)
        QTest::newRow(qPrintable(QStringLiteral("%1 points").arg(n))) << n;
}

// 0 to 3 points: the answer's keys, every point within one camera pixel of its mark, and with two
// points or more the board's corners mapped within 0.02 mm and its turn within 0.05 degrees.
void TestAffine::points()
{
    QFETCH(int, n);
    const sim::Board b = board(0.3, -0.2, 0.5);
    fx.rig->world().setBoard(b);
    const QVariantMap answer = fx.serve(request(b, n));
    const QStringList withPts{"ok", "pts", "scores", "srv"};
    const QStringList withAffine{"affine", "affineAngle", "ok", "pts", "scores", "srv"};
    QCOMPARE(keysOf(answer), n >= 2 ? withAffine : withPts);
    QCOMPARE(answer.value("ok"), QVariant(true));
    const QVariantList pts = answer.value("pts").toList();
    QCOMPARE(pts.size(), n);
    const auto truth = fx.rig->world().fiducialsActual();
    for (int i = 0; i < n; ++i) {
        const QPointF p = pts[i].toPointF();
        const double off = std::hypot(p.x() - truth[size_t(i)][0], p.y() - truth[size_t(i)][1]);
        QVERIFY2(off < MmPerPx, qPrintable(QStringLiteral("point %1 off by %2 mm").arg(i).arg(off)));
    }
    QVERIFY(!fx.rig->security()->busy);
    QVERIFY(!servicetest::CameraRig::videoOn("Ucam"));
    if (n < 2)
        return;
    const QList<double> m = matrix(answer.value("affine").toString());
    QCOMPARE(m.size(), 6);
    for (const auto& corner : {std::array<double, 2>{0, 0}, {80, 0}, {80, 60}, {0, 60}}) {
        const auto ideal = b.nominal(corner[0], corner[1]);
        const auto real = b.actual(corner[0], corner[1]);
        const double x = m[0] * ideal[0] + m[1] * ideal[1] + m[2],
                     y = m[3] * ideal[0] + m[4] * ideal[1] + m[5];
        const double off = std::hypot(x - real[0], y - real[1]);
        QVERIFY2(off < 0.02,
                 qPrintable(
                     QStringLiteral("corner (%1, %2) off by %3 mm").arg(corner[0]).arg(corner[1]).arg(off)));
    }
    const double angle = answer.value("affineAngle").toDouble();
    QVERIFY2(std::abs(angle - 0.5) < 0.05, qPrintable(QString::number(angle)));
}

// Matches per point, read from the gantry moves (one move before each match): a mark centred at
// once; one 0.3 mm off; one seen by a camera coarser than the scale setting says (each correction
// leaves a quarter); and one whose offsets the setting undercorrects to a quarter, taken at the
// fourth match although still off. The template is cut at the camera's true scale, as taught.
void TestAffine::convergence_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("cameraMmPerPx");
    QTest::addColumn<double>("ucamScale");
    QTest::addColumn<int>("matches");
    QTest::newRow("centred") << 0.0 << 0.0 << MmPerPx << 1.5 << 1;
    QTest::newRow("0.3 mm off") << 0.3 << -0.2 << MmPerPx << 1.5 << 2;
    QTest::newRow("camera coarser than the setting") << 0.3 << -0.2 << 0.02 << 1.5 << 3;
    QTest::newRow("setting a quarter of the camera's scale") << 0.3 << -0.2 << MmPerPx << 0.375 << 4;
}

void TestAffine::convergence()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, cameraMmPerPx);
    QFETCH(double, ucamScale);
    QFETCH(int, matches);
    sim::CameraRig camera;
    camera.ucamMmPerPx = cameraMmPerPx;
    fx.cams.setRig(camera);
    DatabaseEvent::dbEventSolo->ucamScaleSet(ucamScale);
    const sim::Board b = board(dx, dy, 0);
    fx.rig->world().setBoard(b);
    const QVariantMap answer = fx.serve(request(b, 1, templateText(false, cameraMmPerPx)));
    QCOMPARE(answer.value("ok"), QVariant(true));
    QCOMPARE(motiontest::gantryMoves(fx.rig->core()), matches);
    QCOMPARE(search()->matchCnt, matches);
    const QPointF p = answer.value("pts").toList().value(0).toPointF();
    const auto truth = fx.rig->world().fiducialsActual().front();
    const double off = std::hypot(p.x() - truth[0], p.y() - truth[1]);
    if (matches < FiducialSearch::MaxMatches)
        QVERIFY2(off < MmPerPx, qPrintable(QString::number(off)));
    else
        QVERIFY2(off > 3 * MmPerPx, qPrintable(QString::number(off)));
}

// Templates decoded from colour and grey PNG both match; the client's answer carries its tag.
void TestAffine::templateForms_data()
{
    QTest::addColumn<bool>("grey");
    QTest::newRow("colour") << false;
    QTest::newRow("grey") << true;
}

void TestAffine::templateForms()
{
    QFETCH(bool, grey);
    const sim::Board b = board(0.3, -0.2, 0.5);
    fx.rig->world().setBoard(b);
    QVariantMap posted;
    QObject scope; // the handlers go with it, however the test ends
    const auto sent =
        connect(security(), &SecurityEvent::cppMsgChanged, &scope, [&](const QVariantMap& m) { posted = m; });
    MotionRun run;
    auto* sync = run.add<SecuritySync>();
    sync->in.msg = request(b, 1, templateText(grey));
    QVERIFY(run.run(30000));
    disconnect(sent);
    QCOMPARE(sync->out.msg.value("ok"), QVariant(true));
    QCOMPARE(sync->out.msg.value(SecuritySync::TagKey), posted.value(SecuritySync::TagKey));
}

// The points are measured but the transformation cannot be had: "ok" false, the points kept, and no
// matrix text for the assembly cycle to place with.
void TestAffine::noTransformation_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("body");
    QTest::newRow("matrix raises") << "affine_matrix"
                                   << "1 / 0";
    QTest::newRow("angle raises") << "affine_angle"
                                  << "1 / 0";
    QTest::newRow("angle no number") << "affine_angle"
                                     << "'12 degrees'";
    QTest::newRow("angle not finite") << "affine_angle"
                                      << "float('nan')";
    QTest::newRow("matrix no text") << "affine_matrix"
                                    << "[[1.0, 0.0, 0.0], [0.0, 1.0, 0.0]]";
}

void TestAffine::noTransformation()
{
    QFETCH(QString, function);
    QFETCH(QString, body);
    const sim::Board b = board(0.3, -0.2, 0.5);
    fx.rig->world().setBoard(b);
    QVERIFY(replaceBase(function, body));
    const QVariantMap answer = fx.serve(request(b, 2));
    QCOMPARE(keysOf(answer), (QStringList{"ok", "pts", "scores", "srv"}));
    QCOMPARE(answer.value("ok"), QVariant(false));
    QCOMPARE(answer.value("pts").toList().size(), 2);
}

// The marks are found, but 1 % farther apart than the job says: no transformation, "ok" false.
void TestAffine::boardOfAnotherSize()
{
    const sim::Board b = board(0, 0, 0);
    fx.rig->world().setBoard(b);
    QVariantMap req = request(b, 2);
    QVariantList pts = req.value("pts").toList();
    pts[1] = pts[1].toPointF() - QPointF(0.7, 0.5);
    req.insert("pts", pts);
    simtest::LogCapture log;
    const QVariantMap answer = fx.serve(req);
    QCOMPARE(keysOf(answer), (QStringList{"ok", "pts", "scores", "srv"}));
    QCOMPARE(answer.value("ok"), QVariant(false));
    QCOMPARE(answer.value("pts").toList().size(), 2);
    QVERIFY(log.has("transformation refused: scale"));
}

// The second mark is missing: "ok" false without points, naming the mark not found, the gantry still
// over the second point, the video closed and the service free.
void TestAffine::hiddenMark()
{
    const sim::Board b = board(0, 0, 0);
    fx.rig->world().setBoard(b);
    fx.rig->world().setFiducialHidden(1, true);
    simtest::LogCapture log;
    const QVariantMap answer = fx.serve(request(b, 3));
    QCOMPARE(keysOf(answer), (QStringList{"missed", "ok", "srv"}));
    QCOMPARE(answer.value("ok"), QVariant(false));
    QCOMPARE(answer.value("missed"), QVariant(2));
    const auto second = b.nominal(75, 55);
    QCOMPARE(fx.rig->world().gantryCounts(),
             (std::array<double, 2>{5000 + 100 * second[0], 40000 + 1000 * second[1]}));
    QCOMPARE(motiontest::gantryMoves(fx.rig->core()), 2);
    QVERIFY(log.has("mark 2 not found"));
    QVERIFY(!servicetest::CameraRig::videoOn("Ucam"));
    QVERIFY(!fx.rig->security()->busy);
}

// A pad 2.6 mm beside the mark that the template fits better than the mark itself (the mark is a
// little larger than the template was cut from), the camera sent a little off the mark: the mark is
// stored wherever the pad lies. Sent half way between the two, the search cannot tell which is meant
// and stores nothing.
void TestAffine::lookAlikePad_data()
{
    QTest::addColumn<QPointF>("pad"); // from the mark, mm
    QTest::addColumn<QPointF>("aim"); // the camera's first target, from the mark, mm
    QTest::addColumn<bool>("found");
    QTest::newRow("pad right, aimed left") << QPointF(2.6, 0) << QPointF(-0.47, 0) << true;
    QTest::newRow("pad right, aimed toward it") << QPointF(2.6, 0) << QPointF(0.47, 0) << true;
    QTest::newRow("pad left") << QPointF(-2.6, 0) << QPointF(0.3, 0.36) << true;
    QTest::newRow("pad above") << QPointF(0, 2.6) << QPointF(0.1, 0.46) << true;
    QTest::newRow("pad below, farther") << QPointF(0, -4) << QPointF(-0.33, -0.33) << true;
    QTest::newRow("pad diagonal") << QPointF(1.84, 1.84) << QPointF(0.33, 0.33) << true;
    QTest::newRow("aimed between the two") << QPointF(2.6, 0) << QPointF(1.3, 0) << false;
}

void TestAffine::lookAlikePad()
{
    QFETCH(QPointF, pad);
    QFETCH(QPointF, aim);
    QFETCH(bool, found);
    sim::Board b = board(0, 0, 0);
    b.fiducials = {{5, 5, 1.1, false}, {5 + pad.x(), 5 + pad.y(), 1.0, false}};
    fx.rig->world().setBoard(b);
    QVariantMap req = request(b, 1);
    req.insert("pts", QVariantList{req.value("pts").toList().value(0).toPointF() + aim});
    const QVariantMap answer = fx.serve(req);
    QCOMPARE(answer.value("ok"), QVariant(found));
    if (!found) {
        QVERIFY(search()->dst.isEmpty());
        return;
    }
    const QPointF p = answer.value("pts").toList().value(0).toPointF();
    const auto mark = fx.rig->world().fiducialsActual().front();
    const double off = std::hypot(p.x() - mark[0], p.y() - mark[1]);
    QVERIFY2(off < 0.1, qPrintable(QString("%1 mm from the mark").arg(off)));
}

// The first point's camera target lies beyond the X limit: the move is held there, nothing is stored.
void TestAffine::pointBeyondATravelLimit()
{
    const sim::Board b = board(0, 0, 0);
    fx.rig->world().setBoard(b);
    QVERIFY(motiontest::InstallCopy::set("LinerEncoder", "Max", "X", 20000));
    const QVariantMap answer = fx.serve(request(b, 2));
    QCOMPARE(keysOf(answer), (QStringList{"ok", "srv"}));
    QCOMPARE(answer.value("ok"), QVariant(false));
    QCOMPARE(motiontest::gantryMoves(fx.rig->core()), 1);
    QVERIFY(search()->dst.isEmpty());
}

void TestAffine::unusableRequests_data()
{
    const sim::Board b = board(0, 0, 0);
    QTest::addColumn<QVariantMap>("req");
    QVariantMap shortTmp = request(b, 2);
    shortTmp["tmp"] = shortTmp["tmp"].toList().mid(0, 1);
    QTest::newRow("tmp shorter than pts") << shortTmp;
    QTest::newRow("template no picture") << request(b, 2, QStringLiteral("bm90IGEgcGljdHVyZQ=="));
    QTest::newRow("template no base64") << request(b, 1, QStringLiteral("%%%"));
    QVariantMap badPoint = request(b, 2);
    badPoint["pts"] = QVariantList{QPointF(205, 105), QStringLiteral("here")};
    QTest::newRow("a point that is none") << badPoint;
    QVariantMap notLists = request(b, 1);
    notLists["pts"] = QStringLiteral("205,105");
    QTest::newRow("pts no list") << notLists;
}

// Answered "ok" false before anything moves: not even the protection (every safety flag cleared).
void TestAffine::unusableRequests()
{
    QFETCH(QVariantMap, req);
    fx.rig->world().setBoard(board(0, 0, 0));
    ServiceRig::safeFlags(false, false, false);
    const QVariantMap answer = fx.serve(req);
    QCOMPARE(keysOf(answer), (QStringList{"ok", "srv"}));
    QCOMPARE(answer.value("ok"), QVariant(false));
    QCOMPARE(fx.machineFrames(), 0);
    QVERIFY(!servicetest::CameraRig::videoOn("Ucam"));
}

// With a production run on screen: paused or not at the start x pause pressed during the run. The
// moves are never held, and the run is paused afterwards when it was paused before or meanwhile.
void TestAffine::pause_data()
{
    QTest::addColumn<bool>("pausedBefore");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("running, untouched") << false << false;
    QTest::newRow("running, pause pressed") << false << true;
    QTest::newRow("paused, untouched") << true << false;
    QTest::newRow("paused, pause pressed") << true << true;
}

void TestAffine::pause()
{
    QFETCH(bool, pausedBefore);
    QFETCH(bool, pressed);
    const sim::Board b = board(0.3, -0.2, 0);
    fx.rig->world().setBoard(b);
    PageEvent::pageEventSolo->currentPageSet("file");
    PageEvent::pageEventSolo->filePageSet("work");
    work()->workStateSet("active");
    work()->pauseSet(pausedBefore);
    bool pausedDuring = true;
    const auto press = connect(search()->get, &QState::entered, this, [&, pressed]() {
        pausedDuring = work()->pauseGet();
        if (pressed && search()->listCnt == 0 && search()->matchCnt == 0)
            work()->pauseSet(true);
    });
    const QVariantMap answer = fx.serve(request(b, 2));
    disconnect(press);
    QCOMPARE(answer.value("ok"), QVariant(true));
    QVERIFY(!pausedDuring || pressed);
    QCOMPARE(motiontest::gantryMoves(fx.rig->core()), 4);
    QCOMPARE(work()->pauseGet(), pausedBefore || pressed);
}

QTEST_GUILESS_MAIN(TestAffine)
#include "test_affine.moc"
