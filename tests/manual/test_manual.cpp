// The manual machine against the simulated machine: the follow loops (what reaches the bus and when),
// the valve, needle and vacuum branches, the nozzle change with the head-enable matrix and its
// refusals, the peeler names, the channel checks and the lights.

#include "manualrig.h"

#include "securityinit.h"

#include <QtTest>

using manualtest::commands;
using manualtest::ManualRig;
using manualtest::post;
using manualtest::spin;
using manualtest::valveSettings;
using manualtest::values;
using manualtest::waitUntil;

namespace {
using motiontest::gantryMoves;

QVariantMap height(int chl, double h) { return {{"head", "setHeight"}, {"chl", chl}, {"height", h}}; }
QVariantMap rotation(int chl, double a) { return {{"head", "setRotation"}, {"chl", chl}, {"rotation", a}}; }
QVariantMap valve(int chl, const QString& opt) { return {{"valve", opt}, {"chl", chl}}; }

// The nozzle lowered for a change (the head initialisation before it moves the nozzles too).
QList<manualtest::Command> lowered(sim::BridgeCore& core, uint32_t fid)
{
    QList<manualtest::Command> out;
    for (const manualtest::Command& c : commands(core, fid, HeadCmd_HGH_SET))
        if (c.value == -1700)
            out << c;
    return out;
}

// Long enough for a follow loop to run a pass and its pause twice at time scale 0.
constexpr int TwoPassesMs = 300;
}

class TestManual : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        rig = std::make_unique<ManualRig>();
        QVERIFY(rig->ok());
    }
    void init()
    {
        // reset() closes the manual machine and restores both head enables before resetting the
        // service, so each case starts from the same settings; open() then brings every branch
        // back to its first step.
        QVERIFY(rig->reset());
        QVERIFY(rig->open());
        // clearTrace comes after the wait, so the commands the follow loops send on their first
        // pass never count toward a case's expected lists.
        spin(150);   // the follow loops are past their first pass
        rig->core().clearTrace();
    }
    // Faults added by one case are removed here so they cannot slow the bus in the next case.
    void cleanup() { rig->core().clearFaults(); }
    void cleanupTestCase()
    {
        // The manual machine is closed before the rig goes, while the service it posts through
        // still exists.
        rig->close();
        rig.reset();
    }

    // ---- the follow loops ----

    void fiveTargetsInOnePassGiveOneCommandWithTheLast_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<int>("fid");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("expected");
        // Expected values are the fifth target in hundredths: 5.0 becomes 500. The speed byte is
        // 50 for height and needle, and 150 for rotation.
        QTest::newRow("height 1") << "setHeight" << int(Head1Cmd) << int(HeadCmd_HGH_SET) << 50 << 500;
        QTest::newRow("height 2") << "setHeight" << int(Head2Cmd) << int(HeadCmd_HGH_SET) << 50 << 500;
        QTest::newRow("rotation 1") << "setRotation" << int(Head1Cmd) << int(HeadCmd_AGL_SET) << 150 << 500;
        QTest::newRow("needle") << "needleDown" << int(Head2Cmd) << int(HeadCmd_NEEDLE_SET) << 50 << 500;
    }
    void fiveTargetsInOnePassGiveOneCommandWithTheLast()
    {
        QFETCH(QString, head);
        QFETCH(int, fid);
        QFETCH(int, id);
        QFETCH(int, speed);
        QFETCH(int, expected);
        // The channel comes from the row's command target, so the needle row on Head2Cmd posts
        // with chl 2.
        const int chl = fid == int(Head1Cmd) ? 1 : 2;
        for (int i = 1; i <= 5; ++i)
            post({{"head", head}, {"chl", chl}, {"height", double(i)}, {"rotation", double(i)}});
        // All five posts land before the loop's next pass, so only the last target, 5 giving 500,
        // may reach the bus, and only once.
        spin(TwoPassesMs);
        const QList<manualtest::Command> sent = commands(rig->core(), fid, id);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value, expected);
        QCOMPARE(sent[0].spd, speed);
    }

    // A target that comes while the action runs goes out once, after the action and the pause.
    void aTargetDuringTheActionFollowsAfterThePause()
    {
        // Head1 is made to report busy; the timing check below relies on the 300 ms it lasts.
        rig->core().addFault({sim::FaultKind::BusyFor, Head1Cmd, sim::AnyOpt, 1, 0, 300});
        post(height(1, 1.0));
        // The first target, 1.0, goes out as 100 and starts the busy action.
        QVERIFY(waitUntil([this]() { return commands(rig->core(), Head1Cmd, HeadCmd_HGH_SET).size() == 1; }, 1000));
        spin(50);
        // Both later targets arrive inside the busy window; the second overwrites the first, so
        // 2.0 (200) must never be sent.
        post(height(1, 2.0));
        post(height(1, 3.0));
        // 50 plus 150 ms is still short of the 300 ms busy time, so the trace must still hold only
        // the first command.
        spin(150);
        QCOMPARE(values(rig->core(), Head1Cmd, HeadCmd_HGH_SET).size(), 1);
        QVERIFY(waitUntil([this]() { return commands(rig->core(), Head1Cmd, HeadCmd_HGH_SET).size() == 2; }, 2000));
        spin(TwoPassesMs);
        const QList<manualtest::Command> sent = commands(rig->core(), Head1Cmd, HeadCmd_HGH_SET);
        // The sequence is 100 then 300, confirming that the overwritten 2.0 target was dropped.
        QCOMPARE(values(rig->core(), Head1Cmd, HeadCmd_HGH_SET), (QList<int>{100, 300}));
        // busy 300 ms, then the 100 ms pause
        QVERIFY2(sent[1].tUs - sent[0].tUs >= 395000, qPrintable(QString::number(sent[1].tUs - sent[0].tUs)));
    }

    void aTargetStoredWhileClosedIsNotSentOnOpen()
    {
        // While closed, these posts can only be stored. After open, neither head's trace may carry
        // them.
        QVERIFY(rig->close());
        post(height(1, 7.0));
        post(rotation(2, 7.0));
        post({{"head", "needleDown"}, {"height", -7.0}});
        QVERIFY(rig->open());
        spin(TwoPassesMs);
        QVERIFY(commands(rig->core(), Head1Cmd, -1).isEmpty());
        QVERIFY(commands(rig->core(), Head2Cmd, -1).isEmpty());
        // A target posted after open does go out, as 800 from 8.0. This shows the empty traces
        // above come from the stored targets being discarded, not from an idle loop.
        post(height(1, 8.0));
        spin(TwoPassesMs);
        QCOMPARE(values(rig->core(), Head1Cmd, HeadCmd_HGH_SET), (QList<int>{800}));
    }

    void targetsForBothHeadsGoOneEachToTheirHead()
    {
        // Heights and rotations scale by 100 and keep their sign: 1.5 gives 150, 2.5 gives 250,
        // -45 gives -4500 and 30 gives 3000. Each goes only to its own head's target.
        post(height(1, 1.5));
        post(height(2, 2.5));
        post(rotation(2, 30));
        post(rotation(1, -45));
        spin(TwoPassesMs);
        QCOMPARE(values(rig->core(), Head1Cmd, HeadCmd_HGH_SET), (QList<int>{150}));
        QCOMPARE(values(rig->core(), Head2Cmd, HeadCmd_HGH_SET), (QList<int>{250}));
        QCOMPARE(values(rig->core(), Head1Cmd, HeadCmd_AGL_SET), (QList<int>{-4500}));
        QCOMPARE(values(rig->core(), Head2Cmd, HeadCmd_AGL_SET), (QList<int>{3000}));
        // The simulated heads end at the commanded heights, so the commands were carried out, not
        // just sent.
        QCOMPARE(rig->world().head(1).height, 150);
        QCOMPARE(rig->world().head(2).height, 250);
    }

    void aMessageForTheOtherHeadLeavesAWaitingTargetOnItsHead()
    {
        post(height(1, 4.0));
        // A message for head 2 between head 1's target and its pass must not disturb head 1's
        // waiting target. Head 2 gets no height command because only its rotation was posted.
        post(valve(2, "Suck"));
        post(rotation(2, 10));
        spin(TwoPassesMs);
        QCOMPARE(values(rig->core(), Head1Cmd, HeadCmd_HGH_SET), (QList<int>{400}));
        QVERIFY(values(rig->core(), Head2Cmd, HeadCmd_HGH_SET).isEmpty());
        // Suck appears as option -1 on channel 2, and the simulated valve holds that value.
        QCOMPARE(valveSettings(rig->core()), (QStringList{"2:-1"}));
        QCOMPARE(rig->world().valve(2), -1);
    }

    // What the head page writes when it is shown or hidden: both heads' controls in one burst.
    void thePageResetReachesBothHeads()
    {
        // Six messages for both channels in one burst. Close is option 0, so the valve trace reads
        // "1:0", "2:0".
        for (int chl : {1, 2}) {
            post(height(chl, 0));
            post(rotation(chl, 0));
            post(valve(chl, "Close"));
        }
        spin(TwoPassesMs);
        // Each head gets exactly one zero height and one zero rotation from the burst.
        for (uint32_t fid : {Head1Cmd, Head2Cmd}) {
            QCOMPARE(values(rig->core(), fid, HeadCmd_HGH_SET), (QList<int>{0}));
            QCOMPARE(values(rig->core(), fid, HeadCmd_AGL_SET), (QList<int>{0}));
        }
        QCOMPARE(valveSettings(rig->core()), (QStringList{"1:0", "2:0"}));
    }

    // ---- messages for a branch that is busy are dropped ----

    void aSecondMessageWhileTheFirstRunsIsDropped_data()
    {
        QTest::addColumn<QVariantMap>("msg");
        QTest::addColumn<int>("fid");
        QTest::addColumn<int>("id");
        // The needle rows target Head2Cmd; needleOut also carries a height of -5.0.
        QTest::newRow("needleIn") << QVariantMap{{"head", "needleIn"}} << int(Head2Cmd) << int(HeadCmd_NEEDLE_SET);
        QTest::newRow("needleOut") << QVariantMap{{"head", "needleOut"}, {"height", -5.0}} << int(Head2Cmd)
                                   << int(HeadCmd_NEEDLE_SET);
        QTest::newRow("valve") << valve(1, "Suck") << int(Valve1Cmd) << int(ValveCmd_SET);
    }
    void aSecondMessageWhileTheFirstRunsIsDropped()
    {
        QFETCH(QVariantMap, msg);
        QFETCH(int, fid);
        QFETCH(int, id);
        // The row's command target is made busy for 400 ms. The second post lands inside that
        // window and must be dropped. The 800 ms spin covers the busy time plus margin, so a
        // queued copy would have shown up.
        rig->core().addFault({sim::FaultKind::BusyFor, uint32_t(fid), sim::AnyOpt, 1, 0, 400});
        post(msg);
        QVERIFY(waitUntil([&]() { return commands(rig->core(), fid, id).size() == 1; }, 1000));
        post(msg);
        spin(800);
        QCOMPARE(commands(rig->core(), fid, id).size(), 1);
        post(msg);   // waiting again: taken
        QVERIFY(waitUntil([&]() { return commands(rig->core(), fid, id).size() == 2; }, 1000));
    }

    void aValveMessageForTheOtherHeadIsCarriedOutMeanwhile()
    {
        // Both channels' valve settings go out on Valve1Cmd, so while it is busy the channel 1
        // Blow is dropped. The channel 2 Blow is still carried out once the bus is free: "1:-1",
        // "2:1", where Blow is option 1.
        rig->core().addFault({sim::FaultKind::BusyFor, Valve1Cmd, sim::AnyOpt, 1, 0, 400});
        post(valve(1, "Suck"));
        QVERIFY(waitUntil([&]() { return valveSettings(rig->core()).size() == 1; }, 1000));
        post(valve(1, "Blow"));
        post(valve(2, "Blow"));
        spin(800);
        QCOMPARE(valveSettings(rig->core()), (QStringList{"1:-1", "2:1"}));
    }

    void aSecondReplaceWhileTheFirstRunsIsDropped()
    {
        // The first replace is taken once the branch leaves its wait. The second arrives
        // mid-change and must not cause a second gantry move.
        post({{"head", "replace"}});
        QVERIFY(waitUntil([this]() { return !rig->head()->replaceWait->active(); }, 1000));
        post({{"head", "replace"}});
        QVERIFY(rig->replaceDone(10000));
        spin(200);
        QCOMPARE(gantryMoves(rig->core()), 1);
    }

    // ---- the nozzle change ----

    void replaceGoesToTheChangePoint_data()
    {
        // The enable matrix affects only which nozzles are lowered. Every row, including none,
        // expects the head initialisation, then the move and the same change point.
        QTest::addColumn<bool>("head1");
        QTest::addColumn<bool>("head2");
        QTest::newRow("both") << true << true;
        QTest::newRow("head 1") << true << false;
        QTest::newRow("head 2") << false << true;
        QTest::newRow("none") << false << false;
    }
    void replaceGoesToTheChangePoint()
    {
        QFETCH(bool, head1);
        QFETCH(bool, head2);
        DatabaseEvent::dbEventSolo->head1EnableSet(head1);
        DatabaseEvent::dbEventSolo->head2EnableSet(head2);
        QStringList order;
        QObject scope; // the handlers go with it, however the test ends
        // The safety service's head-init state leaving and the locate state entering are recorded
        // in order; initialisation must finish before the gantry moves.
        auto c1 = connect(rig->service.security()->headInit->init, &QState::exited, &scope,
                          [&]() { order << "InitHead"; });
        auto c2 =
            connect(rig->head()->placePos->locate, &QState::entered, &scope, [&]() { order << "move"; });
        post({{"head", "replace"}});
        QVERIFY(waitUntil([this]() { return !rig->head()->replaceWait->active(); }, 1000));
        QVERIFY(rig->replaceDone(10000));
        disconnect(c1);
        disconnect(c2);
        QCOMPARE(order, (QStringList{"InitHead", "move"}));
        // Max.X - Origin.X - 100 counts at 100 per mm, Min.Y - Origin.Y + 100 counts at 1000 per mm.
        const std::array<double, 2> at = rig->world().gantryCounts();
        QCOMPARE(at[0], 59900.0);
        QCOMPARE(at[1], 100.0);
        QVERIFY(rig->head()->placePos->locate->out.onTarget());
        // A reachable change point raises no tips dialog.
        QCOMPARE(rig->service.motion.dialogs.count("tips"), 0);
        // An enabled head gets exactly one lowering, to -1700 at speed 50, and its simulated
        // height follows. A disabled head gets none.
        for (int chl : {1, 2}) {
            const bool enabled = chl == 1 ? head1 : head2;
            const QList<manualtest::Command> down = lowered(rig->core(), chl == 1 ? Head1Cmd : Head2Cmd);
            QCOMPARE(down.size(), enabled ? 1 : 0);
            if (enabled) {
                QCOMPARE(down[0].value, -1700);
                QCOMPARE(down[0].spd, 50);
                QCOMPARE(rig->world().head(chl).height, -1700);
            }
        }
    }

    void aChangePointThatCannotBeComputedIsRefused_data()
    {
        // Each row breaks the change point one way: one LinerEncoder row deleted, a zero scale, or
        // a negative Y scale.
        QTest::addColumn<QString>("missingRow");
        QTest::addColumn<double>("scaleX");
        QTest::addColumn<double>("scaleY");
        QTest::newRow("no Origin") << "Origin" << 100.0 << 1000.0;
        QTest::newRow("no Min") << "Min" << 100.0 << 1000.0;
        QTest::newRow("no Max") << "Max" << 100.0 << 1000.0;
        QTest::newRow("X scale 0") << "" << 0.0 << 1000.0;
        QTest::newRow("Y scale 0") << "" << 100.0 << 0.0;
        QTest::newRow("Y scale below 0") << "" << 100.0 << -1000.0;
    }
    void aChangePointThatCannotBeComputedIsRefused()
    {
        QFETCH(QString, missingRow);
        QFETCH(double, scaleX);
        QFETCH(double, scaleY);
        // An empty name deletes nothing, so the scale rows keep all three encoder rows and fail
        // only on the scale.
        if (!missingRow.isEmpty())
            SettingDB::query("DELETE FROM [LinerEncoder] WHERE [Name] = ?", {missingRow});
        DatabaseEvent::dbEventSolo->linScaleXSet(scaleX);
        DatabaseEvent::dbEventSolo->linScaleYSet(scaleY);
        // Log capture starts here, so only this case's refusal is counted.
        simtest::LogCapture log;
        post({{"head", "replace"}});
        QVERIFY(waitUntil([this]() { return !rig->head()->replaceWait->active(); }, 1000));
        QVERIFY(rig->replaceDone(10000));
        // A refusal must log once, mark the place position refused, show one tips dialog starting
        // with the refusal text, and leave both the gantry and the nozzles still.
        QCOMPARE(log.count("LocateChangePoint: refused"), 1);
        QVERIFY(rig->head()->placePos->out.refused);
        int tips = 0;
        for (const QVariantMap& m : rig->service.motion.dialogs.requests)
            tips += m.value("dialog") == "tips" && m.value("content").toString().startsWith("换嘴位置无效");
        QCOMPARE(tips, 1);
        QCOMPARE(gantryMoves(rig->core()), 0);
        QVERIFY(lowered(rig->core(), Head1Cmd).isEmpty());
        QVERIFY(lowered(rig->core(), Head2Cmd).isEmpty());
    }

    // ---- vacuum read-out ----

    void theVacuumReadOutRunsBetweenStartAndStop()
    {
        // Channel 1 is blocked so the two pressures differ under Suck; otherwise the final check
        // could not tell if the 1001 and 1002 keys were swapped.
        rig->world().setBlocked(1, true);
        QList<QVariantMap> replies;
        QObject scope; // the handlers go with it, however the test ends
        auto c = connect(ManualEvent::ManualEventSolo.get(), &ManualEvent::qmlMsgChanged, &scope,
                         [&](const QVariantMap& m) { replies << m; });
        post({{"head", "startUpdateVacuum"}});
        post(valve(1, "Suck"));
        // Three or more replies show the read-out repeats rather than answering once.
        QVERIFY(waitUntil([&]() { return replies.size() >= 3; }, 2000));
        post({{"head", "stopUpdateVacuum"}});
        // The 50 ms lets a reply already under way arrive. After that, the next 300 ms must bring
        // none.
        spin(50);
        const int stopped = replies.size();
        spin(300);
        disconnect(c);
        QCOMPARE(replies.size(), stopped);
        const QVariantMap last = replies.last();
        QCOMPARE(last.value("update").toString(), QString("vacuum"));
        const QVariantMap data = last.value("data").toMap();
        // The last reply maps key 1001 to the world's first pressure and 1002 to its second.
        QCOMPARE(data.keys(), (QStringList{"1001", "1002"}));
        const std::array<int16_t, 2> p = rig->world().pressures();
        QCOMPARE(data.value("1001").toInt(), int(p[0]));
        QCOMPARE(data.value("1002").toInt(), int(p[1]));
        QVERIFY(p[0] != p[1]);
        // Channel 1 is unblocked at the end of the case.
        rig->world().setBlocked(1, false);
    }

    // ---- peeler, channels, lights ----

    void peelNames_data()
    {
        QTest::addColumn<QVariantMap>("msg");
        // -1 marks a message that is not a start: no peel and no "ignored" log.
        QTest::addColumn<int>("side");   // 1 left, 2 right, 0 nothing
        QTest::addColumn<int>("port");
        QTest::newRow("L-08") << QVariantMap{{"peel", "start"}, {"name", "L-08"}} << 1 << 8;
        QTest::newRow("R-14") << QVariantMap{{"peel", "start"}, {"name", "R-14"}} << 2 << 14;
        QTest::newRow("L-01") << QVariantMap{{"peel", "start"}, {"name", "L-01"}} << 1 << 1;
        QTest::newRow("R-29") << QVariantMap{{"peel", "start"}, {"name", "R-29"}} << 2 << 29;
        // The accepted rows cover L or R, a dash and two digits from 01 to 29. These names each
        // break one part: a port out of range, a wrong or lower-case side, a missing dash, one
        // digit, a suffix, a non-digit, or empty.
        for (const char* bad : {"L-00", "R-30", "X-08", "l-08", "L08", "L-8", "L-08-1", "L-0a", ""})
            QTest::newRow(qPrintable(QStringLiteral("refused '%1'").arg(bad)))
                << QVariantMap{{"peel", "start"}, {"name", bad}} << 0 << 0;
        QTest::newRow("peel not start") << QVariantMap{{"peel", "stop"}, {"name", "L-08"}} << -1 << 0;
    }
    void peelNames()
    {
        QFETCH(QVariantMap, msg);
        QFETCH(int, side);
        QFETCH(int, port);
        simtest::LogCapture log;
        post(msg);
        spin(200);
        const std::vector<sim::PeelRecord> peels = rig->world().peelLog();
        // Only refused start names log "peel ignored"; the stop message is passed over silently.
        QCOMPARE(log.count("MtPeel: peel ignored"), side == 0 ? 1 : 0);
        if (side <= 0) {
            QVERIFY(peels.empty());
            return;
        }
        QCOMPARE(int(peels.size()), 1);
        QCOMPARE(peels[0].left, side == 1);
        QCOMPARE(peels[0].port, port);
        // Every accepted peel runs with torque 10.
        QCOMPARE(peels[0].torque, 10);
    }

    void aChannelOtherThanOneOrTwoIsIgnored_data()
    {
        QTest::addColumn<QVariantMap>("msg");
        // Channels 0, 3 and the string "x" are each tried on the valve, height and rotation
        // messages, giving nine rows.
        for (const QVariant chl : {QVariant(0), QVariant(3), QVariant("x")}) {
            const QString c = chl.toString();
            QTest::newRow(qPrintable("valve " + c)) << QVariantMap{{"valve", "Suck"}, {"chl", chl}};
            QTest::newRow(qPrintable("height " + c)) << QVariantMap{{"head", "setHeight"}, {"chl", chl}, {"height", 3.0}};
            QTest::newRow(qPrintable("rotation " + c)) << QVariantMap{{"head", "setRotation"}, {"chl", chl}, {"rotation", 3.0}};
        }
    }
    void aChannelOtherThanOneOrTwoIsIgnored()
    {
        QFETCH(QVariantMap, msg);
        simtest::LogCapture log;
        post(msg);
        spin(TwoPassesMs);
        // A bad channel logs once and sends nothing to either head or to the valve.
        QCOMPARE(log.count("MtHead: message ignored, no head channel"), 1);
        QVERIFY(commands(rig->core(), Head1Cmd, -1).isEmpty());
        QVERIFY(commands(rig->core(), Head2Cmd, -1).isEmpty());
        QVERIFY(valveSettings(rig->core()).isEmpty());
    }

    void theLightsTakeTheirSettings()
    {
        // The message values are empty or 0, yet the lights come on at their settings (dcam at
        // 40). Setting ucam to 0 then turns it off even though the message says "on", so the
        // message value is not used.
        post({{"ucamlight", ""}});
        post({{"dcamlight", 0}});
        QVERIFY(waitUntil([this]() { return rig->world().ucamLight() && rig->world().dcamLight() == 40; }, 2000));
        DatabaseEvent::dbEventSolo->ucamLightSet(0);
        post({{"ucamlight", "on"}});
        QVERIFY(waitUntil([this]() { return !rig->world().ucamLight(); }, 2000));
    }

private:
    // The rig is created once in initTestCase and destroyed in cleanupTestCase, shared by every
    // case.
    std::unique_ptr<ManualRig> rig;
};

// GUI-less main, so the cases run on a core application event loop, which the spins and waits
// drive.
QTEST_GUILESS_MAIN(TestManual)
#include "test_manual.moc"
