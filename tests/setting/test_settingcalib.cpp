// The bank calibration and the stack correction of the settings machine end to end: the special
// services of the running start-up machine, the simulated top camera looking at a stack bank that
// is set off and turned against its seeded rows, the real "database.stack_fix".

#include "settingrig.h"
#include "specialrig.h"

#include "partsworld.h"
#include "sqlmodel.h"

#include <QSignalSpy>

#include <cmath>

using servicetest::SpecialRig;
using servicetest::spin;
using settingtest::PageLog;
using settingtest::SettingMachine;

namespace {
const QString video = QStringLiteral("video OpenVideo Ucam UcamPreview");

struct Shift
{
    double dx, dy, degrees;
};

using Row = settingtest::BankRow;
auto bank = settingtest::bankRows;

// Where the simulator draws what a seeded row names, the bank set off by `s`.
std::array<double, 2> drawn(bool left, const Shift& s, double x, double y)
{
    const sim::MachineState::BankShift shift{s.dx, s.dy, s.degrees};
    return shift.apply(*sim::PartsWorld::bankMark(left, 1), {x, y});
}

double largestMove(const QMap<QString, Row>& a, const QMap<QString, Row>& b)
{
    double most = 0;
    for (const QString& name : a.keys())
        for (int i = 0; i < 4; i += 2)
            most = std::max(most, std::hypot(a[name][i] - b[name][i], a[name][i + 1] - b[name][i + 1]));
    return most;
}
}

class TestSettingCalibration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        rig = std::make_unique<SpecialRig>();
        QVERIFY(rig->ok());
        setting = std::make_unique<SettingMachine>();
        QVERIFY(setting->open());
    }
    void init()
    {
        QVERIFY(setting->idle(60000));
        QVERIFY(rig->reset());
        QVERIFY(rig->services.open());
    }
    void cleanup() { rig->services.world().shiftBank(true, 0, 0, 0), rig->services.world().shiftBank(false, 0, 0, 0); }
    void cleanupTestCase()
    {
        setting.reset();
        rig.reset();
    }

    void calibration_data();
    void calibration();
    void correction();

private:
    std::unique_ptr<SpecialRig> rig;
    std::unique_ptr<SettingMachine> setting;
};

void TestSettingCalibration::calibration_data()
{
    QTest::addColumn<bool>("left");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("degrees");
    QTest::newRow("left bank shifted and turned") << true << 0.4 << -0.3 << 0.1;
    QTest::newRow("right bank shifted and turned back") << false << -0.35 << 0.25 << -0.08;
}

// The rows follow the simulated bank (marks and stacks alike); a second calibration of the same
// bank finds nothing left to correct.
void TestSettingCalibration::calibration()
{
    QFETCH(bool, left);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, degrees);
    const Shift shift{dx, dy, degrees};
    const QString table = left ? "LeftStackBank" : "RightStackBank";
    rig->services.world().shiftBank(left, dx, dy, degrees);
    const auto seeded = bank(table);
    QSignalSpy reselected(SettingDB::model(table), &QAbstractItemModel::modelReset);
    PageLog log;

    SettingMachine::send({{"affine", left ? "left" : "right"}});
    QVERIFY(setting->idle(120000));
    spin(50);
    QCOMPARE(log.lines.filter("dialog tips"), QStringList({"dialog tips 料栈校准完成!"}));
    QCOMPARE(log.lines.last(), video);
    QCOMPARE(reselected.count(), 1);

    const auto fixed = bank(table);
    for (const QString& name : seeded.keys()) {
        const Row& s = seeded[name];
        const auto expect = drawn(left, shift, s[0], s[1]);
        QVERIFY2(std::hypot(fixed[name][0] - expect[0], fixed[name][1] - expect[1]) < 0.05,
                 qPrintable(QStringLiteral("%1: %2 %3, drawn at %4 %5").arg(name).arg(fixed[name][0]).arg(fixed[name][1])
                                .arg(expect[0]).arg(expect[1])));
        if (s[2] != 0 || s[3] != 0) {
            const auto needle = drawn(left, shift, s[2], s[3]);
            QVERIFY2(std::hypot(fixed[name][2] - needle[0], fixed[name][3] - needle[1]) < 0.05, qPrintable(name));
        }
    }

    SettingMachine::send({{"affine", left ? "left" : "right"}});
    QVERIFY(setting->idle(120000));
    const double moved = largestMove(fixed, bank(table));
    QVERIFY2(moved <= 0.01, qPrintable(QString::number(moved)));
}

// Stacks taught off their marks are brought onto them; a stack whose mark is missing is listed,
// then the preview comes back, then the reply names the table.
void TestSettingCalibration::correction()
{
    const QList<QString> stacks{"LeftStack02", "LeftStack05", "LeftStack07"};
    for (const QString& s : stacks) {
        const auto pick = *sim::PartsWorld::pickPoint(s.toStdString());
        QVERIFY(motiontest::InstallCopy::set("LeftStackBank", s, "X", pick[0] + 0.3));
        QVERIFY(motiontest::InstallCopy::set("LeftStackBank", s, "Y", pick[1] - 0.2));
    }
    rig->hideStackMark("LeftStack05");
    SettingEvent::SettingEventSolo->fixListSet(stacks);
    PageLog log;
    SettingMachine::send({{"fixstack", "start"}, {"name", "LeftStackBank"}});
    QVERIFY(setting->idle(120000));
    spin(50);

    // After the service's own run (its preview, its block dialog closed):
    const int closed = log.lines.lastIndexOf("dialog block ");
    QVERIFY(closed >= 0);
    QCOMPARE(log.lines.mid(closed + 1), QStringList({"dialog info 以下料栈校正失败:", "dialog info LeftStack05;\n", video,
                                "reply fixstack LeftStackBank"}));
    const auto rows = bank("LeftStackBank");
    for (const QString& s : {"LeftStack02", "LeftStack07"}) {
        const auto pick = *sim::PartsWorld::pickPoint(QString(s).toStdString());
        QVERIFY2(std::hypot(rows[s][0] - pick[0], rows[s][1] - pick[1]) < 0.05, qPrintable(s));
    }
    const auto missing = *sim::PartsWorld::pickPoint("LeftStack05");
    QCOMPARE(rows["LeftStack05"][0], missing[0] + 0.3);
    QCOMPARE(rows["LeftStack05"][1], missing[1] - 0.2);
}

QTEST_GUILESS_MAIN(TestSettingCalibration)
#include "test_settingcalib.moc"
