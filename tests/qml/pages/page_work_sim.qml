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
            shots = String(runpy.callScript("__import__('os').environ.get('DAVADI_SCREENSHOTS', '')"))
            verify(workfileDB.load("page.pcb"))
            verify(workfileDB.execBoundList([
                ["INSERT INTO Materiel (Name, Footprint, Stack, Pitch, PickHeight) VALUES (?, ?, ?, ?, ?)",
                 ["10k", "R0402", "LeftStack05", 4, 0]],
                ["INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 ["R1", 10, 10, 0, "10k", "R0402", "False", "1"]],
                ["INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 ["R2", 14, 10, 90, "10k", "R0402", "False", "1"]]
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
            tryVerify(function () { return assembleEvent.busy || page.pickFailed.opened || workEvent.workState !== "active" },
                      30000, "the run assembles, fails a pick or ends")
            shoot("work-run")
            // The pick-failure popup as the run opens it.
            workEvent.qmlMsg = { "dialog": "pickFailed", "opt": "message", "msg": "R2 吸取失败, 请检查料栈 LeftStack05" }
            workEvent.qmlMsg = { "dialog": "pickFailed", "opt": "info", "row": 1 }
            tryCompare(page.pickFailed, "opened", true)
            shoot("work-pick-failed")
            mouseClick(findChild(page.pickFailed.contentItem, "abortButton"))
            compare(workEvent.workState, "init")
            tryCompare(workEvent, "workState", "standby", 60000)   // protected, then standby again
            compare(page.table.model, page.componentLib)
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
