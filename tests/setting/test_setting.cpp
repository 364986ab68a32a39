// The settings machine: the marking run and the feed test on the simulated machine through the
// safety service, and the bank calibration and stack correction against a stand-in for the special
// services (the start-up machine closed, so only the stand-in answers on "specialEvent").

#include "settingrig.h"

#include "bankcalibration.h"
#include "headgeometry.h"
#include "settingmotions.h"
#include "sqlmodel.h"

#include <QSignalSpy>

using servicetest::ServiceRig;
using servicetest::spin;
using servicetest::waitUntil;
using settingtest::PageLog;
using settingtest::SettingMachine;
using settingtest::SpecialStandIn;

namespace {
// The line PageLog writes when the page is asked to reopen the Ucam preview; the outcome tables
// expect it after each calibration or correction that reached the special service, and not when
// the request fails before that.
const QString video = QStringLiteral("video OpenVideo Ucam UcamPreview");
const QString done = QStringLiteral("dialog tips 料栈校准完成!");
const QString failed = QStringLiteral("dialog tips 料栈校准失败!");
const QString busy = QStringLiteral("dialog tips 设备忙");
// A warning dialog with empty content: PageLog joins dialog and content with a space, so the line
// ends in that space. It belongs to the start-up machine closing its cover warning, and
// oneOperationAtATime removes it before comparing.
const QString coverClosed = QStringLiteral("dialog warning ");
// Identity plus a translation of (0.5, -0.25): a bank row at (100, 200) ends at (100.5, 199.75),
// which is the shift calibrationOutcomes checks on every row.
const QString shifted = QStringLiteral("[[1.0, 0.0, 0.5], [0.0, 1.0, -0.25]]");

using Rows = QMap<QString, settingtest::BankRow>;
// A pointer to settingtest::bankRows, so bank("LeftStackBank") reads the whole table into a map
// keyed by row name.
auto bank = settingtest::bankRows;

// The head node commands in the order they went out: "n1 hgh -3200 100", "n2 agl 18000",
// "needle -3000", "needle 0".
QStringList headCommands(sim::BridgeCore& core)
{
    // Keeps only frames sent out on the bus to either head node; other traffic and incoming frames
    // are skipped.
    QStringList out;
    for (const sim::TraceEntry& e : core.trace()) {
        if (e.kind != sim::TraceEntry::BusOut || (e.fid != Head1Cmd && e.fid != Head2Cmd))
            continue;
        // The signed 16-bit value sits in bytes 2 and 3. Byte 0 selects the command and byte 1 is
        // printed as the third number of the height and angle lines.
        const int value = canGetS16(e.data.data() + 2);
        // A needle command is printed without its channel, whichever head id carried it; frames
        // with any other opcode add no line.
        const QString chl = e.fid == Head1Cmd ? QStringLiteral("n1") : QStringLiteral("n2");
        if (e.data[0] == HeadCmd_HGH_SET)
            out << QStringLiteral("%1 hgh %2 %3").arg(chl).arg(value).arg(e.data[1]);
        else if (e.data[0] == HeadCmd_AGL_SET)
            out << QStringLiteral("%1 agl %2 %3").arg(chl).arg(value).arg(e.data[1]);
        else if (e.data[0] == HeadCmd_NEEDLE_SET)
            out << QStringLiteral("needle %1").arg(value);
    }
    return out;
}

// With Trace::Turns of 2, each nozzle gives 6 lines: lower to -3200, two turns of +18000 and
// -18000, then raise to 0. Nozzle n1 comes before n2, and the needle strokes follow both.
QStringList expectedMarking()
{
    QStringList out;
    for (const char* chl : {"n1", "n2"}) {
        out << QStringLiteral("%1 hgh -3200 100").arg(chl);
        for (int i = 0; i < Trace::Turns; ++i)
            out << QStringLiteral("%1 agl 18000 150").arg(chl) << QStringLiteral("%1 agl -18000 150").arg(chl);
        out << QStringLiteral("%1 hgh 0 100").arg(chl);
    }
    for (int i = 0; i < Trace::Strokes; ++i)
        out << QStringLiteral("needle -3000") << QStringLiteral("needle 0");
    return out;
}

// The time in microseconds of the last XY drive command, or -1 if none was sent, so the check at
// 276 fails when no drive went out.
int64_t lastDriveCommand(sim::BridgeCore& core)
{
    const auto drive = motiontest::commandsTo(core, DriverxyCmd);
    return drive.empty() ? -1 : drive.back().tUs;
}
// The time of the first nozzle-1 height command, or -1 if none; with at least one drive command, a
// -1 here makes the ordering check fail.
int64_t firstHeightCommand(sim::BridgeCore& core)
{
    const auto heights = motiontest::commandsTo(core, Head1Cmd, HeadCmd_HGH_SET);
    return heights.empty() ? -1 : heights.front().tUs;
}
}

// One rig, one settings machine and one SpecialStandIn are shared by every case; init puts them
// back to a known state before each case.
class TestSetting : public QObject
{
    Q_OBJECT

private slots:
    // The rig is made first and must report ok before the settings machine is built; the
    // SpecialStandIn hooks the SpecialEvent busy flags as it is made.
    void initTestCase()
    {
        rig = std::make_unique<ServiceRig>();
        QVERIFY(rig->ok());
        setting = std::make_unique<SettingMachine>();
        standIn = std::make_unique<SpecialStandIn>();
        QVERIFY(setting->open());
    }
    void init()
    {
        // Lets an operation left over from the previous case finish first, so it cannot answer
        // into this one.
        QVERIFY(setting->idle(10000));
        // The start-up machine is closed by default; cases that move hardware open it themselves.
        if (rig->running())
            QVERIFY(rig->close());
        QVERIFY(rig->reset());
        // clear() also puts the answer delay back to 50 ms, and active is re-armed after
        // serviceThatNeverAnswers turned it off.
        standIn->clear();
        standIn->active = true;
        // Undoes the lowered limits set by serviceThatNeverAnswers, so every case starts under
        // ServiceLimitMs.
        setting->root()->affine->bound.limitMs = setting->root()->fixStack->bound.limitMs = ServiceLimitMs;
        // Clears the correction flag and its fail list, so a fail list from the correction rows
        // does not carry over.
        SpecialEvent::SpecialEventSolo->fixStackBusySet(false);
        SpecialEvent::SpecialEventSolo->failListSet(QString());
    }
    void cleanupTestCase()
    {
        // Released in the reverse order of creation: the SpecialStandIn and the settings machine
        // both hang on events the rig provides.
        standIn.reset();
        setting.reset();
        rig.reset();
    }

    void markingRun();
    void feedTest();
    void calibrationOutcomes_data();
    void calibrationOutcomes();
    void calibrationSendsTheMarksAndTheTemplate();
    void oneOperationAtATime_data();
    void oneOperationAtATime();
    void correction_data();
    void correction();
    void serviceThatNeverAnswers_data();
    void serviceThatNeverAnswers();
    void openDuringARunChangesNothing();
    void stoppedMachineTakesNothingAndForgetsItsRun();

private:
    std::unique_ptr<ServiceRig> rig;
    std::unique_ptr<SettingMachine> setting;
    std::unique_ptr<SpecialStandIn> standIn;
};

// Both nozzles and the needle, in that order, at the one point over the trace position.
void TestSetting::markingRun()
{
    QVERIFY(rig->open());
    // Clears the trace so that headCommands and the drive times see only this run.
    rig->core().clearTrace();
    SettingMachine::send({{"trace", "start"}});
    // underWay is true straight after send, so the request is taken in the same call.
    QVERIFY(setting->root()->underWay());
    QVERIFY(setting->idle(30000));
    // The Locate service first brings both nozzles to angle 0 (its head protection).
    QStringList commands = headCommands(rig->core());
    // The first two head commands are the Locate service's angle-0 protection on both nozzles.
    QCOMPARE(commands.mid(0, 2), QStringList({"n1 agl 0 100", "n2 agl 0 100"}));
    QCOMPARE(commands.mid(2), expectedMarking());
    QVERIFY(lastDriveCommand(rig->core()) >= 0);
    // Every XY move is sent before the first height command, so the marks are made in one place.
    QVERIFY(lastDriveCommand(rig->core()) < firstHeightCommand(rig->core()));
    const auto camera = rig->world().with([](sim::MachineState& m) { return sim::cameraAt(m); });
    // The camera ends within 0.02 of (120, 360), the trace position.
    QVERIFY2(std::hypot(camera[0] - 120, camera[1] - 360) < 0.02, qPrintable(QStringLiteral("%1 %2").arg(camera[0]).arg(camera[1])));
}

// The stack's peeler and the needle at the stack's needle point.
void TestSetting::feedTest()
{
    QVERIFY(rig->open());
    rig->core().clearTrace();
    // Stack LeftStack03 with the needle point given as offset (20, 43.5).
    SettingMachine::send({{"peel", "start"}, {"stack", "LeftStack03"}, {"offset", QPointF(20, 43.5)}});
    QVERIFY(setting->idle(30000));
    const auto peels = rig->world().peelLog();
    QCOMPARE(int(peels.size()), 1);
    // One peel on the left side, port 3, which matches the stack's name.
    QVERIFY(peels.front().left);
    QCOMPARE(peels.front().port, 3);
    // The feed test sends only a needle stroke to -1850 and back, with no nozzle commands.
    QCOMPARE(headCommands(rig->core()), QStringList({"needle -1850", "needle 0"}));
    const auto camera = rig->world().with([](sim::MachineState& m) { return sim::cameraAt(m); });
    QVERIFY(std::hypot(camera[0] - 20, camera[1] - 43.5) < 0.02);
}

void TestSetting::calibrationOutcomes_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QString>("missingRow");
    QTest::addColumn<bool>("noTemplate");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("moved");
    // For example {"Mark1", "X", "abc"} stores the text abc in Mark1's X column.
    QTest::addColumn<QStringList>("spoilt"); // a mark row's column and what it holds instead of a number

    const QVariantMap ok{{"ok", true}, {"affine", shifted}};
    // A good answer: the done tip, then the preview, one service run, and the bank moved.
    QTest::newRow("left, measured") << "left" << ok << "" << false << QStringList{done, video} << 1 << true << QStringList{};
    QTest::newRow("right, measured") << "right" << ok << "" << false << QStringList{done, video} << 1 << true << QStringList{};
    QTest::newRow("mark not found") << "left" << QVariantMap{{"ok", false}} << "" << false << QStringList{failed, video} << 1 << false << QStringList{};
    // An empty answer map counts as a failure, as a stopped service run gives.
    QTest::newRow("stopped run") << "left" << QVariantMap() << "" << false << QStringList{failed, video} << 1 << false << QStringList{};
    // A matrix text with a single row is refused: failure shown, and the bank stays as it was.
    QTest::newRow("stack_fix refuses the text") << "left" << QVariantMap{{"ok", true}, {"affine", "[[1.0, 0.0]]"}} << ""
                                                << false << QStringList{failed, video} << 1 << false << QStringList{};
    QTest::newRow("stack_fix gets a failure text")
        << "left" << QVariantMap{{"ok", true}, {"affine", "RunPy::callFunc failed to execute function: base.affine_matrix"}}
        << "" << false << QStringList{failed, video} << 1 << false << QStringList{};
    // Only the exact sides "left" and "right" are taken; "x" and the capitalised "Left" give no
    // line and no run.
    QTest::newRow("side x") << "x" << ok << "" << false << QStringList() << 0 << false << QStringList{};
    QTest::newRow("side Left") << "Left" << ok << "" << false << QStringList() << 0 << false << QStringList{};
    // A bank without one of its marks fails before the service is called, so no preview line
    // follows.
    QTest::newRow("no Mark2 row") << "left" << ok << "Mark2" << false << QStringList{failed} << 0 << false << QStringList{};
    QTest::newRow("no Mark1 row") << "right" << ok << "Mark1" << false << QStringList{failed} << 0 << false << QStringList{};
    // a mark placed at no number is not sought at 0: nothing moves, the row is named
    const QString unread = QStringLiteral("dialog tips %1 的 %2 不是有效数字, 无法移动!");
    QTest::newRow("Mark1 X 'abc'") << "left" << ok << "" << false << QStringList{unread.arg("Mark1", "X")} << 0 << false
                                   << QStringList{"Mark1", "X", "abc"};
    QTest::newRow("Mark2 Y ''") << "right" << ok << "" << false << QStringList{unread.arg("Mark2", "Y")} << 0 << false
                                << QStringList{"Mark2", "Y", ""};
    // "inf" parses as a number but is refused like text, with the row and column named in the tip.
    QTest::newRow("Mark2 X 'inf'") << "left" << ok << "" << false << QStringList{unread.arg("Mark2", "X")} << 0 << false
                                   << QStringList{"Mark2", "X", "inf"};
    // A missing template file fails the same way, before any run.
    QTest::newRow("no template") << "left" << ok << "" << true << QStringList{failed} << 0 << false << QStringList{};
}

void TestSetting::calibrationOutcomes()
{
    QFETCH(QString, side);
    QFETCH(QVariantMap, answer);
    QFETCH(QString, missingRow);
    QFETCH(bool, noTemplate);
    QFETCH(QStringList, lines);
    QFETCH(int, runs);
    QFETCH(bool, moved);
    QFETCH(QStringList, spoilt);

    // Any side other than "right" (including "x" and "Left") is checked against the left table.
    const QString table = side == "right" ? "RightStackBank" : "LeftStackBank";
    const QString other = side == "right" ? "LeftStackBank" : "RightStackBank";
    if (!missingRow.isEmpty())
        QVERIFY(SettingDB::db.execBound({{QStringLiteral("DELETE FROM [%1] WHERE [Name] = ?").arg(table), QVariantList{missingRow}}}));
    // spoilt[0] is the row name, spoilt[1] the column spliced into the statement, and spoilt[2]
    // the value bound in its place.
    if (!spoilt.isEmpty())
        QVERIFY(SettingDB::db.execBound({{QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE [Name] = ?").arg(table, spoilt[1]),
                                          QVariantList{spoilt[2], spoilt[0]}}}));
    const QString picture = AffineBank::templatePath();
    // The template is moved aside for the run and put back at 363.
    if (noTemplate)
        QVERIFY(QFile::rename(picture, picture + ".away"));
    const Rows before = bank(table), otherBefore = bank(other);
    // The table's model is reset once when the bank moves and never otherwise.
    QSignalSpy reselected(SettingDB::model(table), &QAbstractItemModel::modelReset);
    standIn->affineOut = answer;
    PageLog log;

    SettingMachine::send({{"affine", side}});
    QVERIFY(setting->idle(5000));
    // Gives signals that arrive after idle, such as the preview request, time to reach the log.
    spin(50);
    if (noTemplate)
        QVERIFY(QFile::rename(picture + ".away", picture));

    QCOMPARE(log.lines, lines);
    QCOMPARE(standIn->affineRuns, runs);
    // The other side's bank is never touched, whatever the outcome.
    QVERIFY(bank(other) == otherBefore);
    QCOMPARE(reselected.count(), moved ? 1 : 0);
    const Rows after = bank(table);
    if (!moved) {
        QVERIFY(after == before);
        return;
    }
    QCOMPARE(after.keys(), before.keys());
    // Each row moved by exactly (+0.5, -0.25) within 1e-6, the translation in the shifted matrix.
    for (const QString& name : before.keys())
        QVERIFY2(std::hypot(after[name][0] - before[name][0] - 0.5, after[name][1] - before[name][1] + 0.25) < 1e-6,
                 qPrintable(name));
}

// The bank's two marks, in order, and the install directory's template twice.
void TestSetting::calibrationSendsTheMarksAndTheTemplate()
{
    // A failing answer keeps the bank as it is; this case looks only at what was sent.
    standIn->affineOut = {{"ok", false}};
    SettingMachine::send({{"affine", "right"}});
    QVERIFY(setting->idle(5000));
    // The right bank's Mark1 and Mark2, in that order.
    QCOMPARE(standIn->pts, QVariantList({QPointF(540, 10), QPointF(540, 310)}));
    QCOMPARE(standIn->tmp.size(), 2);
    // Both template entries are the same text and decode to the installed file; converting both
    // images to ARGB32 compares pixels, not storage formats.
    QCOMPARE(standIn->tmp[0], standIn->tmp[1]);
    const QImage sent = RunPy::str2Img(standIn->tmp[0].toString());
    QCOMPARE(sent.convertToFormat(QImage::Format_ARGB32), QImage(AffineBank::templatePath()).convertToFormat(QImage::Format_ARGB32));
}

void TestSetting::oneOperationAtATime_data()
{
    QTest::addColumn<QVariantMap>("first");
    QTest::addColumn<QVariantMap>("second");
    QTest::addColumn<bool>("machine");     // the start-up machine runs (for the moving operations)
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("affineRuns");
    QTest::addColumn<int>("fixRuns");
    QTest::addColumn<QString>("moved");    // the bank table that was calibrated, if any
    QTest::addColumn<QString>("dropped");
    // A gap of 20 ms stays inside the first operation, whose service answer is delayed 200 ms.
    QTest::addColumn<int>("gapMs");   // between the two requests; 0: in the same turn of the event loop
    QTest::addColumn<double>("timeScale");  // of the simulator: a feed test at scale 0 ends within its request

    const QVariantMap left{{"affine", "left"}}, right{{"affine", "right"}};
    const QVariantMap fixLeft{{"fixstack", "start"}, {"name", "LeftStackBank"}};
    const QVariantMap fixRight{{"fixstack", "start"}, {"name", "RightStackBank"}};
    const QVariantMap trace{{"trace", "start"}};
    const QVariantMap peel{{"peel", "start"}, {"stack", "LeftStack03"}, {"offset", QPointF(20, 43.5)}};
    const QString reply = "reply fixstack LeftStackBank";
    // The second request is refused with the busy tip while the first one still ends normally;
    // only the left bank moves.
    QTest::newRow("affine during a calibration") << left << right << false << QStringList{busy, done, video} << 1 << 0
                                                 << "LeftStackBank" << "\"affine\" dropped" << 20 << 0.0;
    QTest::newRow("fixstack during a calibration") << left << fixRight << false << QStringList{busy, done, video} << 1 << 0
                                                   << "LeftStackBank" << "\"fixstack\" dropped" << 20 << 0.0;
    QTest::newRow("affine during a correction") << fixLeft << right << false << QStringList{busy, video, reply} << 0 << 1 << ""
                                                << "\"affine\" dropped" << 20 << 0.0;
    QTest::newRow("fixstack during a correction") << fixLeft << fixRight << false << QStringList{busy, video, reply} << 0 << 1
                                                  << "" << "\"fixstack\" dropped" << 20 << 0.0;
    // At time scale 0 the marking run still outlasts the gap, so the peel is refused.
    QTest::newRow("peel during a marking run") << trace << peel << true << QStringList{busy} << 0 << 0 << ""
                                               << "\"peel\" dropped" << 20 << 0.0;
    // At scale 1.0 the feed test lasts beyond the 20 ms gap, so the calibration arrives while it
    // runs.
    QTest::newRow("affine during a feed test") << peel << left << true << QStringList{busy} << 0 << 0 << ""
                                               << "\"affine\" dropped" << 20 << 1.0;
    // One map carrying two operations: the trace is taken and the affine key is dropped, logged as
    // coming with it, and no page line is shown.
    QVariantMap both = trace;
    both.insert("affine", "left");
    QTest::newRow("trace and affine in one map") << both << QVariantMap() << true << QStringList() << 0 << 0 << ""
                                                 << "\"affine\" dropped, \"trace\" came with it" << 0 << 0.0;
}

void TestSetting::oneOperationAtATime()
{
    QFETCH(QVariantMap, first);
    QFETCH(QVariantMap, second);
    QFETCH(bool, machine);
    QFETCH(QStringList, lines);
    QFETCH(int, affineRuns);
    QFETCH(int, fixRuns);
    QFETCH(QString, moved);
    QFETCH(QString, dropped);
    QFETCH(int, gapMs);
    QFETCH(double, timeScale);

    if (machine)
        QVERIFY(rig->open());
    rig->core().setTimeScale(timeScale);
    rig->core().clearTrace();
    standIn->affineOut = {{"ok", true}, {"affine", shifted}};
    // A 200 ms answer keeps a calibration or correction under way past the 20 ms gap.
    standIn->delayMs = 200;
    const Rows left = bank("LeftStackBank"), right = bank("RightStackBank");
    // LogCapture collects the log lines that the dropped-request check at 463 reads.
    simtest::LogCapture logged;
    PageLog log;

    SettingMachine::send(first);
    if (!second.isEmpty()) {
        spin(gapMs);
        // Without this the second request could arrive after the first ended and would prove
        // nothing about refusal.
        QVERIFY2(setting->root()->underWay(), qPrintable(logged.lines().join('\n')));
        SettingMachine::send(second);
    }
    QVERIFY(setting->idle(30000));
    spin(50);

    QVERIFY2(logged.has(dropped), qPrintable(logged.lines().join('\n')));
    // The machine's start-up closes the cover warning once the cover reads closed; on a busy machine
    // that comes after open() has returned. It belongs to the start-up, not to the operations.
    QStringList shown = log.lines.filter(QRegularExpression("^(dialog|video OpenVideo|reply)"));
    shown.removeAll(coverClosed);
    QVERIFY2(shown == lines,
             qPrintable(QStringLiteral("got: %1\nwanted: %2").arg(shown.join(" | "), lines.join(" | "))));
    QCOMPARE(standIn->affineRuns, affineRuns);
    QCOMPARE(standIn->fixRuns, fixRuns);
    // The left bank changed exactly when the row names it as calibrated; the right bank never
    // does.
    QCOMPARE(bank("LeftStackBank") != left, moved == "LeftStackBank");
    QVERIFY(bank("RightStackBank") == right);
    const bool traced = first.contains("trace");
    // Nozzle lowering appears only when the first request was the marking run, and a peel only
    // when it was the feed test.
    QCOMPARE(headCommands(rig->core()).contains("n1 hgh -3200 100"), traced);
    QCOMPARE(int(rig->world().peelLog().size()), first.contains("peel") ? 1 : 0);
}

void TestSetting::correction_data()
{
    QTest::addColumn<QString>("failList");
    QTest::addColumn<QStringList>("lines");
    // An empty fail list shows no info dialogs, only the preview and the reply.
    QTest::newRow("every stack corrected") << "" << QStringList{video, "reply fixstack RightStackBank"};
    // A non-empty list gives a heading dialog, then the list text exactly as the service returned
    // it.
    QTest::newRow("two failed") << "RightStack02;\nRightStack05;\n"
                                << QStringList{"dialog info 以下料栈校正失败:", "dialog info RightStack02;\nRightStack05;\n", video,
                                               "reply fixstack RightStackBank"};
}

// The listed stacks go to the service; its failures, then the preview, then the reply.
void TestSetting::correction()
{
    QFETCH(QString, failList);
    QFETCH(QStringList, lines);
    const QList<QString> stacks{"RightStack02", "RightStack03", "RightStack05"};
    // The stacks to correct are read from the fix list set on SettingEvent before the request, and
    // reach the service in this order.
    SettingEvent::SettingEventSolo->fixListSet(stacks);
    standIn->failList = failList;
    PageLog log;
    SettingMachine::send({{"fixstack", "start"}, {"name", "RightStackBank"}});
    QVERIFY(setting->idle(5000));
    QCOMPARE(log.lines, lines);
    QCOMPARE(standIn->stacks, stacks);
    QCOMPARE(standIn->fixRuns, 1);
}

void TestSetting::serviceThatNeverAnswers_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("calibration") << QVariantMap{{"affine", "left"}} << QStringList{failed, video};
    QTest::newRow("correction") << QVariantMap{{"fixstack", "start"}, {"name", "LeftStackBank"}}
                                << QStringList{failed, video, "reply fixstack LeftStackBank"};
}

// Past the limit the flag is cleared, the failure shown and the next request taken. The limit is
// lowered for the request that goes unanswered only: the next one, slower than that (as any is on a
// busy machine), is served under the operations' own limit.
void TestSetting::serviceThatNeverAnswers()
{
    QFETCH(QVariantMap, request);
    QFETCH(QStringList, lines);
    // Low enough that the run times out quickly while SpecialStandIn stays silent.
    const int loweredMs = 300;
    setting->root()->affine->bound.limitMs = setting->root()->fixStack->bound.limitMs = loweredMs;
    // With active false the busy flag is set but never answered or cleared by SpecialStandIn.
    standIn->active = false;
    const Rows before = bank("LeftStackBank");
    PageLog log;
    SettingMachine::send(request);
    QVERIFY(setting->root()->underWay());
    QVERIFY(setting->idle(30000));
    standIn->active = true;
    QCOMPARE(log.lines, lines);
    // After the limit the machine itself clears both busy flags, so the next request is not
    // refused as busy.
    QVERIFY(!SpecialEvent::SpecialEventSolo->affineBusyGet() && !SpecialEvent::SpecialEventSolo->fixStackBusyGet());
    QVERIFY(bank("LeftStackBank") == before);

    setting->root()->affine->bound.limitMs = setting->root()->fixStack->bound.limitMs = ServiceLimitMs;
    // A 600 ms answer outlasts the lowered limit, so this success shows that the limit really went
    // back to ServiceLimitMs.
    standIn->delayMs = 2 * loweredMs;
    standIn->affineOut = {{"ok", true}, {"affine", shifted}};
    PageLog next;
    SettingMachine::send({{"affine", "left"}});
    QVERIFY(setting->idle(30000));
    QCOMPARE(next.lines, QStringList({done, video}));
}

void TestSetting::openDuringARunChangesNothing()
{
    standIn->affineOut = {{"ok", true}, {"affine", shifted}};
    standIn->delayMs = 200;
    PageLog log;
    SettingMachine::send({{"affine", "left"}});
    // By now the calibration is under way, with SpecialStandIn's 200 ms answer still pending.
    spin(30);
    // A second open neither restarts nor drops the run: one run, and its done and preview lines
    // once.
    SettingMachine::send({{"machine", "open"}});
    QVERIFY(setting->root()->underWay());
    QVERIFY(setting->idle(5000));
    QCOMPARE(log.lines, QStringList({done, video}));
    QCOMPARE(standIn->affineRuns, 1);
}

// A stopped machine takes no request; a run it abandoned does not hold off the next one.
void TestSetting::stoppedMachineTakesNothingAndForgetsItsRun()
{
    standIn->affineOut = {{"ok", true}, {"affine", shifted}};
    // A 300 ms answer keeps the run pending while the machine is stopped.
    standIn->delayMs = 300;
    SettingMachine::send({{"affine", "left"}});
    QVERIFY(setting->root()->underWay());
    SettingMachine::send({{"machine", "close"}});
    QVERIFY(waitUntil([this]() { return !setting->machine.machine->isRunning(); }, 2000));
    // A stopped machine reports nothing under way, although the service run it abandoned is still
    // pending.
    QVERIFY(!setting->root()->underWay());
    SettingMachine::send({{"affine", "right"}});
    // The refused request leaves the table from the abandoned run in place.
    QCOMPARE(setting->root()->affine->table, QString("left"));
    // Waits out the abandoned run's answer, so its busy flag is clear before reopening.
    QVERIFY(waitUntil([]() { return !SpecialEvent::SpecialEventSolo->affineBusyGet(); }, 2000));
    QVERIFY(setting->open());
    PageLog log;
    SettingMachine::send({{"affine", "right"}});
    QVERIFY(setting->root()->underWay());
    QVERIFY(setting->idle(5000));
    QCOMPARE(log.lines, QStringList({done, video}));
    // Two runs: the abandoned left one and the new right one, which was not held off.
    QCOMPARE(standIn->affineRuns, 2);
}

QTEST_GUILESS_MAIN(TestSetting)
#include "test_setting.moc"
