import QtQuick 2.4
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/work"
import "qrc:/dialogs"
import "qrc:/edit/board.js" as Board

// The work page with the program's own machines on the in-process simulator: the page brings the
// production run to standby, then starts a run. With DAVADI_SCREENSHOTS naming a folder, the page is
// saved there in standby, during the run and with the pick-failure popup, for a look by eye.
Item {
    id: root
    width: 1920
    height: 1080

    PageWorkProcess { id: page; visible: false; width: 1920; height: 1000 }
    Dialogs { id: hub }

    property var infos: []
    property var warnings: []
    property var tips: []
    property int scans: 0
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(msg) {
            if (msg && msg.dialog === "info")
                root.infos.push(String(msg.content))
            if (msg && msg.dialog === "warning" && msg.opt === "open")
                root.warnings.push(String(msg.content))
            if (msg && msg.dialog === "tips" && msg.opt === undefined)
                root.tips.push(String(msg.content))
            if (msg && msg.dialog === "scan" && msg.opt === undefined)
                ++root.scans
        }
    }
    // The work page's read-outs each time the run starts to place: [panel, component].
    property var placing: []
    Connections {
        target: assembleEvent
        function onBusyChanged() {
            if (assembleEvent.busy)
                root.placing.push(sim.readouts().slice(0, 2))
        }
    }
    property var states: []
    property var standbyBusy: []
    Connections {
        target: workEvent
        function onWorkStateChanged() { root.states.push(workEvent.workState) }
        function onStandbyBusyChanged() { root.standbyBusy.push(workEvent.standbyBusy) }
    }

    // What follows a refused Run's warning, in order, while `watching`: the warning opened (with the
    // colour the machine's lamp shows then), the first frame painted after it, the page reading its
    // tables again, the pump switched on.
    property bool watching: false
    property var events: []
    function see(what) {
        if (watching)
            events.push(what)
    }
    Connections {
        target: hub.warning
        function onOpened() { root.see("warning opened, lamp " + simulator.lamp()) }
    }
    Connections {
        target: root.Window.window
        function onAfterRendering() {
            if (root.events.length > 0 && root.events.indexOf("painted") < 0)
                root.see("painted")
        }
    }
    function tableRead() {
        if (root.events.length > 0)
            root.see("table read")
    }
    Connections {
        target: page.componentLib
        function onModelReset() { root.tableRead() }
    }
    Connections {
        target: page.complistLib
        function onModelReset() { root.tableRead() }
    }
    Connections {
        target: securityEvent
        function onAirPumChanged() {
            if (securityEvent.airPum)
                root.see("pump on")
        }
    }

    TestCase {
        id: sim
        name: "PageWorkSim"
        when: windowShown

        property string shots: ""
        readonly property string corner: "UPDATE PCB SET X = ?, Y = ? WHERE Name = ?"
        // The read-outs (panel, component, components) in each state of the run: the state or nothing.
        readonly property var readoutRows: ({
            "no job": ["", "", ""],
            "job open": ["", "", "2"],
            "done, two panels": ["", "", "4"]
        })

        // What "当前拼板号", "当前元件号" and "元件总数" show after their labels.
        function readouts() {
            return ["panelNum", "compNum", "sumNum"].map(function (name) {
                var text = String(findChild(page, name).text)
                return text.substring(text.indexOf(" : ") + 3)
            })
        }

        function shoot(name) {
            if (shots === "")
                return
            wait(300)
            grabImage(root).save(shots + "/" + name + ".png")
        }

        function initTestCase() {
            verify(simulator.start())
            verify(simulator.loadTape("LeftStack05", 1.0, 0.5, 10, 4))
            shots = String(runpy.callScript("__import__('os').environ.get('DAVADI_SCREENSHOTS', '')"))
            verify(workfileDB.load("page.pcb"))
            // one panel at the board's origin, the board's corners taught: a job whose board cannot be
            // read, or is bounded nowhere, is not run
            verify(workfileDB.execBoundList([
                [corner, [150, 60, "Origin"]],
                [corner, [400, 60, "Orthogonality"]],
                ["INSERT INTO PanelList (Value, X, Y, Rotation, Skip, [Index]) VALUES ('1', 0, 0, '0', 'False', '0')", []],
                ["INSERT INTO Materiel (Name, Footprint, Stack, Pitch, PickHeight) VALUES (?, ?, ?, ?, ?)",
                 ["10k", "R0402", "LeftStack05", 4, 0]],
                ["INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 ["R1", 200, 150, 0, "10k", "R0402", "False", "1"]],
                ["INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 ["R2", 204, 150, 90, "10k", "R0402", "False", "1"]]
            ]))
            bootEvent.cppMsg = { "machine": "open" }
            wait(100)
            workEvent.cppMsg = { "machine": "open" }
            wait(100)  // the machine starts on the next pass of the event loop and then follows the page
            editEvent.fileSaved = true  // no edit in progress
            compare(readouts(), readoutRows["no job"])
            workEvent.currentFile = "page.pcb"
            pageEvent.currentPage = "file"
            pageEvent.filePage = "work"
            page.visible = true
        }

        function test_standby_then_run() {
            // A job not yet placed may be taken up where it stopped: the operator says yes.
            tryVerify(function () { return page.resume.opened || workEvent.workState === "standby" }, 60000)
            if (page.resume.opened)
                mouseClick(findChild(page.resume.contentItem, "yesButton"))
            tryCompare(workEvent, "workState", "standby", 60000)
            // The preparation ends in the nozzle scan's popup: the run button is not offered while a
            // popup will take its press, and then it is.
            var run = findChild(page, "runButton"), offered = []
            tryVerify(function () {
                if (run.enabled && (workEvent.standbyBusy || hub.scanNozzleInfo.opened))
                    offered.push([workEvent.standbyBusy, hub.scanNozzleInfo.opened])
                return !workEvent.standbyBusy && !hub.scanNozzleInfo.opened
            }, 60000)
            compare(offered, [], "the run button offered while a popup would take the press")
            verify(run.enabled)
            compare(page.table.count, 2)
            page.chooseRow(0)
            shoot("work-standby")
            mouseClick(run)
            compare(workEvent.workState, "active")
            tryCompare(page.table, "model", page.complistLib)
            tryVerify(function () { return assembleEvent.busy }, 30000, "the run assembles")
            shoot("work-run")
            // the run places both components, once each, and says the job is complete
            tryVerify(function () { return root.infos.indexOf("工作完成") >= 0 }, 60000, "the job completes")
            var down = simulator.partsSetDown()
            compare(down.length, 2)
            compare([down[0][2], down[1][2]], ["board", "board"])
            verify(Math.abs(down[1][0] - down[0][0] - 4) < 0.05 && Math.abs(down[1][1] - down[0][1]) < 0.05,
                   "R2 4 mm right of R1: " + JSON.stringify(down))
            compare(securityEvent.lamp, "Yellow")
            tryCompare(workEvent, "workState", "standby", 60000)   // protected, then standby again
            // "Job done" stays in view through standby's scan: its first press on "关闭" is taken.
            tryCompare(workEvent, "standbyBusy", false, 60000)
            verify(hub.logInfo.opened)
            verify(!hub.scanNozzleInfo.opened)
            mouseClick(findChild(hub.logInfo.contentItem, "closeLog"))
            compare(hub.logInfo.opened, false)
            compare(page.table.model, page.componentLib)
            page.complistLib.select()
            compare([0, 1].map(function (r) { return page.complistLib.roleData(r, "Status") }), ["Done", "Done"])
            compare(runpy.callFunc("database.work_strategy", ["is-over", "page.pcb"]), "true")
            // The pick-failure popup as the run opens it: the job again, from a stack without parts.
            runpy.callFunc("database.work_strategy", ["set-over", "page.pcb"])
            verify(workfileDB.execBoundList([["UPDATE Materiel SET Stack = ? WHERE Name = ?", ["LeftStack06", "10k"]]]))
            findChild(page, "runButton").clicked()
            tryCompare(page.pickFailed, "opened", true, 60000)
            compare(findChild(page.pickFailed.contentItem, "message").text, "R0402(LeftStack06)取料R1失败!")
            compare(securityEvent.lamp, "Red")
            shoot("work-pick-failed")
            mouseClick(findChild(page.pickFailed.contentItem, "abortButton"))
            compare(workEvent.workState, "init")
            tryCompare(workEvent, "workState", "standby", 60000)
            compare(simulator.partsSetDown().length, 2)
        }

        // The types of the run log's last `n` lines, oldest first.
        function lastLogTypes(n) {
            verify(runpy.evalScript("def _last_log_types(n):\n"
                                    + "    import base\n"
                                    + "    with base.app_db('log.db', True) as db:\n"
                                    + "        rows = db.execute('SELECT Type FROM log ORDER BY rowid DESC LIMIT ?', (n,))\n"
                                    + "        return [r[0] for r in rows][::-1]\n"))
            return runpy.callScript("_last_log_types(" + n + ")")
        }

        // A step of the board page on a working copy saved back over the job: its answer.
        function edited(step) {
            verify(String(runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])) !== "")
            var answer = step()
            compare(runpy.callFunc("file.edit_backup", ["save"]), "ok")
            verify(workfileDB.load("page.pcb"))
            return answer
        }
        // The generation of the job's components.
        function generate() {
            return edited(function () { return Board.runSteps(Board.generationSteps(0, editfileDB, runpy, "page.pcb")) })
        }
        // A panel's position taught for the list's first row of the moment.
        function teach(panel) {
            compare(edited(function () { return runpy.callFunc("database.taught", ["page.pcb", panel]) }), "ok")
        }

        function test_x_changed_board_refuses_the_run_until_generated_again_data() {
            return [{ tag: "panel moved", change: [["UPDATE PanelList SET X = ?, Y = ?", [260, 190]]],
                      pads: [[260, 190], [264, 193]] },
                    { tag: "board corners taught", change: [[corner, [150, 60, "Origin"]], [corner, [400, 60, "Orthogonality"]]],
                      pads: [[200, 150], [204, 153]] }]
        }

        // The job's board changed after its components were generated: the run is refused before any
        // motion, naming the generation. Generated again, the job keeps its materials' set-up and
        // every part lands on its pad where the board now is.
        function test_x_changed_board_refuses_the_run_until_generated_again(row) {
            tryCompare(workEvent, "workState", "standby", 60000)
            runpy.callFunc("database.work_strategy", ["set-over", "page.pcb"])
            var original = "INSERT INTO OriginalList (Designator, Comment, Footprint, [Mid X], [Mid Y], Rotation) VALUES (?, ?, ?, ?, ?, ?)"
            verify(workfileDB.execBoundList([
                ["DELETE FROM OriginalList", []],
                ["DELETE FROM PCB WHERE Name = 'PanelUnit'", []],
                [corner, [0, 0, "Origin"]],
                [corner, [0, 0, "Orthogonality"]],
                ["INSERT INTO PanelList (Value, X, Y, Rotation, Skip, [Index]) VALUES ('1', 200, 150, '0', 'False', '0')", []],
                [original, ["R1", "10k", "R0402", 10, 20, 0]],
                [original, ["R2", "10k", "R0402", 14, 23, 90]]
            ]))
            verify(generate().ok)
            verify(workfileDB.execBoundList([["UPDATE Materiel SET Stack = ?, PickRetry = ? WHERE Name = ?", ["LeftStack05", 2, "10k"]]]))
            compare(runpy.callFunc("database.board_changed", ["page.pcb"]), "ok")
            verify(workfileDB.execBoundList(row.change))
            compare(runpy.callFunc("database.board_changed", ["page.pcb"]), "changed")
            root.warnings = []
            var before = simulator.partsSetDown().length
            findChild(page, "runButton").clicked()
            tryVerify(function () { return root.warnings.some(function (w) { return w.indexOf("生成坐标") >= 0 }) }, 30000,
                      "the run names the generation: " + JSON.stringify(root.warnings))
            tryCompare(workEvent, "workState", "standby", 60000)
            compare(simulator.partsSetDown().length, before)

            verify(generate().ok)
            compare(runpy.callFunc("database.board_changed", ["page.pcb"]), "ok")
            var kept = workfileDB.query("SELECT Stack, PickRetry FROM Materiel")
            compare(kept.length, 1)
            compare([kept[0].Stack, Number(kept[0].PickRetry)], ["LeftStack05", 2])
            root.infos = []
            findChild(page, "runButton").clicked()
            tryVerify(function () { return root.infos.indexOf("工作完成") >= 0 }, 60000, "the job completes")
            tryCompare(workEvent, "workState", "standby", 60000)
            page.complistLib.select()
            compare([0, 1].map(function (r) { return page.complistLib.roleData(r, "Status") }), ["Done", "Done"])
            var down = simulator.partsSetDown().slice(before)
            var pads = row.pads
            compare(down.length, pads.length)
            for (var i = 0; i < pads.length; ++i)
                verify(down[i][2] === "board" && Math.abs(down[i][0] - pads[i][0]) < 0.1 && Math.abs(down[i][1] - pads[i][1]) < 0.1,
                       "part " + i + " on its pad " + JSON.stringify(pads[i]) + ": " + JSON.stringify(down))
        }

        // Panel 1 was taught while the bottom-side row C9 was the list's first; the layer selector then
        // kept the top side. The generation is refused, naming both, and nothing is generated; taught
        // again on R1, the job places every part on its pad, none 20 mm beside it.
        function test_y_first_row_changed_after_teaching() {
            tryCompare(workEvent, "workState", "standby", 60000)
            runpy.callFunc("database.work_strategy", ["set-over", "page.pcb"])
            var original = "INSERT INTO OriginalList (Designator, Comment, Footprint, [Mid X], [Mid Y], Rotation, Layer) VALUES (?, ?, ?, ?, ?, ?, ?)"
            var panel = "UPDATE PanelList SET X = ?, Y = ?"
            verify(workfileDB.execBoundList([
                ["DELETE FROM OriginalList", []],
                ["DELETE FROM Component", []],
                ["DELETE FROM PCB WHERE Name IN ('PanelUnit', 'Taught')", []],
                [corner, [0, 0, "Origin"]],
                [corner, [0, 0, "Orthogonality"]],
                ["INSERT INTO PanelList (Value, X, Y, Rotation, Skip, [Index]) VALUES ('1', 0, 0, '0', 'False', '0')", []],
                [original, ["C9", "1u", "C0603", 30, 5, 0, "B"]],
                [original, ["R1", "10k", "R0402", 10, 20, 0, "T"]],
                [original, ["R2", "10k", "R0402", 14, 23, 90, "T"]],
                [panel, [180, 135]]   // where C9 is on the board
            ]))
            teach("1")
            verify(workfileDB.execBoundList([["DELETE FROM OriginalList WHERE Layer != ?", ["T"]]]))
            compare(generate().retaught, { taught: "C9", first: "R1" })
            compare(workfileDB.query("SELECT COUNT(*) AS n FROM Component")[0].n, 0)
            verify(workfileDB.execBoundList([[panel, [200, 150]]]))   // R1 on the board
            teach("1")
            verify(generate().ok)
            verify(workfileDB.execBoundList([["UPDATE Materiel SET Stack = ? WHERE Name = ?", ["LeftStack05", "10k"]]]))
            var before = simulator.partsSetDown().length
            root.infos = []
            findChild(page, "runButton").clicked()
            tryVerify(function () { return root.infos.indexOf("工作完成") >= 0 }, 60000, "the job completes")
            tryCompare(workEvent, "workState", "standby", 60000)
            var down = simulator.partsSetDown().slice(before)
            var pads = [[200, 150], [204, 153]]
            compare(down.length, pads.length)
            for (var i = 0; i < pads.length; ++i)
                verify(down[i][2] === "board" && Math.abs(down[i][0] - pads[i][0]) < 0.1 && Math.abs(down[i][1] - pads[i][1]) < 0.1,
                       "part " + i + " on its pad " + JSON.stringify(pads[i]) + ": " + JSON.stringify(down))
        }

        // The job's other pages, where `away` runs, and back on the work page, which loads the job.
        function reenter(away) {
            pageEvent.filePage = "edit"
            wait(200)
            away()
            root.states = []
            pageEvent.filePage = "work"
            tryVerify(function () {
                return page.resume.opened || (root.states.indexOf("standby") >= 0 && !workEvent.standbyBusy)
            }, 60000)
        }

        // A refused Run stays readable: its warning is still in view after standby's nozzle scan has
        // run at the machine's pace, and goes when the operator presses it or starts the next run.
        // The job done, refused and generated again is not taken for unfinished; generated for two
        // panels, it runs with read-outs that show the run's state or nothing.
        function test_y_refused_run_stays_readable_then_two_panels() {
            tryCompare(workEvent, "workState", "standby", 60000)
            tryVerify(function () { return !workEvent.standbyBusy }, 60000)
            compare(runpy.callFunc("database.work_strategy", ["is-over", "page.pcb"]), "true")   // done
            compare(readouts(), readoutRows["job open"])
            verify(workfileDB.execBoundList([["UPDATE PanelList SET X = ?", [210]]]))   // the panel moved
            var warning = hub.warning
            var message = findChild(warning.contentItem, "message")
            verify(simulator.setTimeScale(1))
            for (var attempt = 0; attempt < 2; ++attempt) {
                root.scans = 0
                root.standbyBusy = []
                findChild(page, "runButton").clicked()
                tryVerify(function () { return warning.opened }, 30000, "the run is refused")
                var text = String(message.text)
                verify(text.indexOf("生成坐标") >= 0, text)
                compare(workEvent.refusal, text)
                if (attempt === 1)
                    break
                // standby's preparation (heads, gantry, nozzle scan) has run; nothing covers the warning
                tryVerify(function () { return root.standbyBusy.indexOf(true) >= 0 && !workEvent.standbyBusy }, 60000,
                          "standby's nozzle scan has run")
                for (var look = 0; look < 2; ++look) {
                    wait(look === 0 ? 300 : 3300)
                    verify(warning.opened && !hub.scanNozzleInfo.opened, "look " + look)
                    compare([String(message.text), root.scans], [text, 0])
                }
                shoot("work-refused")
                mouseClick(warning.contentItem)   // read
                tryCompare(warning, "visible", false)
                compare(workEvent.refusal, "")
            }
            verify(simulator.setTimeScale(0))
            // generated again where the panel now is: nothing of the job is left to resume
            tryCompare(workEvent, "workState", "standby", 60000)
            reenter(function () { verify(generate().ok) })
            verify(!page.resume.opened, "no resume question")
            compare(readouts(), readoutRows["job open"])
            verify(warning.opened)   // still unread

            // a second panel, generated: Run (the start key under the warning) closes it and runs
            verify(workfileDB.execBoundList([["INSERT INTO PanelList (Value, X, Y, Rotation, Skip, [Index]) VALUES ('2', 240, 150, '0', 'False', '0')", []]]))
            verify(generate().ok)
            verify(simulator.loadTape("LeftStack05", 1.0, 0.5, 10, 4))
            root.infos = []
            root.placing = []
            workEvent.qmlMsg = { "workOpt": "run" }
            verify(!warning.opened)
            compare(workEvent.refusal, "")
            tryVerify(function () { return root.infos.indexOf("工作完成") >= 0 }, 60000, "the job completes")
            tryCompare(workEvent, "workState", "standby", 60000)
            verify(!warning.opened, JSON.stringify(root.warnings))
            // each component shown with its own panel: rows 1 and 2 on panel 1, 3 and 4 on panel 2
            verify(root.placing.some(function (p) { return p[0] === "2" }), JSON.stringify(root.placing))
            verify(root.placing.every(function (p) { return p[0] === (Number(p[1]) <= 2 ? "1" : "2") }),
                   JSON.stringify(root.placing))
            compare(readouts(), readoutRows["done, two panels"])
        }

        // Components that lie off the board: one beyond the travel (X = 900 mm in the imported list),
        // one edited 6.6 mm left of the board after the generation. Run is refused before anything
        // is picked, naming both and no other; once they are mended (one skipped, one moved back),
        // the rest land on their pads.
        function test_y_components_off_the_board_refuse_the_run_before_anything_is_picked() {
            tryCompare(workEvent, "workState", "standby", 60000)
            runpy.callFunc("database.work_strategy", ["set-over", "page.pcb"])
            var original = "INSERT INTO OriginalList (Designator, Comment, Footprint, [Mid X], [Mid Y], Rotation) VALUES (?, ?, ?, ?, ?, ?)"
            verify(workfileDB.execBoundList([
                ["DELETE FROM OriginalList", []],
                ["DELETE FROM PCB WHERE Name IN ('PanelUnit', 'Taught')", []],
                [corner, [150, 60, "Origin"]],
                [corner, [400, 60, "Orthogonality"]],
                ["INSERT INTO PanelList (Value, X, Y, Rotation, Skip, [Index]) VALUES ('1', 200, 150, '0', 'False', '0')", []],
                [original, ["R1", "10k", "R0402", 10, 20, 0]],
                [original, ["R2", "10k", "R0402", 14, 23, 90]],
                [original, ["R3", "10k", "R0402", 900, 20, 0]],
                [original, ["R4", "10k", "R0402", 18, 20, 0]]
            ]))
            verify(generate().ok)
            verify(workfileDB.execBoundList([
                ["UPDATE Materiel SET Stack = ?, PickRetry = ? WHERE Name = ?", ["LeftStack05", 2, "10k"]],
                ["UPDATE Component SET X = ? WHERE Designator = ?", [150 - 6.6, "R4"]]
            ]))
            compare(runpy.callFunc("database.board_changed", ["page.pcb"]), "ok")
            verify(simulator.loadTape("LeftStack05", 1.0, 0.5, 10, 4))
            var down = simulator.partsSetDown().length
            root.warnings = []
            dbEvent.logWrite = true
            findChild(page, "runButton").clicked()
            tryVerify(function () { return root.warnings.length > 0 }, 30000, "the run is refused")
            dbEvent.logWrite = false
            // the run log in the order things happened: the press, then the refusal
            compare(lastLogTypes(2), ["Run", "Abort"])
            var told = root.warnings[0]
            // each named by where it lies: beyond the travel, then beyond the board's left-bottom corner
            verify(told.indexOf("以下元件超出行程") === 0, told)
            verify(told.indexOf("以下元件超出基板左下角") > told.indexOf("R3"), told)
            verify(told.indexOf("R3") > 0 && told.indexOf("R4") > told.indexOf("R3"), "R3 and R4 named: " + told)
            verify(told.indexOf("R1") < 0 && told.indexOf("R2") < 0, "no other named: " + told)
            tryCompare(workEvent, "workState", "standby", 60000)
            compare(simulator.tapeAdvance("LeftStack05"), 0, "nothing picked")
            compare(simulator.partsSetDown().length, down, "nothing set down")
            // nothing of the run was placed or is being placed: nothing to resume
            compare(runpy.callFunc("database.work_strategy", ["is-over", "page.pcb"]), "true")

            verify(workfileDB.execBoundList([
                ["UPDATE Component SET Skip = 'True' WHERE Designator = ?", ["R3"]],
                ["UPDATE Component SET X = ? WHERE Designator = ?", [208, "R4"]]
            ]))
            root.infos = []
            root.warnings = []
            findChild(page, "runButton").clicked()
            tryVerify(function () { return root.infos.indexOf("工作完成") >= 0 }, 60000, "the job completes")
            tryCompare(workEvent, "workState", "standby", 60000)
            compare(root.warnings, [])
            var landed = simulator.partsSetDown().slice(down)
            var pads = [[200, 150], [204, 153], [208, 150]]
            compare(landed.length, pads.length, JSON.stringify(landed))
            for (var i = 0; i < pads.length; ++i)
                verify(landed[i][2] === "board" && Math.abs(landed[i][0] - pads[i][0]) < 0.1 && Math.abs(landed[i][1] - pads[i][1]) < 0.1,
                       "part " + i + " on its pad " + JSON.stringify(pads[i]) + ": " + JSON.stringify(landed))
            compare(simulator.tapeAdvance("LeftStack05"), 12, "one part picked for each")
        }

        // A refused Run's warning comes first, at the machine's pace: it opens inside the press, before
        // the machine's lamp has changed, and the next frame paints it before the page reads its
        // tables again for the run's end; nothing is switched on for the refused run.
        function test_z_refused_run_painted_first() {
            tryCompare(workEvent, "workState", "standby", 60000)
            tryCompare(workEvent, "standbyBusy", false, 60000)
            runpy.callFunc("database.work_strategy", ["set-over", "page.pcb"])
            verify(workfileDB.execBoundList([["UPDATE Component SET X = ? WHERE Designator = ?", ["abc", "R1"]]]))
            verify(simulator.setTimeScale(1))
            securityEvent.lamp = "Yellow"
            tryVerify(function () { return simulator.lamp() === "Yellow" }, 10000)
            root.events = []
            root.watching = true
            findChild(page, "runButton").clicked()
            tryVerify(function () { return root.events.indexOf("table read") >= 0 }, 30000, JSON.stringify(root.events))
            tryCompare(workEvent, "workState", "standby", 60000)
            root.watching = false
            compare(root.events.slice(0, 3), ["warning opened, lamp Yellow", "painted", "table read"])
            verify(root.events.indexOf("pump on") < 0, JSON.stringify(root.events))
            compare(simulator.lamp(), "Red")
            mouseClick(hub.warning.contentItem)   // read
            verify(simulator.setTimeScale(0))
            verify(workfileDB.execBoundList([["UPDATE Component SET X = ? WHERE Designator = ?", [200, "R1"]]]))
        }

        // A run's end writes its files to disk (three "sync"s, here on a disk slow to flush) at the
        // machine's pace. The start key pressed meanwhile starts nothing, leaves the refusal's lamp,
        // warning and run log as they are, and says why; written, standby comes and the key starts
        // the run.
        function test_z_start_key_while_the_files_are_written() {
            tryCompare(workEvent, "workState", "standby", 60000)
            tryCompare(workEvent, "standbyBusy", false, 60000)
            runpy.callFunc("database.work_strategy", ["set-over", "page.pcb"])
            verify(workfileDB.execBoundList([["UPDATE Component SET X = ? WHERE Designator = ?", ["abc", "R1"]]]))
            verify(simulator.setTimeScale(1))
            verify(simulator.holdSync(true))
            root.warnings = []
            root.tips = []
            dbEvent.logWrite = true
            findChild(page, "runButton").clicked()
            tryVerify(function () { return simulator.syncing() }, 30000, "the run's end writes its files")
            compare(root.warnings.length, 1)
            verify(workEvent.filesFlushing)
            securityEvent.keyStart = true
            compare(root.tips, ["正在将文件写入磁盘, 未启动: 请在写完、进入待机后再按启动!"])
            compare([workEvent.workState, securityEvent.lamp], ["init", "Red"])
            verify(hub.warning.opened)
            compare(lastLogTypes(2), ["Run", "Abort"])
            compare(simulator.syncRuns(), 1)
            verify(simulator.holdSync(false))
            tryCompare(workEvent, "filesFlushing", false, 30000)
            compare(simulator.syncRuns(), 3)
            tryCompare(workEvent, "workState", "standby", 60000)
            tryCompare(workEvent, "standbyBusy", false, 60000)
            securityEvent.keyStart = true   // refused again: R1 still has no number
            tryVerify(function () { return root.warnings.length === 2 }, 30000, "the key starts the run")
            dbEvent.logWrite = false
            compare(lastLogTypes(4), ["Run", "Abort", "Run", "Abort"])
            tryCompare(workEvent, "workState", "standby", 60000)
            verify(simulator.setTimeScale(0))
            verify(workfileDB.execBoundList([["UPDATE Component SET X = ? WHERE Designator = ?", [200, "R1"]]]))
        }

        function cleanupTestCase() {
            page.visible = false
            pageEvent.filePage = "files"
            workEvent.cppMsg = { "machine": "close" }
            bootEvent.cppMsg = { "machine": "close" }
            wait(200)
        }
    }
}
