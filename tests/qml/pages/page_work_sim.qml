import QtQuick 2.4
import QtTest 1.2
import "qrc:/work"
import "qrc:/dialogs"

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
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(msg) {
            if (msg && msg.dialog === "info")
                root.infos.push(String(msg.content))
            if (msg && msg.dialog === "warning" && msg.opt === "open")
                root.warnings.push(String(msg.content))
        }
    }

    TestCase {
        name: "PageWorkSim"
        when: windowShown

        property string shots: ""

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
            verify(workfileDB.execBoundList([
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
            tryVerify(function () { return !workEvent.standbyBusy }, 60000)
            compare(page.table.count, 2)
            page.chooseRow(0)
            shoot("work-standby")
            findChild(page, "runButton").clicked()
            compare(workEvent.workState, "active")
            compare(page.table.model, page.complistLib)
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

        // The job's board moved after its components were generated: the run is refused before any
        // motion, naming the generation, and nothing more is set down.
        function test_x_changed_board_refuses_the_run() {
            tryCompare(workEvent, "workState", "standby", 60000)
            runpy.callFunc("database.work_strategy", ["set-over", "page.pcb"])
            verify(workfileDB.execBoundList([["UPDATE Materiel SET Stack = ? WHERE Name = ?", ["LeftStack05", "10k"]]]))
            runpy.callScript("[__import__('database')._stamp_generation(db) for db in [__import__('sqlite3').connect("
                             + "__import__('base').work_dir() + 'page.pcb', isolation_level=None)]]")
            compare(runpy.callFunc("database.board_changed", ["page.pcb"]), "ok")
            verify(workfileDB.execBoundList([["UPDATE PCB SET X = ? WHERE Name = 'Origin'", [40]]]))
            compare(runpy.callFunc("database.board_changed", ["page.pcb"]), "changed")
            var before = simulator.partsSetDown().length
            findChild(page, "runButton").clicked()
            tryVerify(function () { return root.warnings.some(function (w) { return w.indexOf("生成坐标") >= 0 }) }, 30000,
                      "the run names the generation: " + JSON.stringify(root.warnings))
            tryCompare(workEvent, "workState", "standby", 60000)
            compare(simulator.partsSetDown().length, before)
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
