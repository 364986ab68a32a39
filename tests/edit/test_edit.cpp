// The edit machine with the real Event objects, the real Python engine and "file" module, the real
// vision engine, and job files made from the installed template.
#include "database.h"
#include "edit.h"
#include "eventobjects.h"
#include "imgqueue.h"
#include "machine.h"
#include "paths.h"
#include "runpy.h"
#include "sqlfile.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

namespace {
// Where captureMessage copies each message text. initTestCase points it at the fixture's log and
// cleanupTestCase sets it back to null, so outside that span messages are only forwarded.
QStringList* captured = nullptr;
// The handler that was in place before initTestCase installed captureMessage. It still receives
// every message, and cleanupTestCase puts it back.
QtMessageHandler previousHandler = nullptr;

// Records the message text when a list is attached, then always passes the message on, so captured
// lines still reach the test's normal output.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (captured)
        captured->append(msg);
    previousHandler(type, context, msg);
}

// Shorthands for the singleton event objects that EventObjects::createAll makes in initTestCase;
// they only point at something after that call.
EditEvent* edit() { return EditEvent::editEventSolo; }
PageEvent* page() { return PageEvent::pageEventSolo; }

using testkit::execOn;

// Reads the first column of the first row of a query on a connection of its own, named "raw". A
// case can therefore check what is stored in a job file on disk, not what the editor's connection
// holds. Returns an invalid QVariant when the open or the query fails or no row comes back.
QVariant cell(const QString& file, const QString& sql)
{
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            value = q.value(0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return value;
}

// Flattens a message into space-separated key=value pairs in the map's sorted key order;
// {"loadFile": "start"} gives "loadFile=start". The journal compares against these strings.
QString text(const QVariantMap& m)
{
    QStringList parts;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value().toString();
    return parts.join(QLatin1Char(' '));
}

// A grey ramp with a bright square: a template with more than two grey levels.
QImage rampTemplate()
{
    // Inside the 12 x 12 square at x and y 10..21 each pixel is 200 + x, outside it 20 + x. Levels
    // run 20..51 and 210..221, far more than two, which a binary conversion must reduce.
    QImage image(32, 32, QImage::Format_Grayscale8);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.scanLine(y)[x] = uchar((x >= 10 && x < 22 && y >= 10 && y < 22) ? 200 + x : 20 + x);
    return image;
}

// True only when the pixels use exactly 0 and 255 and both are present. A plain black or plain
// white picture fails, as does any grey left over.
bool twoLevels(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QSet<int> levels;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            levels.insert(grey.constScanLine(y)[x]);
    return levels == QSet<int>{0, 255};
}
}

// Drives the edit machine through the page and edit event singletons. The journal records the
// order in which dialogs, replies and page changes reach the operator. Each case builds its jobs
// in the working directory from the installed template.
class TestEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<DatabaseWrappers> databases;
    std::unique_ptr<Machine> machine;
    // The Edit root state of machine; its close and core children are the states the cases wait
    // on.
    Edit* root = nullptr;
    // Working directory from Paths. Job names are appended to it directly, and its ".edit" folder
    // holds the working copies.
    QString work;
    QStringList journal;  // what the operator sees happen, in order
    // The text of every Qt message while the suite runs, cleared per case; cases search it for log
    // lines from the engine and the services.
    QStringList log;

    QString job(const QString& name) const { return work + name; }

    // Replaces any earlier job of that name with a fresh copy of the template and gives the owner
    // read and write, so the copy can be changed whatever the template's permissions. The
    // statements then run on it through execOn, and the job's full path is returned.
    QString newJob(const QString& name, const QStringList& statements = {})
    {
        QFile::remove(job(name));
        QFile::copy(Paths::appDir() + QStringLiteral("workfile.temp"), job(name));
        QFile(job(name)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (!statements.isEmpty())
            execOn(job(name), statements);
        return job(name);
    }

    // The current page is set before the file page, so the current page is already in place when
    // the file page changes and the machine reacts.
    void showPage(const QString& current, const QString& file)
    {
        page()->currentPageSet(current);
        page()->filePageSet(file);
    }

    // The file name is set before the page switch, because showing the edit page is what starts
    // loading that file.
    void enterEditor(const QString& name)
    {
        edit()->currentFileSet(name);
        showPage(QStringLiteral("file"), QStringLiteral("edit"));
    }

    // Entered the editor and settled: the load ended in `core` or back in `srv[edit]:Close`.
    bool settled() const
    {
        return root->core->active() || (root->close->active() && journal.contains(QStringLiteral("block close")));
    }

    // Any file page other than "edit" counts as leaving the editor.
    void leaveEditor() { showPage(QStringLiteral("file"), QStringLiteral("files")); }

    // Opening is requested by message. The wait also asks for the close state, since the machine
    // starts there and every case enters the editor from it.
    void openMachine()
    {
        EditEvent::editEventSolo->cppMsg({{QStringLiteral("machine"), QStringLiteral("open")}});
        QTRY_VERIFY_WITH_TIMEOUT(machine->machine->isRunning() && root->close->active(), 2000);
    }

    void closeMachine()
    {
        EditEvent::editEventSolo->cppMsg({{QStringLiteral("machine"), QStringLiteral("close")}});
        QTRY_VERIFY_WITH_TIMEOUT(!machine->machine->isRunning(), 2000);
    }

    // The count the image store keeps for "fiducialTemp". Cases read it before a request and
    // compare after, so each publication shows as one more.
    int published() const { return ImgEvent::imgEventSolo->store->mapCnt.value(QStringLiteral("fiducialTemp")); }

private slots:
    // The working directory is emptied first so no job or working copy from an earlier run is
    // found. The event objects must exist before the databases and the machine, which takes
    // editEventSolo.
    void initTestCase()
    {
        work = Paths::workDir();
        QDir(work).removeRecursively();
        QVERIFY(QDir().mkpath(work));
        EventObjects::createAll();
        databases = std::make_unique<DatabaseWrappers>();
        machine = std::make_unique<Machine>(QStringLiteral("edit_machine"), EditEvent::editEventSolo.get(),
                                            [](QState* parent) { return new Edit(parent); });
        root = qobject_cast<Edit*>(machine->root);
        QVERIFY(root);
        connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, this, [this](const QVariantMap& m) {
            // A dialog becomes "dialog opt", trimmed: {"dialog": "block", "opt": "open"} gives
            // "block open". A tips dialog without opt gives "tips", then its content is appended,
            // as in "tips 文件错误!".
            journal << (m.value("dialog").toString() + QLatin1Char(' ') + m.value("opt").toString()).trimmed();
            if (m.value("dialog") == QLatin1String("tips"))
                journal.last() += QLatin1Char(' ') + m.value("content").toString();
        });
        connect(edit(), &EditEvent::qmlMsgChanged, this, [this](const QVariantMap& m) { journal << text(m); });
        connect(edit(), &EditEvent::currentPageChanged, this, [this](const QString& p) { journal << "page " + p; });
        captured = &log;
        // Installed last, so only messages from the cases themselves are captured.
        previousHandler = qInstallMessageHandler(captureMessage);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        captured = nullptr;
    }

    // Every case starts away from the editor with the editing page at "coordinateList". Closing
    // the edit connection and deleting ".edit" means the next entry must make and load a new
    // working copy.
    void init()
    {
        showPage(QStringLiteral("manual"), QStringLiteral("manual"));
        edit()->currentPageSet(QStringLiteral("coordinateList"));
        // Each case starts with no job being edited.
        EditFileDB::db.close();
        QDir(work + QStringLiteral(".edit")).removeRecursively();
        journal.clear();
        log.clear();
    }

    // A case that opened the machine leaves it stopped, so the next openMachine starts from a
    // stopped machine.
    void cleanup()
    {
        if (machine->machine->isRunning())
            closeMachine();
    }

    void enteringTheEditorLoadsTheWorkingCopy()
    {
        // Thickness 2.4 and origin (12.5, -3) are written into the job, so the mirrored values can
        // only have come from the file.
        newJob(QStringLiteral("board.pcb"), {"UPDATE [PCB] SET [Value] = 2.4 WHERE [Name] = 'Thickness'",
                                             "UPDATE [PCB] SET [X] = 12.5, [Y] = -3 WHERE [Name] = 'Origin'"});
        openMachine();
        QVERIFY(edit()->fileSavedGet());  // nothing to save at the start
        journal.clear();
        enterEditor(QStringLiteral("board.pcb"));
        // Both conditions are awaited because the block dialog closes after core becomes active.
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active() && journal.contains("block close"), 3000);
        // The whole visible sequence in order: block open, the loadFile reply, the editing page
        // switching to "pcb", block close.
        QCOMPARE(journal, QStringList({"block open", "loadFile=start", "page pcb", "block close"}));
        // A freshly loaded copy counts as unsaved, while dbSync shows that the mirror agrees with
        // the copy.
        QVERIFY(!edit()->fileSavedGet());
        QVERIFY(edit()->dbSyncGet());
        QCOMPARE(edit()->pcbThicknessGet(), 2.4);
        QCOMPARE(edit()->pcbLeftBottomXGet(), 12.5);
        QCOMPARE(edit()->pcbLeftBottomYGet(), -3.0);
        // Compared as QFileInfo, so the working copy is identified as a file and not by how its
        // path is spelt.
        QCOMPARE(QFileInfo(EditFileDB::path()), QFileInfo(work + ".edit/board.pcb"));
        // Every service listed in Edit::serviceNames must be a child of core and be active once
        // the load settles.
        for (const char* name : Edit::serviceNames) {
            auto* service = root->core->findChild<QAbstractState*>(QLatin1String(name));
            QVERIFY2(service && service->active(), name);
        }
    }

    // stored is the thickness expected in the job file itself after leaving: the untouched job's
    // 1.6, or the 3.2 written by an in-editor save.
    void leavingTheEditorAsksOnlyForAChangedCopy_data()
    {
        QTest::addColumn<bool>("savedInEditor");
        QTest::addColumn<bool>("change");
        QTest::addColumn<double>("stored");
        QTest::newRow("changed") << false << true << 1.6;
        QTest::newRow("unchanged") << false << false << 1.6;
        QTest::newRow("saved in the editor, changed again") << true << true << 3.2;
        QTest::newRow("saved in the editor, unchanged since") << true << false << 3.2;
    }

    // Only a change after the last save brings up "save". The dialog is never answered, so the job
    // file keeps what was last saved, and fileSaved ends false exactly when the copy changed.
    void leavingTheEditorAsksOnlyForAChangedCopy()
    {
        QFETCH(bool, savedInEditor);
        QFETCH(bool, change);
        QFETCH(double, stored);
        newJob(QStringLiteral("board.pcb"));
        openMachine();
        enterEditor(QStringLiteral("board.pcb"));
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active(), 3000);
        if (savedInEditor) { // "保存" of the editing page, answered "是"
            // The save path as the page runs it. The value goes into the working copy,
            // edit_backup("save") writes the copy back to the job, and fileSaved is then set by
            // hand.
            edit()->pcbThicknessSet(3.2);
            QCOMPARE(RunPy::callFunc(QStringLiteral("file.edit_backup"), {QStringLiteral("save")}).toString(),
                     QString("ok"));
            edit()->fileSavedSet(true);
        }
        if (change)
            edit()->pcbThicknessSet(2.4); // written into the working copy
        journal.clear();
        leaveEditor();
        QTRY_VERIFY_WITH_TIMEOUT(root->close->active(), 2000);
        // The journal entry "save" is a dialog whose empty opt was trimmed away.
        QCOMPARE(journal.contains(QStringLiteral("save")), change);
        QCOMPARE(edit()->fileSavedGet(), !change);
        QCOMPARE(cell(job("board.pcb"), "SELECT [Value] FROM [PCB] WHERE [Name] = 'Thickness'").toDouble(),
                 stored);
    }

    // A writer killed in the middle of a transaction left the job with a journal to roll back:
    // the editor settles it and opens what was last committed.
    void aJobLeftMidTransactionOpens()
    {
        // 2000 extra component rows, each with a 200-character hex designator, make the table too
        // large to stay in the writer's one-page cache.
        newJob(
            QStringLiteral("hot.pcb"),
            {"UPDATE [PCB] SET [Value] = 2.2 WHERE [Name] = 'Thickness'",
             "INSERT INTO [Component] ([Designator], [Status]) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
             "SELECT i + 1 FROM n WHERE i < 2000) SELECT 'R' || i || hex(randomblob(100)), 'whole' FROM n"});
        QProcess writer;
        // The writer cuts the cache to one page and starts a transaction. It sets the thickness to
        // 9 and changes every component's status, then kills itself with SIGKILL before
        // committing. With a cache that small, changed pages reach the database file early, so the
        // rollback journal holds the only copy of the committed pages.
        writer.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import os, signal, sqlite3, sys\n"
                            "con = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                            "con.execute('PRAGMA cache_size=1')\n"
                            "con.execute('BEGIN')\n"
                            "con.execute(\"UPDATE [PCB] SET [Value] = 9 WHERE [Name] = 'Thickness'\")\n"
                            "con.execute(\"UPDATE [Component] SET [Status] = 'half'\")\n"
                            "os.kill(os.getpid(), signal.SIGKILL)\n"),
             job(QStringLiteral("hot.pcb"))});
        QVERIFY(writer.waitForFinished(30000));
        // A crash exit and a non-empty "-journal" file show the transaction was left open.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo(job(QStringLiteral("hot.pcb-journal"))).size() > 0);
        openMachine();
        journal.clear();
        enterEditor(QStringLiteral("hot.pcb"));
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active() && journal.contains("block close"), 5000);
        QCOMPARE(journal, QStringList({"block open", "loadFile=start", "page pcb", "block close"}));
        // 2.2 is the last committed thickness, not the 9 of the killed transaction.
        QCOMPARE(edit()->pcbThicknessGet(), 2.2);
        // The journal is gone once the file has been opened and rolled back.
        QVERIFY(!QFileInfo::exists(job(QStringLiteral("hot.pcb-journal"))));
    }

    void anOpenCopyIsKept_data()
    {
        QTest::addColumn<bool>("pythonFailed");
        QTest::newRow("again") << false;
        QTest::newRow("after a Python failure") << true;
    }

    // Re-entering the job that was last edited keeps its working copy open. There is no loadFile
    // reply and no switch to "pcb", and the unsaved 0.8 is still in both the mirror and the copy.
    void anOpenCopyIsKept()
    {
        QFETCH(bool, pythonFailed);
        newJob(QStringLiteral("board.pcb"));
        openMachine();
        enterEditor(QStringLiteral("board.pcb"));
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active(), 3000);
        edit()->pcbThicknessSet(0.8);
        leaveEditor();
        QTRY_VERIFY_WITH_TIMEOUT(root->close->active(), 2000);
        if (pythonFailed)  // the engine imports every module again after this
            QVERIFY(RunPy::isFailure(RunPy::callFunc(QStringLiteral("file.edit_backup"), {QStringLiteral("bogus")})));
        // Set so the check below can tell whether re-entry switched the editing page.
        edit()->currentPageSet(QStringLiteral("materiel"));
        journal.clear();
        enterEditor(QStringLiteral("board.pcb"));
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active() && journal.contains("block close"), 3000);
        QCOMPARE(journal, QStringList({"block open", "block close"}));
        QCOMPARE(edit()->currentPageGet(), QStringLiteral("materiel"));
        QCOMPARE(edit()->pcbThicknessGet(), 0.8);
        // Read through the edit connection, so this is the open working copy still holding 0.8.
        QCOMPARE(EditFileDB::query("SELECT [Value] FROM [PCB] WHERE [Name] = 'Thickness'").value(0).toMap().value("Value").toDouble(), 0.8);
        QVERIFY(!edit()->fileSavedGet());
    }

    void aFailedLoadReturnsToClose_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "missing.pcb";
        QTest::newRow("not a database") << "junk.pcb";
        QTest::newRow("fixed PCB row missing") << "broken.pcb";
    }

    // good.pcb is loaded and left first, so the mirror holds its 1.1 while each bad job is tried.
    // missing.pcb is never made, junk.pcb is 4096 bytes of 'x' and so not an SQLite database, and
    // broken.pcb lacks its Origin row.
    void aFailedLoadReturnsToClose()
    {
        QFETCH(QString, name);
        newJob(QStringLiteral("good.pcb"), {"UPDATE [PCB] SET [Value] = 1.1 WHERE [Name] = 'Thickness'"});
        newJob(QStringLiteral("broken.pcb"), {"UPDATE [PCB] SET [Value] = 9.9 WHERE [Name] = 'Thickness'",
                                              "DELETE FROM [PCB] WHERE [Name] = 'Origin'"});
        QFile junk(job("junk.pcb"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        openMachine();
        enterEditor(QStringLiteral("good.pcb"));
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active(), 3000);
        leaveEditor();
        QTRY_VERIFY_WITH_TIMEOUT(root->close->active(), 2000);
        for (int visit = 0; visit < 2; ++visit) {  // a second visit fails the same way
            journal.clear();
            enterEditor(name);
            QTRY_VERIFY_WITH_TIMEOUT(root->close->active() && journal.contains("block close"), 3000);
            // A short wait lets the tips dialog, which follows block close, arrive before the
            // journal is compared.
            QTest::qWait(50);
            QCOMPARE(journal, QStringList({"block open", "block close", "tips 文件错误!"}));
            QVERIFY(root->close->active());
            QCOMPARE(edit()->pcbThicknessGet(), 1.1);  // the previous job's mirror
            // nothing edits the failed job: its copy is never left open
            QVERIFY(!EditFileDB::db.db.isOpen() || QFileInfo(EditFileDB::path()) != QFileInfo(work + ".edit/" + name));
            leaveEditor();
        }
    }

    // The editor page is already shown when the machine opens, so there is no page change to react
    // to. The machine stays in close and opens no block until a page notification arrives, which
    // setting the same file page again is expected to deliver.
    void openingWhileTheEditorIsShownWaitsForAPageChange()
    {
        newJob(QStringLiteral("board.pcb"));
        edit()->currentFileSet(QStringLiteral("board.pcb"));
        showPage(QStringLiteral("file"), QStringLiteral("edit"));
        openMachine();
        QTest::qWait(100);
        QVERIFY(root->close->active());
        QVERIFY(!journal.contains("block open"));
        page()->filePageSet(QStringLiteral("edit"));  // the same value again
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active(), 3000);
    }

    // The utility requests, served with the machine stopped, on a job open on the edit connection.
    void cropTemplate_data()
    {
        // stored is the text put into the row's Type column; converted says whether "binary"
        // should turn it into a two-level picture.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("converted");
        QTest::newRow("binary succeeds") << RunPy::img2Str(rampTemplate()) << true;
        QTest::newRow("binary fails") << QStringLiteral("not a picture") << false;
    }

    // The machine is stopped here, since cleanup closed it. The job is opened straight on the edit
    // connection and the request is served there.
    void cropTemplate()
    {
        QFETCH(QString, stored);
        QFETCH(bool, converted);
        QVERIFY(!machine->machine->isRunning());
        newJob(QStringLiteral("util.pcb"));
        QVERIFY(EditFileDB::load(job("util.pcb")));
        // The row PcbFiducial, Value 1, Index 2 matches the name, value and index of the request
        // below.
        QVERIFY(EditFileDB::db.execBound({{"INSERT INTO [PCB] ([Name], [Value], [Index], [Type]) VALUES (?, ?, ?, ?)",
                                           QVariantList{"PcbFiducial", 1, 2, stored}}}));
        const int before = published();
        edit()->cppMsg({{"editOpt", "getCropTemp"}, {"name", "PcbFiducial"}, {"value", "1"}, {"index", "2"}});
        // The count rises in both rows: a failed conversion publishes too, and the image shown is
        // then null.
        QCOMPARE(published(), before + 1);  // inside the assignment
        const QString now = EditFileDB::query("SELECT [Type] FROM [PCB] WHERE [Name] = 'PcbFiducial'").value(0).toMap().value("Type").toString();
        const QImage shown = ImgEvent::imgEventSolo->dequeue(QStringLiteral("fiducialTemp"));
        // Accepts the exact summary line with two spaces, or else exactly one line containing
        // "binary: ".
        QVERIFY(log.contains(QStringLiteral("binary:  ") + (converted ? "true" : "false")) ||
                log.filter(QStringLiteral("binary: ")).size() == 1);
        if (converted) {
            QVERIFY(now != stored);
            QVERIFY(twoLevels(RunPy::str2Img(now)));
            QVERIFY(twoLevels(shown));
            QCOMPARE(shown.size(), QSize(32, 32));
        } else {
            // A failed conversion leaves the stored text untouched and logs that it was kept.
            QCOMPARE(now, stored);
            QVERIFY(shown.isNull());
            QVERIFY(!log.filter(QStringLiteral("kept, binary failed")).isEmpty());
        }
    }

    void fiducialTemplate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        // The stored name holds a quote, a double quote and a DROP statement. The request finds it
        // only if the name is passed as data, and the table must still exist afterwards.
        QTest::newRow("a quote in the name") << "Pcb'Fiducial\"; DROP TABLE [PCB]; --" << true;
        // No row in this job is named PanelFiducial.
        QTest::newRow("no matching row") << "PanelFiducial" << false;
    }

    void fiducialTemplate()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        newJob(QStringLiteral("util.pcb"));
        QVERIFY(EditFileDB::load(job("util.pcb")));
        const QImage mark = rampTemplate();
        QVERIFY(EditFileDB::db.execBound({{"INSERT INTO [PCB] ([Name], [Value], [Index], [Type]) VALUES (?, '3', '1', ?)",
                                           QVariantList{"Pcb'Fiducial\"; DROP TABLE [PCB]; --", RunPy::img2Str(mark)}}}));
        const int before = published();
        edit()->cppMsg({{"editOpt", "getFiducialTemp"}, {"name", name}, {"value", "3"}, {"index", "1"}});
        // A lookup that finds nothing publishes nothing and logs "no fiducial row".
        QCOMPARE(published(), before + (found ? 1 : 0));
        if (found)
            QCOMPARE(ImgEvent::imgEventSolo->dequeue(QStringLiteral("fiducialTemp")).convertToFormat(QImage::Format_Grayscale8), mark);
        else
            QVERIFY(!log.filter(QStringLiteral("no fiducial row")).isEmpty());
        // The crop request on the same row converts it and publishes once more, but only when the
        // row was found.
        edit()->cppMsg({{"editOpt", "getCropTemp"}, {"name", name}, {"value", "3"}, {"index", "1"}});
        QCOMPARE(published(), before + (found ? 2 : 0));
        // COUNT(*) still answers 12, so the PCB table is there after both requests with the quoted
        // name.
        QCOMPARE(EditFileDB::query("SELECT COUNT(*) AS n FROM [PCB]").value(0).toMap().value("n").toInt(), 12);
    }

    // A "runpytest" request is served only under the "editOpt" key; the same value under "opt"
    // logs no second summary.
    void logSummaryRunsInPython()
    {
        edit()->cppMsg({{"editOpt", "runpytest"}});
        QVERIFY2(log.contains(QStringLiteral("runpytest:  true")), qPrintable(log.join('\n')));
        edit()->cppMsg({{"opt", "runpytest"}});  // no "editOpt": not served
        QCOMPARE(log.filter(QStringLiteral("runpytest:")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestEdit)
#include "test_edit.moc"
