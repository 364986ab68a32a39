// The part-handling motions' rules without a machine: the scan parameter string, the stack names,
// the feed stroke and its half-step phases, the size verdict of a measured part, and how every
// fillIn fills the motion from a component record.

#include "ccdalign.h"
#include "component.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "feed.h"
#include "pick.h"
#include "place.h"
#include "records.h"
#include "stackname.h"

#include <QtTest>

namespace {
using testkit::record;

// A component as the job file's views give it (numbers partly stored as text, as SQLite hands them).
QVariantMap component()
{
    // The fillIn expectations below are traced from these values and the bases set in
    // initTestCase. HoldingHeight 1.5 plus Thickness 0.5 gives the holding height 2.0 used for
    // aligning and picking. PickHeight -0.1 on the pick base -15 gives -15.1. Pitch "2" and
    // PeelForce "12" arrive as text but must read as the integers 2 and 12.
    return {{"Stack", "LeftStack07"},      {"Pitch", "2"},          {"MovingSpeed", 90},
            {"PeelSpeed", 60},             {"PeelForce", "12"},     {"NeedleFix", 0.5},
            {"NeedleBack", "0.3"},         {"PickOffsetX", 0.1},    {"PickOffsetY", -0.2},
            {"PickVacuumTime", 0.25},      {"PickHeight", -0.1},    {"HoldingHeight", 1.5},
            {"Thickness", 0.5},            {"PickSpeed", 70},       {"Accuracy", "High"},
            {"AligmentMethod", "3DSensor"}, {"3DSensor", "@Top=0.1;Range=45;"},
            {"StackRotation", 90},         {"Rotation", -45},       {"Length", 1.0},
            {"Width", 0.5},                {"Deviation", 0.1},      {"X", 200.5},
            {"Y", 150.25},                 {"PlaceVacuumTime", 0.1}, {"PlaceHeightOffset", 0.2},
            {"PlaceSpeed", 110}};
}
}

// Each X_data/X slot pair runs X once per data row; the unpaired slots each check one fixed case.
class TestHandlingSteps : public QObject
{
    Q_OBJECT

private slots:
    // Both bases are set once for the whole run because later expectations add to them: the pick
    // and dump heights are -15.1, and the place height is 0.2 - 16 + 0.5.
    void initTestCase()
    {
        DatabaseEvent::dbEventSolo->pickHeightBaseSet(-15);
        DatabaseEvent::dbEventSolo->placeHeightBaseSet(-16);
    }
    // Tape phases live in TapeFeed, not in any one motion, so they are reset before every test
    // function and every data row. Without this, the phase one row leaves behind would become the
    // next row's starting phase.
    void init() { TapeFeed::resetPhases(); }

    void scanParam_data();
    void scanParam();
    void stackNames_data();
    void stackNames();
    void feedStrokes_data();
    void feedStrokes();
    void feedPhasesPerStack();
    void verdict_data();
    void verdict();
    void axialRotate();
    void rotationOff_data();
    void rotationOff();
    void sweepEnds_data();
    void sweepEnds();
    void accuracySpeeds();

    void componentReading_data();
    void componentReading();
    void fillInAlignment();
    void fillInAlignmentCancels_data();
    void fillInAlignmentCancels();
    void fillInPickPlaceDump();
    void fillInFeeds();
    void emptyRecordCancels();
};

// A record's stored value as the motions read it: a parameter that is no finite number reads as 0
// (and a whole number beyond an int as 0), where the part goes is refused unless a number, a blank
// Rotation being 0 degrees.
void TestHandlingSteps::componentReading_data()
{
    // Each row stores one value that is read three ways: as a number, as a rounded integer and as
    // the Rotation of a place.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("turned"); // Component::rotation has a value
    QTest::addColumn<double>("rotation");
    // Halves round upward: 12.5 reads as the integer 13, while -2.5 reads as -2.
    QTest::newRow("text 12.5") << QVariant("12.5") << 12.5 << 13 << true << 12.5;
    QTest::newRow("real -2.5") << QVariant(-2.5) << -2.5 << -2 << true << -2.5;
    QTest::newRow("whole 90") << QVariant(qlonglong(90)) << 90.0 << 90 << true << 90.0;
    QTest::newRow("text with blanks") << QVariant(" 7 ") << 7.0 << 7 << true << 7.0;
    // Text that is not a number, such as "abc" or "1_0", reads as 0 and leaves Rotation without a
    // value, so targetFault names "Rotation"; text or real NaN and infinity go the same way.
    QTest::newRow("abc") << QVariant("abc") << 0.0 << 0 << false << 0.0;
    QTest::newRow("1_0") << QVariant("1_0") << 0.0 << 0 << false << 0.0;
    QTest::newRow("text nan") << QVariant("nan") << 0.0 << 0 << false << 0.0;
    QTest::newRow("text -inf") << QVariant("-inf") << 0.0 << 0 << false << 0.0;
    QTest::newRow("real NaN") << QVariant(qQNaN()) << 0.0 << 0 << false << 0.0;
    QTest::newRow("real infinity") << QVariant(qInf()) << 0.0 << 0 << false << 0.0;
    // Empty text, blanks and SQL NULL read as 0 and still count as a Rotation of 0 degrees, unlike
    // the non-numeric rows above.
    QTest::newRow("empty") << QVariant("") << 0.0 << 0 << true << 0.0;
    QTest::newRow("blanks") << QVariant("  ") << 0.0 << 0 << true << 0.0;
    QTest::newRow("NULL") << QVariant(QVariant::String) << 0.0 << 0 << true << 0.0;
    // 1e300 is finite, so it reads in full as a double and as a rotation. It does not fit an int,
    // so the integer reading falls back to 0. 2147483647 still reads unchanged as an integer.
    QTest::newRow("1e300: beyond an int") << QVariant("1e300") << 1e300 << 0 << true << 1e300;
    QTest::newRow("-1e300 real") << QVariant(-1e300) << -1e300 << 0 << true << -1e300;
    QTest::newRow("the largest int") << QVariant("2147483647") << 2147483647.0 << 2147483647 << true << 2147483647.0;
}

void TestHandlingSteps::componentReading()
{
    QFETCH(QVariant, stored);
    QFETCH(double, number);
    QFETCH(int, integer);
    QFETCH(bool, turned);
    QFETCH(double, rotation);
    // The record holds only PickSpeed, so number and integer are both looked up by that field
    // name.
    const QSqlRecord parameter = record({{"PickSpeed", stored}});
    QCOMPARE(Component::number(parameter, "PickSpeed"), number);
    QCOMPARE(Component::integer(parameter, "PickSpeed"), integer);
    // X and Y are fixed valid numbers here, so any fault targetFault reports can only come from
    // the stored Rotation.
    const QSqlRecord turn = record({{"X", 1}, {"Y", 2}, {"Rotation", stored}});
    const std::optional<double> read = Component::rotation(turn);
    QCOMPARE(read.has_value(), turned);
    QCOMPARE(read.value_or(0), rotation);
    QCOMPARE(Component::targetFault(turn), turned ? QString() : QString("Rotation"));
    // X and Y have no blank reading: a blank place is refused.
    const QSqlRecord place = record({{"X", stored}, {"Y", stored}, {"Rotation", 0}});
    // Whether X and Y are accepted follows DbValue::toNumber, which gives no value for the blank
    // rows, while Rotation treats the same blanks as 0. When both coordinates are refused, the
    // fault lists them as "X, Y".
    const bool placed = DbValue::toNumber(stored).has_value();
    QCOMPARE(Component::targetFault(place), placed ? QString() : QString("X, Y"));
}

void TestHandlingSteps::scanParam_data()
{
    // Thickness is 0.5 in every row, so the height column shows how each mode uses it. Top keeps
    // the given value. Bottom subtracts it from the thickness: 0.5 - 0.2 = 0.3. Middle takes half
    // the thickness less the value: 0.25 - 0.05 = 0.2.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("thickness");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("range");
    QTest::addColumn<bool>("ok");
    QTest::newRow("top") << "@Top=0.1;Range=45;" << 0.5 << 0.1 << 45.0 << true;
    QTest::newRow("bottom") << "@Bottom=0.2;Range=90;" << 0.5 << 0.3 << 90.0 << true;
    QTest::newRow("middle") << "@Middle;Range=45;" << 0.5 << 0.25 << 45.0 << true;
    QTest::newRow("middle with h") << "@Middle=0.05;Range=180;" << 0.5 << 0.2 << 180.0 << true;
    // A mode without "=" or with a non-numeric height gives height 0 but still a usable scan. An
    // unrecognised mode such as Side is read like Top.
    QTest::newRow("top alone") << "@Top;Range=45;" << 0.5 << 0.0 << 45.0 << true;
    QTest::newRow("other mode") << "@Side=0.15;Range=90;" << 0.5 << 0.15 << 90.0 << true;
    QTest::newRow("height no number") << "@Top=x;Range=45;" << 0.5 << 0.0 << 45.0 << true;
    // The value after the second option's "=" is read whatever that option is called, so
    // "Angle=90" serves as the range just as "Range=90" does.
    QTest::newRow("key word not looked at") << "@Top=0.1;Angle=90;" << 0.5 << 0.1 << 90.0 << true;
    // What gives no scan: the motions cancel with a log line instead of indexing past the text.
    QTest::newRow("empty") << "" << 0.5 << 0.0 << 0.0 << false;
    QTest::newRow("no range option") << "@Top=0.1;" << 0.5 << 0.1 << 0.0 << false;
    QTest::newRow("range without =") << "@Top=0.1;Range;" << 0.5 << 0.1 << 0.0 << false;
    QTest::newRow("range no number") << "@Top=0.1;Range=wide;" << 0.5 << 0.1 << 0.0 << false;
    // A range of 0 and a range of 400 are both refused, while 180 passes.
    QTest::newRow("range 0") << "@Top=0.1;Range=0;" << 0.5 << 0.1 << 0.0 << false;
    QTest::newRow("range too wide") << "@Top=0.1;Range=400;" << 0.5 << 0.1 << 400.0 << false;
}

void TestHandlingSteps::scanParam()
{
    QFETCH(QString, text);
    QFETCH(double, thickness);
    QFETCH(double, height);
    QFETCH(double, range);
    QFETCH(bool, ok);
    const ScanParam p = ScanParam::read(text, thickness);
    QCOMPARE(p.ok(), ok);
    // The height is checked on failed reads too: a read refused at its range still returns the
    // height parsed before it, such as 0.1 for "@Top=0.1;".
    QVERIFY(qAbs(p.scanHeight - height) < 1e-12);
    // The range of a refused read is not compared.
    if (ok)
        QCOMPARE(p.scanRange, range);
}

void TestHandlingSteps::stackNames_data()
{
    // Numbers are bounded per kind: LeftStack accepts 1 to 29, VibrationFeeder up to 30, Tray up
    // to 90 and Bulk up to 99. An out-of-range number keeps its kind and number but fails. A name
    // matching no kind, including Bulk100, wrong case, trailing text or a minus sign, gives kind
    // None and number 0.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("ok");
    using K = Stack::Kind;
    QTest::newRow("left") << "LeftStack07" << int(K::LeftStack) << 7 << true;
    QTest::newRow("left 29") << "LeftStack29" << int(K::LeftStack) << 29 << true;
    QTest::newRow("left 30") << "LeftStack30" << int(K::LeftStack) << 30 << false;
    QTest::newRow("left 00") << "LeftStack00" << int(K::LeftStack) << 0 << false;
    QTest::newRow("right one digit") << "RightStack5" << int(K::RightStack) << 5 << true;
    QTest::newRow("vibration 30") << "VibrationFeeder30" << int(K::VibrationFeeder) << 30 << true;
    QTest::newRow("vibration 31") << "VibrationFeeder31" << int(K::VibrationFeeder) << 31 << false;
    QTest::newRow("tray 90") << "Tray90" << int(K::Tray) << 90 << true;
    QTest::newRow("tray 91") << "Tray91" << int(K::Tray) << 91 << false;
    QTest::newRow("bulk 99") << "Bulk99" << int(K::Bulk) << 99 << true;
    QTest::newRow("bulk 100") << "Bulk100" << int(K::None) << 0 << false;
    QTest::newRow("empty") << "" << int(K::None) << 0 << false;
    QTest::newRow("unknown kind") << "Feeder01" << int(K::None) << 0 << false;
    QTest::newRow("wrong case") << "leftstack01" << int(K::None) << 0 << false;
    QTest::newRow("trailing text") << "LeftStack01'; --" << int(K::None) << 0 << false;
    QTest::newRow("negative") << "LeftStack-1" << int(K::None) << 0 << false;
}

void TestHandlingSteps::stackNames()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, number);
    QFETCH(bool, ok);
    const Stack::Name n = Stack::parse(name);
    QCOMPARE(n.ok(), ok);
    QCOMPARE(int(n.kind), kind);
    QCOMPARE(n.number, number);
    // In every row, ok and an empty fault agree, so each failure carries a fault text.
    QCOMPARE(n.ok(), n.fault.isEmpty());
}

void TestHandlingSteps::feedStrokes_data()
{
    // With fix 0.5 and back 0.3, pull is entry plus pitch times cnt plus fix, and back is pull
    // less fix and back. For 2 mm at phase 1 this gives 2.0 + 2 + 0.5 = 4.5 and 4.5 - 0.8 = 3.7.
    QTest::addColumn<QString>("stack");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<int>("cnt");
    QTest::addColumn<int>("phase");
    QTest::addColumn<double>("entry");
    QTest::addColumn<double>("pull");
    QTest::addColumn<double>("back");
    QTest::addColumn<int>("phaseAfter");
    // fix 0.5, back 0.3 throughout
    QTest::newRow("2 mm, phase 0") << "LeftStack07" << 2 << 1 << 0 << 0.0 << 2.5 << 1.7 << 1;
    QTest::newRow("2 mm, phase 1") << "LeftStack07" << 2 << 1 << 1 << 2.0 << 4.5 << 3.7 << 0;
    QTest::newRow("2 mm, two pitches") << "LeftStack07" << 2 << 2 << 1 << 2.0 << 6.5 << 5.7 << 1;
    // At 4 mm and 8 mm, a stored phase of 1 still gives entry 0, and the phase is 0 afterwards.
    QTest::newRow("4 mm clears the phase") << "LeftStack07" << 4 << 1 << 1 << 0.0 << 4.5 << 3.7 << 0;
    QTest::newRow("8 mm, two pitches") << "LeftStack07" << 8 << 2 << 0 << 0.0 << 16.5 << 15.7 << 0;
    // The right bank gives the same strokes with every sign turned.
    QTest::newRow("right bank mirrored") << "RightStack03" << 2 << 1 << 1 << -2.0 << -4.5 << -3.7 << 0;
    QTest::newRow("right 4 mm") << "RightStack03" << 4 << 1 << 0 << 0.0 << -4.5 << -3.7 << 0;
}

void TestHandlingSteps::feedStrokes()
{
    QFETCH(QString, stack);
    QFETCH(int, pitch);
    QFETCH(int, cnt);
    QFETCH(int, phase);
    QFETCH(double, entry);
    QFETCH(double, pull);
    QFETCH(double, back);
    QFETCH(int, phaseAfter);
    const Stack::Name name = Stack::parse(stack);
    // TapeFeed::phase is assignable, so the row's starting phase is written straight into this
    // stack's shared phase before the stroke is computed.
    TapeFeed::phase(name) = phase;
    const TapeFeed::Stroke s = TapeFeed::stroke(name, pitch, cnt, 0.5, 0.3);
    QCOMPARE(s.entry, entry);
    QVERIFY(qAbs(s.pull - pull) < 1e-12);
    QVERIFY(qAbs(s.back - back) < 1e-12);
    // phaseAfter is checked once advance has applied the stroke.
    TapeFeed::advance(s);
    QCOMPARE(TapeFeed::phase(name), phaseAfter);
}

void TestHandlingSteps::feedPhasesPerStack()
{
    // Fix and back are 0 because only the phase matters here. LeftStack07 and RightStack07 share
    // the number 7, yet their phases are kept apart in left2mm and right2mm at index 7.
    const Stack::Name left = Stack::parse("LeftStack07"), right = Stack::parse("RightStack07");
    TapeFeed::advance(TapeFeed::stroke(left, 2, 1, 0, 0));
    QCOMPARE(left2mm[7], 1);
    QCOMPARE(right2mm[7], 0);
    TapeFeed::advance(TapeFeed::stroke(right, 2, 1, 0, 0));
    // Two one-pitch strokes on the right bring its phase back to 0, while the left phase stays at
    // 1.
    TapeFeed::advance(TapeFeed::stroke(right, 2, 1, 0, 0));
    QCOMPARE(right2mm[7], 0);
    QCOMPARE(left2mm[7], 1);
    // "05" and "5" are the same stack.
    TapeFeed::advance(TapeFeed::stroke(Stack::parse("LeftStack5"), 2, 1, 0, 0));
    QCOMPARE(TapeFeed::phase(Stack::parse("LeftStack05")), 1);
}

void TestHandlingSteps::verdict_data()
{
    // Measured sizes are compared with Length 1.0 and Width 0.5 in either orientation. A side fits
    // only if it differs by strictly less than the deviation, so 1.25 against 1.0 with deviation
    // 0.25 is CompErr.
    QTest::addColumn<double>("deviation");
    QTest::addColumn<double>("sizeH");
    QTest::addColumn<double>("sizeV");
    QTest::addColumn<QString>("state");
    // Component: Length 1.0, Width 0.5.
    QTest::newRow("fits") << 0.1 << 1.05 << 0.52 << "CompOK";
    QTest::newRow("fits turned") << 0.1 << 0.52 << 1.05 << "CompOK";
    QTest::newRow("too tight") << 0.05 << 1.05 << 0.52 << "CompErr";
    QTest::newRow("difference equal to deviation") << 0.25 << 1.25 << 0.5 << "CompErr";
    // Readings of 0.005 and 0.008 on both sides give NoComp, even with a 2.0 deviation. With that
    // same deviation, one seen side of 0.4 is enough for CompOK.
    QTest::newRow("nothing seen") << 0.1 << 0.005 << 0.008 << "NoComp";
    QTest::newRow("one side seen") << 0.1 << 0.005 << 0.4 << "CompErr";
    // A deviation larger than the part must not let an empty nozzle pass for a held part.
    QTest::newRow("empty nozzle, large deviation") << 2.0 << 0.005 << 0.008 << "NoComp";
    QTest::newRow("nothing at all, large deviation") << 2.0 << 0.0 << 0.0 << "NoComp";
    QTest::newRow("one side seen, large deviation") << 2.0 << 0.005 << 0.4 << "CompOK";
}

void TestHandlingSteps::verdict()
{
    QFETCH(double, deviation);
    QFETCH(double, sizeH);
    QFETCH(double, sizeV);
    QFETCH(QString, state);
    QCOMPARE(CcdAlign::verdict(1.0, 0.5, deviation, sizeH, sizeV), state);
}

void TestHandlingSteps::axialRotate()
{
    // A positive angle turns counter-clockwise about the given centre: (1,0) by 90 about the
    // origin lands on (0,1), and (2,1) by 180 about (1,1) lands on (0,1).
    const QPointF p = CcdAlign::axialRotate(QPointF(1, 0), 90, QPointF(0, 0));
    QVERIFY(qAbs(p.x()) < 1e-12 && qAbs(p.y() - 1) < 1e-12);
    const QPointF q = CcdAlign::axialRotate(QPointF(2, 1), 180, QPointF(1, 1));
    QVERIFY(qAbs(q.x()) < 1e-12 && qAbs(q.y() - 1) < 1e-12);
}

void TestHandlingSteps::rotationOff_data()
{
    QTest::addColumn<double>("measured");   // the negated angle of the narrowest reading
    QTest::addColumn<double>("sizeH");
    QTest::addColumn<double>("sizeV");
    QTest::addColumn<double>("stack");
    QTest::addColumn<double>("off");
    // With stack rotation 0 and sizeH the longer reading, the measured angle passes through
    // unchanged. With the shorter side at the narrowest, it is moved by 90 toward zero: -70 + 90 =
    // 20, 70 - 90 = -20, and -2 + 90 = 88.
    QTest::newRow("long side at the narrowest") << -3.0 << 1.0 << 0.5 << 0.0 << -3.0;
    QTest::newRow("short side, part turned +20") << -70.0 << 0.5 << 1.0 << 0.0 << 20.0;
    QTest::newRow("short side, part turned -20") << 70.0 << 0.5 << 1.0 << 0.0 << -20.0;
    QTest::newRow("short side, part turned 88") << -2.0 << 0.5 << 1.0 << 0.0 << 88.0;
    // A feeder turned by 90 or -90 swaps the two cases: the short side now passes 4 through
    // unchanged, and the long side gives 4 - 90 = -86. A near-square part with sizeH 0.8 below
    // sizeV 0.81 counts as short side, and zero sizes leave the angle as measured.
    QTest::newRow("turned feeder, short side") << 4.0 << 0.5 << 1.0 << 90.0 << 4.0;
    QTest::newRow("turned feeder, long side") << 4.0 << 1.0 << 0.5 << 90.0 << -86.0;
    QTest::newRow("other turned feeder, short side") << -4.0 << 0.5 << 1.0 << -90.0 << -4.0;
    QTest::newRow("square part in a turned feeder") << 4.0 << 0.8 << 0.81 << 90.0 << 4.0;
    QTest::newRow("nothing seen") << 2.0 << 0.0 << 0.0 << 0.0 << 2.0;
}

void TestHandlingSteps::rotationOff()
{
    QFETCH(double, measured);
    QFETCH(double, sizeH);
    QFETCH(double, sizeV);
    QFETCH(double, stack);
    QFETCH(double, off);
    QVERIFY(qAbs(CcdAlign::rotationOff(measured, sizeH, sizeV, stack) - off) < 1e-9);
}

void TestHandlingSteps::sweepEnds_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("range");
    QTest::addColumn<bool>("past");
    // The sweep reaches half the range on each side of 0, and reaching either end counts as past.
    // With range 90, 45 and -45 are past, while -44.99 is not.
    QTest::newRow("inside") << 20.0 << 90.0 << false;
    QTest::newRow("start") << 45.0 << 90.0 << true;
    QTest::newRow("end") << -45.0 << 90.0 << true;
    QTest::newRow("a hundredth inside") << -44.99 << 90.0 << false;
    // Half of 45.675 is 22.8375. For 22.83 to count as past, that end must be cut to hundredths,
    // to 22.83, before the comparison.
    QTest::newRow("odd range cut to hundredths") << 22.83 << 45.675 << true;
    // At range 180 the angle 90 is not past, so a half turn still holds the side at its end.
    QTest::newRow("half turn holds a side") << 90.0 << 180.0 << false;
}

void TestHandlingSteps::sweepEnds()
{
    QFETCH(double, angle);
    QFETCH(double, range);
    QFETCH(bool, past);
    QCOMPARE(HeadScanOrthogonal::sweptPastSide(angle, range, 0), past);
}

void TestHandlingSteps::accuracySpeeds()
{
    // Accuracy names are matched exactly: lower-case "high" and an empty string both fall back to
    // the Normal speed 80.
    QCOMPARE(CcdAlign::speedOf("Low"), 100);
    QCOMPARE(CcdAlign::speedOf("Normal"), 80);
    QCOMPARE(CcdAlign::speedOf("High"), 40);
    QCOMPARE(CcdAlign::speedOf("high"), 80);
    QCOMPARE(CcdAlign::speedOf(QString()), 80);
}

void TestHandlingSteps::fillInAlignment()
{
    // A QState parent is enough for the motions to be built and filled in here without a running
    // machine.
    QState parent;
    CcdAlign align(&parent);
    align.fillIn(2, record(component()));
    QVERIFY(!align.behavior.cancel);
    QCOMPARE(align.in.chl, 2);
    // scanHeight 0.1 comes straight from "@Top=0.1", and holdingHeight is HoldingHeight 1.5 plus
    // Thickness 0.5.
    QCOMPARE(align.in.scanHeight, 0.1);
    QCOMPARE(align.in.scanRange, 45.0);
    QCOMPARE(align.in.holdingHeight, 2.0);
    QCOMPARE(align.in.accuracy, QString("High"));
    QCOMPARE(align.in.stackRotation, 90.0);
    QCOMPARE(align.in.targetRotation, -45.0);

    CheckSafe check(&parent);
    QVariantMap values = component();
    values["AligmentMethod"] = "Camera";   // the check runs however the part was aligned
    values["3DSensor"] = "@Bottom=0.2;Range=90;";
    check.fillIn(1, record(values));
    QVERIFY(!check.behavior.cancel);
    QCOMPARE(check.in.chl, 1);
    // With "@Bottom=0.2", the height is thickness 0.5 less 0.2, read the same way as for the
    // alignment.
    QCOMPARE(check.in.scanHeight, 0.3);
    QCOMPARE(check.in.scanRange, 90.0);
    QCOMPARE(check.in.holdingHeight, 2.0);
    QCOMPARE(check.in.length, 1.0);
    QCOMPARE(check.in.width, 0.5);
    QCOMPARE(check.in.deviation, 0.1);
}

void TestHandlingSteps::fillInAlignmentCancels_data()
{
    // CcdAlign cancels unless the method is 3DSensor and the scan string reads. CheckSafe ignores
    // the method and cancels only when the scan string does not read.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("scan");
    QTest::addColumn<bool>("alignCancels");
    QTest::addColumn<bool>("checkCancels");
    QTest::newRow("camera method") << "Camera" << "@Top=0.1;Range=45;" << true << false;
    QTest::newRow("empty scan string") << "3DSensor" << "" << true << true;
    QTest::newRow("no range") << "3DSensor" << "@Top=0.1;" << true << true;
}

void TestHandlingSteps::fillInAlignmentCancels()
{
    QFETCH(QString, method);
    QFETCH(QString, scan);
    QFETCH(bool, alignCancels);
    QFETCH(bool, checkCancels);
    QVariantMap values = component();
    values["AligmentMethod"] = method;
    values["3DSensor"] = scan;
    QState parent;
    CcdAlign align(&parent);
    // in is preset with values fillIn would not produce, so a cancelled fillIn can be seen to
    // leave it untouched.
    align.in.chl = 1;
    align.in.scanRange = 90;
    align.fillIn(2, record(values));
    QCOMPARE(align.behavior.cancel, alignCancels);
    if (alignCancels)   // `in` keeps what it held
        QCOMPARE(align.in.chl, 1);
    CheckSafe check(&parent);
    check.fillIn(2, record(values));
    QCOMPARE(check.behavior.cancel, checkCancels);
}

void TestHandlingSteps::fillInPickPlaceDump()
{
    QState parent;
    Pick pick(&parent, CtrlFlow::Scene::Work);
    pick.fillIn(1, record(component()));
    QCOMPARE(pick.in.chl, 1);
    QCOMPARE(pick.in.stack, QString("LeftStack07"));
    // PickOffsetX and PickOffsetY combine into one offset point.
    QCOMPARE(pick.in.pickOffset, QPointF(0.1, -0.2));
    QCOMPARE(pick.in.pickVacuumTime, 0.25);
    // pickHeight adds PickHeight -0.1 to the pick base -15.
    QCOMPARE(pick.in.pickHeight, -15.1);
    QCOMPARE(pick.in.holdingHeight, 2.0);
    QCOMPARE(pick.in.pickSpeed, 70);
    QCOMPARE(pick.in.movingSpeed, 90);
    QCOMPARE(pick.in.accuracy, QString("High"));

    Place place(&parent, CtrlFlow::Scene::Work);
    place.fillIn(2, record(component()));
    QCOMPARE(place.in.chl, 2);
    // placeOffset is the component's X and Y, the place target itself.
    QCOMPARE(place.in.placeOffset, QPointF(200.5, 150.25));
    QCOMPARE(place.in.placeVacuumTime, 0.1);
    // placeHeight is PlaceHeightOffset plus the place base -16 plus Thickness 0.5, which is -15.3.
    // Unlike the pick side, holdingHeight here is HoldingHeight 1.5 without the thickness.
    QVERIFY(qAbs(place.in.placeHeight - (0.2 - 16 + 0.5)) < 1e-12);
    QCOMPARE(place.in.holdingHeight, 1.5);
    QCOMPARE(place.in.placeSpeed, 110);
    QCOMPARE(place.in.movingSpeed, 90);

    Dump dump(&parent, CtrlFlow::Scene::Work);
    dump.fillIn(2, record(component()));
    QCOMPARE(dump.in.chl, 2);
    QCOMPARE(dump.in.stack, QString("LeftStack07"));
    QCOMPARE(dump.in.movingSpeed, 90);
    // The dump target is the fixed name "Dump", and dumpHeight equals the pick height -15.1.
    QCOMPARE(dump.in.dump, QString("Dump"));
    QCOMPARE(dump.in.dumpHeight, -15.1);
}

void TestHandlingSteps::fillInFeeds()
{
    QState parent;
    Feed_1 feed1(&parent, CtrlFlow::Scene::None);
    feed1.fillIn(record(component()));
    QCOMPARE(feed1.in.stack, QString("LeftStack07"));
    QCOMPARE(feed1.in.pitch, 2);
    // speed takes MovingSpeed 90, and the text values Pitch "2" and NeedleBack "0.3" read as 2 and
    // 0.3.
    QCOMPARE(feed1.in.speed, 90);
    QCOMPARE(feed1.in.needleFix, 0.5);
    QCOMPARE(feed1.in.needleBack, 0.3);

    Feed_2 feed2(&parent, CtrlFlow::Scene::None);
    // cnt is preset to 2 so that fillIn setting it to 1 is visible.
    feed2.in.cnt = 2;
    feed2.fillIn(record(component()));
    QCOMPARE(feed2.in.cnt, 1);
    QCOMPARE(feed2.in.stack, QString("LeftStack07"));
    QCOMPARE(feed2.in.pitch, 2);
    QCOMPARE(feed2.in.peelspeed, 60);
    // torque is PeelForce, stored as the text "12".
    QCOMPARE(feed2.in.torque, 12);
    QCOMPARE(feed2.in.needleFix, 0.5);
    QCOMPARE(feed2.in.needleBack, 0.3);

    // The combined feed takes the union of both steps' inputs from the same record.
    Feed both(&parent, CtrlFlow::Scene::None);
    // The combined feed also ends with cnt 1 after starting from 3.
    both.in.cnt = 3;
    both.fillIn(record(component()));
    QCOMPARE(both.in.stack, QString("LeftStack07"));
    QCOMPARE(both.in.pitch, 2);
    QCOMPARE(both.in.speed, 90);
    QCOMPARE(both.in.cnt, 1);
    QCOMPARE(both.in.peelspeed, 60);
    QCOMPARE(both.in.torque, 12);
    QCOMPARE(both.in.needleFix, 0.5);
    QCOMPARE(both.in.needleBack, 0.3);
    Feed none(&parent, CtrlFlow::Scene::None);
    // A record without fields cancels even the combined feed.
    none.fillIn(QSqlRecord());
    QVERIFY(none.behavior.cancel);
}

// A record without fields cancels the next start and changes nothing else.
void TestHandlingSteps::emptyRecordCancels()
{
    QState parent;
    Pick pick(&parent, CtrlFlow::Scene::None);
    // The stack is preset so it can be seen not to be overwritten when fillIn cancels.
    pick.in.stack = "Tray05";
    pick.fillIn(2, QSqlRecord());
    QVERIFY(pick.behavior.cancel);
    QCOMPARE(pick.in.stack, QString("Tray05"));
    // chl stays at 0, so the channel argument 2 is not stored when the record is empty.
    QCOMPARE(pick.in.chl, 0);
    Place place(&parent, CtrlFlow::Scene::None);
    place.fillIn(1, QSqlRecord());
    QVERIFY(place.behavior.cancel);
    Dump dump(&parent, CtrlFlow::Scene::None);
    dump.fillIn(1, QSqlRecord());
    QVERIFY(dump.behavior.cancel);
    // The dump, too, does not store the channel 1 it was given with an empty record.
    QCOMPARE(dump.in.chl, 0);
    Feed_1 feed1(&parent, CtrlFlow::Scene::None);
    feed1.fillIn(QSqlRecord());
    QVERIFY(feed1.behavior.cancel);
    Feed_2 feed2(&parent, CtrlFlow::Scene::None);
    feed2.fillIn(QSqlRecord());
    QVERIFY(feed2.behavior.cancel);
    CcdAlign align(&parent);
    align.fillIn(1, QSqlRecord());
    QVERIFY(align.behavior.cancel);
    CheckSafe check(&parent);
    check.fillIn(1, QSqlRecord());
    QVERIFY(check.behavior.cancel);
}

// QTEST_GUILESS_MAIN supplies a main that runs the private slots under a QCoreApplication, without
// a GUI.
QTEST_GUILESS_MAIN(TestHandlingSteps)
#include "test_handlingsteps.moc"
