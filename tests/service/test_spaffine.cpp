// The special affine alignment in the running start-up machine: fiducial marks drawn by the simulated
// top camera on a board that is shifted and turned, found by the safety service's fiducial search as
// the special service runs it (protection through the safety service, block dialog, its own video),
// started, stopped and answered through "specialEvent".

#include "specialrig.h"

#include "fiducialsearch.h"
#include "locate.h"
#include "protection.h"
#include "spaffine.h"
#include "specialsrv.h"

#include <opencv2/imgcodecs.hpp>

#include <QRegularExpression>
#include <QScopeGuard>

#include <cmath>

using servicetest::ProtectionCount;
using servicetest::PublishLog;
using servicetest::SpecialRig;
using servicetest::special;
using servicetest::VideoLog;
using servicetest::gantryMoves;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
constexpr double Pixel = 0.015;   // mm of one top-camera pixel
constexpr double Diameter = 1.0;  // mm of a fiducial
const QPointF Centre(200, 150);

const QList<QPointF> Ideal{{150, 100}, {250, 200}};

// Where a board shifted by `shift` and turned by `degrees` about Centre puts an ideal point.
QPointF onBoard(QPointF p, double degrees, QPointF shift)
{
    const double a = degrees * M_PI / 180;
    const QPointF d = p - Centre;
    return Centre + QPointF(d.x() * std::cos(a) - d.y() * std::sin(a), d.x() * std::sin(a) + d.y() * std::cos(a)) + shift;
}

std::vector<sim::CameraWorld::Mark> marksAt(const QList<QPointF>& points)
{
    std::vector<sim::CameraWorld::Mark> out;
    for (const QPointF& p : points)
        out.push_back({p.x(), p.y(), Diameter});
    return out;
}

QString fiducialTemplate() { return servicetest::fiducialText(Diameter, Pixel); }

QVariantList copies(int n, const QString& text)
{
    QVariantList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

QVariantList asList(const QList<QPointF>& points)
{
    QVariantList out;
    for (const QPointF& p : points)
        out << p;
    return out;
}

// The matrix text "[[a, b, c], [d, e, f]]" applied to a point.
QPointF apply(const QString& affine, QPointF p)
{
    QList<double> v;
    const QRegularExpression number(QStringLiteral("-?[0-9.]+(e-?[0-9]+)?"));
    for (auto it = number.globalMatch(affine); it.hasNext();)
        v << it.next().captured(0).toDouble();
    if (v.size() != 6)
        return QPointF(-1e9, -1e9);
    return QPointF(v[0] * p.x() + v[1] * p.y() + v[2], v[3] * p.x() + v[4] * p.y() + v[5]);
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// A panel's marks as a board turned by `degrees` about its first mark and shifted by `shift` puts them.
QList<QPointF> onPanel(const QList<QPointF>& marks, double degrees, QPointF shift)
{
    const double a = degrees * M_PI / 180;
    QList<QPointF> out;
    for (const QPointF& p : marks) {
        const QPointF d = p - marks[0];
        out << marks[0] +
                   QPointF(d.x() * std::cos(a) - d.y() * std::sin(a),
                           d.x() * std::sin(a) + d.y() * std::cos(a)) +
                   shift;
    }
    return out;
}
}

class TestSpAffine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        rig = std::make_unique<SpecialRig>();
        QVERIFY(rig->ok());
        QVERIFY(rig->services.open());
        temp = fiducialTemplate();
        QVERIFY(!temp.isEmpty());
    }
    void init() { QVERIFY(rig->reset()); }
    void cleanupTestCase() { rig.reset(); }

    void turnedBoard();
    void marksFoundAtOnceTwoMoves();
    void hiddenMark();
    void judgedMarksKeepTheirScale_data();
    void judgedMarksKeepTheirScale();
    void unusableRequestsMoveNothing_data();
    void unusableRequestsMoveNothing();
    void startDuringTheRunChangesNothing();
    void stopDuringTheSecondPoint();
    void searchedAtTheAims_data();
    void searchedAtTheAims();
    void followsTheMarksFound_data();
    void followsTheMarksFound();
    void wideReachTakesTheOneMarkThere_data();
    void wideReachTakesTheOneMarkThere();
    void gates_data();
    void gates();

private:
    bool run(const QList<QPointF>& points, const QVariantList& templates = {}, int ms = 30000,
             const QVariantMap& seek = {})
    {
        special()->affinePtsSet(asList(points));
        special()->affineSeekSet(seek);
        special()->affineTmpSet(templates.isEmpty() ? copies(points.size(), temp) : templates);
        special()->affineBusySet(true);
        return waitUntil([]() { return !special()->affineBusyGet(); }, ms);
    }
    SpAffine* service() { return rig->services.root()->service->special->affine; }
    std::unique_ptr<SpecialRig> rig;
    QString temp;
};

// The measured points are the true marks; the matrix maps the ideal points onto them; the angle is
// the board's.
void TestSpAffine::turnedBoard()
{
    const double angle = 0.4;
    const QPointF shift(0.15, -0.1);
    const QList<QPointF> truth{onBoard(Ideal[0], angle, shift), onBoard(Ideal[1], angle, shift)};
    rig->setFiducials(marksAt(truth));
    PublishLog log(&SpecialEvent::affineOutChanged, &SpecialEvent::affineBusyChanged);
    VideoLog video;
    ProtectionCount protections(rig->services.security());
    QVERIFY(run(Ideal));
    const QVariantMap out = special()->affineOutGet();
    QVERIFY2(out.value("ok").toBool(), qPrintable(QVariant(out).toString()));
    QVERIFY(!out.contains("srv"));
    const QVariantList pts = out.value("pts").toList();
    QCOMPARE(pts.size(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY2(distance(pts[i].toPointF(), truth[i]) <= Pixel,
                 qPrintable(QString("point %1 off by %2 mm").arg(i).arg(distance(pts[i].toPointF(), truth[i]))));
    for (int i = 0; i < 2; ++i)
        QVERIFY(distance(apply(out.value("affine").toString(), Ideal[i]), pts[i].toPointF()) <= 0.005);
    QVERIFY2(std::fabs(out.value("affineAngle").toDouble() - angle) <= 0.02, qPrintable(out.value("affineAngle").toString()));
    QCOMPARE(protections.count, 1);
    QCOMPARE(log.events, QStringList({"block open 锚定...", "busy", "out", "idle", "block close"}));
    QCOMPARE(video.count("OpenVideo Ucam"), 1);
    QCOMPARE(video.requests.first().value("delay").toInt(), SpAffine::OpenDelay);
    QCOMPARE(video.count("CloseVideo Ucam"), 1);
    QVERIFY(!rig->videoOn("Ucam"));
}

void TestSpAffine::marksFoundAtOnceTwoMoves()
{
    rig->setFiducials(marksAt({Ideal[0] + QPointF(0.02, -0.02), Ideal[1] + QPointF(-0.02, 0.015)}));
    QVERIFY(run(Ideal));
    QVERIFY(special()->affineOutGet().value("ok").toBool());
    QCOMPARE(gantryMoves(rig->services.core()), 2);
}

void TestSpAffine::hiddenMark()
{
    rig->setFiducials(marksAt({Ideal[0]}));
    QVERIFY(run(Ideal));
    QCOMPARE(special()->affineOutGet(), QVariantMap({{"ok", false}, {"missed", 2}})); // which mark was not found
    QVERIFY(!rig->videoOn("Ucam"));
}

void TestSpAffine::judgedMarksKeepTheirScale_data()
{
    QTest::addColumn<bool>("judged");
    QTest::newRow("the search's verdict") << false;
    QTest::newRow("judged by the caller") << true;
}

// Marks 141 mm apart found 1 mm farther apart (a scale of 1.007): the search refuses them by their
// scale, unless the caller judges what it found (a look again, set against earlier finds); then it
// answers the marks and their transformation.
void TestSpAffine::judgedMarksKeepTheirScale()
{
    QFETCH(bool, judged);
    const QPointF stretch = (Ideal[1] - Ideal[0]) / distance(Ideal[1], Ideal[0]) / 2;
    const QList<QPointF> truth{Ideal[0] - stretch, Ideal[1] + stretch};
    rig->setFiducials(marksAt(truth));
    QVERIFY(run(Ideal, {}, 30000, {{"aims", asList(truth)}, {"judged", judged}}));
    const QVariantMap out = special()->affineOutGet();
    QCOMPARE(out.value("ok").toBool(), judged);
    if (!judged)
        return;
    const QVariantList pts = out.value("pts").toList();
    QCOMPARE(pts.size(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY(distance(pts[i].toPointF(), truth[i]) <= Pixel);
    QVERIFY(out.value("affine").toString().startsWith("[["));
}

void TestSpAffine::unusableRequestsMoveNothing_data()
{
    QTest::addColumn<int>("templates");
    QTest::addColumn<bool>("decodable");
    QTest::addColumn<QVariantMap>("seek");
    QTest::newRow("fewer templates than points") << 1 << true << QVariantMap();
    QTest::newRow("a template that is no picture") << 2 << false << QVariantMap();
    const QVariantList aims{QPointF(10, 20), QPointF(60, 20)};
    QTest::newRow("aims that are no list") << 2 << true << QVariantMap{{"aims", "10, 20"}};
    QTest::newRow("a reach that is no distance") << 2 << true << QVariantMap{{"aims", aims}, {"reach", -1.0}};
    QTest::newRow("a reach that is text") << 2 << true << QVariantMap{{"aims", aims}, {"reach", "1"}};
    QTest::newRow("judged neither true nor false") << 2 << true << QVariantMap{{"judged", 1}};
    QTest::newRow("a way to seek it does not know") << 2 << true << QVariantMap{{"nearby", true}};
}

void TestSpAffine::unusableRequestsMoveNothing()
{
    QFETCH(int, templates);
    QFETCH(bool, decodable);
    QFETCH(QVariantMap, seek);
    rig->setFiducials(marksAt(Ideal));
    QVariantList tmp = copies(templates, temp);
    if (!decodable)
        tmp[1] = QStringLiteral("bm90IGEgcGljdHVyZQ==");
    VideoLog video;
    QVERIFY(run(Ideal, tmp, 30000, seek));
    QCOMPARE(special()->affineOutGet(), QVariantMap({{"ok", false}}));
    QCOMPARE(gantryMoves(rig->services.core()), 0);
    QCOMPARE(video.count("OpenVideo Ucam"), 0);
}

// Points and templates are taken only for a run about to start.
void TestSpAffine::startDuringTheRunChangesNothing()
{
    rig->setFiducials(marksAt(Ideal));
    rig->services.core().setTimeScale(1.0);
    special()->affinePtsSet(asList(Ideal));
    special()->affineTmpSet({temp, temp});
    special()->affineBusySet(true);
    QVERIFY(waitUntil([this]() { return service()->affine->loc->active(); }, 5000));
    special()->affinePtsSet(asList({QPointF(300, 120), Ideal[0], Ideal[1]}));
    special()->affineTmpSet({temp});
    special()->affineBusySet(true);
    QVERIFY(waitUntil([]() { return !special()->affineBusyGet(); }, 30000));
    const QVariantMap out = special()->affineOutGet();
    QVERIFY(out.value("ok").toBool());
    const QVariantList pts = out.value("pts").toList();
    QCOMPARE(pts.size(), 2);
    QVERIFY(distance(pts[0].toPointF(), Ideal[0]) <= Pixel);
    QVERIFY(distance(pts[1].toPointF(), Ideal[1]) <= Pixel);
}

void TestSpAffine::stopDuringTheSecondPoint()
{
    rig->setFiducials(marksAt(Ideal));
    rig->services.core().setTimeScale(1.0);
    const auto stop = connect(service()->affine->loc, &QState::entered, this, [this]() {
        if (service()->affine->listCnt == 1)
            QTimer::singleShot(10, []() { special()->affineBusySet(false); });
    });
    special()->affineOutSet({{"ok", true}});
    PublishLog log(&SpecialEvent::affineOutChanged, &SpecialEvent::affineBusyChanged);
    VideoLog video;
    special()->affinePtsSet(asList(Ideal));
    special()->affineTmpSet({temp, temp});
    special()->affineBusySet(true);
    QVERIFY(waitUntil([this]() { return service()->wait->active(); }, 30000));
    disconnect(stop);
    QVERIFY2(special()->affineOutGet().isEmpty(), qPrintable(QVariant(special()->affineOutGet()).toString() + " " + QString::number(special()->affineOutGet().size())));
    QVERIFY(!special()->affineBusyGet());
    QCOMPARE(video.count("CloseVideo Ucam"), 1);
    QVERIFY2(log.events.mid(log.events.indexOf("out"), 3) == QStringList({"out", "idle", "block close"}), qPrintable(log.events.join(", ")));
    // The service's own clearing of the flag did not end anything later.
    spin(100);
    QVERIFY(service()->wait->active());
}

void TestSpAffine::searchedAtTheAims_data()
{
    QTest::addColumn<int>("aims"); // how many of the true marks are given as aims
    QTest::addColumn<QPointF>("miss"); // how far the aims lie from the true marks, mm
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("moves"); // -1: not counted
    QTest::addColumn<bool>("follow"); // as the run asks: the aims hold all the same
    QTest::addColumn<double>("reach"); // how far from its aim a mark may lie; 0: not given
    QTest::addColumn<int>("missed"); // the point whose mark was not where it should lie, from 1; 0 none
    const QPointF near(0.01, -0.01);
    QTest::newRow("at the points") << 0 << near << false << -1 << false << 0.0 << 1;
    QTest::newRow("at the aims") << 2 << near << true << 2 << false << 0.0 << 0;
    QTest::newRow("aims for one point of two") << 1 << near << false << 0 << false << 0.0 << 0;
    QTest::newRow("aims missing by a fifth of a millimetre")
        << 2 << QPointF(0.15, -0.12) << true << -1 << false << 0.0 << 0;
    // The mark found lies farther from its aim than a fit can be wrong by: it is not taken.
    QTest::newRow("aims missing by 0.7 mm") << 2 << QPointF(0.5, 0.5) << false << 1 << false << 0.0 << 1;
    QTest::newRow("aims missing by 0.7 mm, following") << 2 << QPointF(0.5, 0.5) << false << 1 << true << 0.0 << 1;
    // Aims by a shift alone (the marks known say nothing of the turn): taken as far as the caller says.
    QTest::newRow("aims missing by 0.7 mm, within their reach") << 2 << QPointF(0.5, 0.5) << true << -1 << true << 1.0 << 0;
    QTest::newRow("aims missing by 0.7 mm, beyond their reach") << 2 << QPointF(0.5, 0.5) << false << 1 << true << 0.6 << 1;
}

// A board 3.1 mm off its taught place, each mark with a neighbour's 7 mm beyond it: seen from the
// taught point the neighbour's mark lies about as near as its own, and the search stops. Sent where
// the board lies, the camera finds each mark at once, and the transformation is still the one from
// the taught points; the aims serve that one run. A mark found more than half a millimetre from its
// aim stops the search at that mark.
void TestSpAffine::searchedAtTheAims()
{
    QFETCH(int, aims);
    QFETCH(QPointF, miss);
    QFETCH(bool, ok);
    QFETCH(int, moves);
    QFETCH(bool, follow);
    QFETCH(double, reach);
    QFETCH(int, missed);
    const QPointF off(0.3, 3.1), neighbour(0, -7);
    const QList<QPointF> truth{Ideal[0] + off, Ideal[1] + off};
    rig->setFiducials(marksAt({truth[0], truth[1], truth[0] + neighbour, truth[1] + neighbour}));
    QList<QPointF> aimed;
    for (int i = 0; i < aims; ++i)
        aimed << truth[i] + miss;
    QVariantMap seek{{"aims", asList(aimed)}, {"follow", follow}};
    if (reach > 0)
        seek.insert("reach", reach);
    QVERIFY(run(Ideal, {}, 30000, seek));
    QVERIFY(special()->affineSeekGet().isEmpty());
    const QVariantMap out = special()->affineOutGet();
    QCOMPARE(out.value("ok").toBool(), ok);
    if (moves >= 0)
        QCOMPARE(gantryMoves(rig->services.core()), moves);
    if (!ok) {
        QCOMPARE(out, missed ? QVariantMap({{"ok", false}, {"missed", missed}}) : QVariantMap({{"ok", false}}));
        return;
    }
    const QVariantList pts = out.value("pts").toList();
    QCOMPARE(pts.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(distance(pts[i].toPointF(), truth[i]) <= Pixel);
        QVERIFY(distance(apply(out.value("affine").toString(), Ideal[i]), pts[i].toPointF()) <= 0.005);
    }
    QVERIFY(std::fabs(out.value("affineAngle").toDouble()) <= 0.01);
    // The next caller that gives no aims is searched at its points.
    rig->setFiducials(marksAt(Ideal));
    QVERIFY(run(Ideal));
    QVERIFY(special()->affineOutGet().value("ok").toBool());
}

void TestSpAffine::followsTheMarksFound_data()
{
    QTest::addColumn<QList<QPointF>>("taught");
    QTest::addColumn<QList<QPointF>>("drawn"); // where the marks lie on the platform
    QTest::addColumn<bool>("follow");
    QTest::addColumn<double>("timeScale");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<QPointF>>("looks"); // where the camera first looks for each mark
    // A panel's two marks on its diagonal, 80.6 mm apart; the board turned 3 degrees about the first
    // and shifted 10.6 mm: the second lies 11.2 mm left of where it was taught, beyond the picture
    // (10.5 mm to its edge), and 4.2 mm from where the first mark's shift puts it.
    const QList<QPointF> pair{{150, 100}, {190, 170}};
    const QPointF shift(-7.5, 7.5);
    const QList<QPointF> turned = onPanel(pair, 3, shift);
    QTest::newRow("followed") << pair << turned << true << 0.0 << true
                              << QList<QPointF>{pair[0], pair[1] + shift};
    QTest::newRow("followed at the machine's speed")
        << pair << turned << true << 1.0 << true << QList<QPointF>{pair[0], pair[1] + shift};
    // The editor's panel check and the bank calibration: sought where taught, as before.
    QTest::newRow("not followed") << pair << turned << false << 0.0 << false << pair;
    // Two marks found fix the board's turn: the third is looked for where it lies.
    const QList<QPointF> three{{150, 100}, {190, 170}, {150, 170}};
    const QList<QPointF> threeTurned = onPanel(three, 3, shift);
    QTest::newRow("a third mark by the first two")
        << three << threeTurned << true << 0.0 << true
        << QList<QPointF>{three[0], three[1] + shift, threeTurned[2]};
    // A look-alike 4 mm off the second mark's place (the mark itself covered) turns and stretches the
    // fit of two marks 10 mm apart so far that it puts the third 40 mm off where it was taught, beyond
    // the 31.6 mm a board 95 mm from them can lie: the third is looked for where it was taught (and
    // the answer refuses the stretched fit).
    const QList<QPointF> line{{150, 100}, {160, 100}, {250, 100}};
    QTest::newRow("a fit beyond where a board can lie")
        << line << QList<QPointF>{line[0], {160, 104}, line[2]} << true << 0.0 << false << line;
}

// Once a panel's first mark is found, the search looks for the next where the marks found put them.
void TestSpAffine::followsTheMarksFound()
{
    QFETCH(QList<QPointF>, taught);
    QFETCH(QList<QPointF>, drawn);
    QFETCH(bool, follow);
    QFETCH(double, timeScale);
    QFETCH(bool, ok);
    QFETCH(QList<QPointF>, looks);
    rig->setFiducials(marksAt(drawn));
    rig->services.core().setTimeScale(timeScale);
    const auto restore = qScopeGuard([this]() { rig->services.core().setTimeScale(0.0); });
    QList<QPointF> looked;
    FiducialSearch* search = service()->affine;
    const auto first = connect(search->loc, &QState::entered, this, [&looked, search]() {
        if (search->matchCnt == 0)
            looked << search->pos;
    });
    QVERIFY(run(taught, {}, 60000, {{"follow", follow}}));
    disconnect(first);
    QVERIFY(special()->affineSeekGet().isEmpty());
    const QVariantMap out = special()->affineOutGet();
    QVERIFY2(out.value("ok").toBool() == ok, qPrintable(QVariant(out).toString()));
    QCOMPARE(looked.size(), looks.size());
    for (int i = 0; i < looks.size(); ++i)
        QVERIFY2(distance(looked[i], looks[i]) <= 0.05,
                 qPrintable(QString("mark %1 first looked for at (%2, %3)")
                                .arg(i + 1)
                                .arg(looked[i].x())
                                .arg(looked[i].y())));
    if (!ok)
        return;
    const QVariantList pts = out.value("pts").toList();
    QCOMPARE(pts.size(), drawn.size());
    for (int i = 0; i < drawn.size(); ++i)
        QVERIFY(distance(pts[i].toPointF(), drawn[i]) <= Pixel);
}

void TestSpAffine::wideReachTakesTheOneMarkThere_data()
{
    QTest::addColumn<QPointF>("miss");      // where the mark lies from its aim, mm
    QTest::addColumn<QPointF>("lookAlike"); // from the mark, mm; none at (0, 0)
    QTest::addColumn<double>("reach");      // 0: not given (AimReachMm)
    QTest::addColumn<QString>("answer");    // "mark", "alike" or "none"
    QTest::addColumn<int>("moves");         // -1: not counted
    // A panel's mark sought where one mark 50 mm away puts it, as far as a turn of 10 degrees can carry
    // it (8.7 mm); the board lies turned 1.7 degrees, its mark 1.5 mm below the aim. A look-alike
    // across the marks' line lies above it: at 2 mm it is nearer the aim than the mark.
    const QPointF below(0, -1.5);
    QTest::newRow("no look-alike") << below << QPointF() << 8.7 << "mark" << 2;
    QTest::newRow("a look-alike 0.5 mm across") << below << QPointF(0, 0.5) << 8.7 << "alike" << 1;
    QTest::newRow("a look-alike 2 mm across") << below << QPointF(0, 2) << 8.7 << "alike" << 1;
    QTest::newRow("a look-alike 5 mm across") << below << QPointF(0, 5) << 8.7 << "alike" << 1;
    QTest::newRow("a look-alike beyond the reach") << below << QPointF(0, 5) << 3.0 << "mark" << 2;
    // A reach wider than the picture shows about the aim (10.5 mm to its edges) is seen in more
    // pictures: a look-alike only they show stops the search; a mark only they show is taken.
    QTest::newRow("a look-alike beyond the first picture")
        << QPointF() << QPointF(12, 0) << 14.0 << "alike" << 9;
    QTest::newRow("the mark beyond the first picture") << QPointF(12, 0) << QPointF() << 14.0 << "mark" << 10;
    QTest::newRow("marks beyond the reach alone") << QPointF(0, 16) << QPointF(0, -32) << 14.0 << "none" << 9;
    // Within the narrow reach nearness tells: the mark at the aim is taken in one picture.
    QTest::newRow("a look-alike 2 mm across, narrow reach")
        << QPointF() << QPointF(0, 2) << 0.0 << "mark" << 1;
}

// A reach beyond AimReachMm takes a mark only where it is the one place there that matches its
// template alike the best: two alike stop the search, naming both places. Marks 0.4 mm across, so
// that one 0.5 mm from another lies apart from it.
void TestSpAffine::wideReachTakesTheOneMarkThere()
{
    QFETCH(QPointF, miss);
    QFETCH(QPointF, lookAlike);
    QFETCH(double, reach);
    QFETCH(QString, answer);
    QFETCH(int, moves);
    constexpr double Small = 0.4;
    const QPointF taught(215, 117.5), aim = taught + QPointF(0.3, -0.2), mark = aim + miss;
    std::vector<sim::CameraWorld::Mark> drawn{{mark.x(), mark.y(), Small}};
    if (!lookAlike.isNull())
        drawn.push_back({mark.x() + lookAlike.x(), mark.y() + lookAlike.y(), Small});
    rig->setFiducials(drawn);
    QVariantMap seek{{"aims", asList({aim})}, {"follow", true}};
    if (reach > 0)
        seek.insert("reach", reach);
    QVERIFY(run({taught}, {servicetest::fiducialText(Small, Pixel)}, 60000, seek));
    const QVariantMap out = special()->affineOutGet();
    QVERIFY2(out.value("ok").toBool() == (answer == "mark"), qPrintable(QVariant(out).toString()));
    if (moves >= 0)
        QCOMPARE(gantryMoves(rig->services.core()), moves);
    if (answer == "mark") {
        QVERIFY(distance(out.value("pts").toList().value(0).toPointF(), mark) <= Pixel);
        return;
    }
    if (answer == "none") { // the mark not found is named
        QCOMPARE(out, QVariantMap({{"ok", false}, {"missed", 1}}));
        return;
    }
    QCOMPARE(out.value("mark").toInt(), 1);
    const QVariantList places = out.value("alike").toList();
    QCOMPARE(places.size(), 2);
    const QPointF first = places[0].toPointF(), second = places[1].toPointF(), other = mark + lookAlike;
    QVERIFY2((distance(first, mark) <= 2 * Pixel && distance(second, other) <= 2 * Pixel) ||
                 (distance(first, other) <= 2 * Pixel && distance(second, mark) <= 2 * Pixel),
             qPrintable(QVariant(places).toString()));
}

void TestSpAffine::gates_data()
{
    QTest::addColumn<bool>("pausedRun");
    QTest::addColumn<bool>("coverOpen");
    QTest::newRow("a paused production run on screen") << true << false;
    QTest::newRow("an open cover") << false << true;
}

// The motion gate lets the search through a paused run on screen; an open cover holds it until closed.
void TestSpAffine::gates()
{
    QFETCH(bool, pausedRun);
    QFETCH(bool, coverOpen);
    rig->setFiducials(marksAt(Ideal));
    if (pausedRun) {
        PageEvent::pageEventSolo->currentPageSet("file");
        PageEvent::pageEventSolo->filePageSet("work");
        WorkEvent::workEventSolo->workStateSet("active");
        WorkEvent::workEventSolo->pauseSet(true);
    }
    if (coverOpen) {
        rig->services.world().setCover(false);
        QVERIFY(waitUntil([]() { return !SecurityEvent::SecurityEventSolo->safeCoverGet(); }, 2000));
        QTimer::singleShot(600, [this]() { rig->services.world().setCover(true); });
    }
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run(Ideal));
    QVERIFY(special()->affineOutGet().value("ok").toBool());
    if (coverOpen)
        QVERIFY(clock.elapsed() >= 550);
    if (pausedRun)
        QVERIFY(WorkEvent::workEventSolo->pauseGet());
    WorkEvent::workEventSolo->pauseSet(false);
}

QTEST_MAIN(TestSpAffine)
#include "test_spaffine.moc"
