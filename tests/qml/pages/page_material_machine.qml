import QtQuick 2.12
import QtTest 1.2
import "qrc:/edit"

// The teaching panel against the machine simulator: the position taught with clicks and arrows
// is where the top camera goes and what the stack's settings row holds.
Item {
    id: root
    width: 1920
    height: 1080

    property bool unblocked: false
    property var ccd: ({})

    StackTeach { id: panel; width: 1000; height: 900 }

    Connections {
        target: editEvent
        function onQmlMsgChanged(m) { if (m.ccd1 !== undefined && m.opt === "update") root.ccd = m.data }
    }
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(m) { if (m.dialog === "block" && m.opt === "close") root.unblocked = true }
    }

    TestCase {
        name: "StackTeachMachine"
        when: windowShown

        function initTestCase() {
            verify(simulator.start())
            bootEvent.cppMsg = { machine: "open" }
            // A request before the machine runs is dropped: asked again until one is carried out.
            var from = simulator.toolAt(0)
            tryVerify(function () {
                securityEvent.cppMsg = { srv: "Locate", head: "Ucam", table: "Platform", name: "Dump" }
                return left(from)
            }, 20000, "the machine takes requests")
            settled()
        }
        function cleanupTestCase() {
            editEvent.cppMsg = { machine: "close" }
            bootEvent.cppMsg = { machine: "close" }
            simulator.stop()
        }

        // The camera left `from` and the safety service let the machine go again.
        function left(from) {
            var at = simulator.toolAt(0)
            return (at[0] !== from[0] || at[1] !== from[1]) && !simulator.safetyBusy() && !simulator.gantryMoving()
        }
        // Where the camera stands once the request just posted was carried out: it moves the camera,
        // which a busy machine may do long after the request.
        function movedFrom(from) {
            tryVerify(function () { return left(from) }, 20000, "the camera moved")
            return simulator.toolAt(0)
        }
        function settled() {
            tryVerify(function () { return !simulator.safetyBusy() && !simulator.gantryMoving() }, 20000)
            return simulator.toolAt(0)
        }
        function row(name) {
            return settingDB.query("SELECT [X], [Y] FROM [LeftStackBank] WHERE [Name] = ?;", [name])[0]
        }

        function test_clicks_and_arrows_bring_the_camera_to_the_taught_position() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            verify(editfileDB.load(path))
            verify(editfileDB.execBound("DELETE FROM [Materiel]"))
            verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack], [Pitch]) VALUES ('A', 'R0603', 'LeftStack05', 4)"))
            var model = editfileDB.model("UnionMateriel")
            model.select()
            panel.model = model
            panel.row = 0
            var before = settled()
            panel.stack = "LeftStack05"
            var start = movedFrom(before)
            var from = [panel.stackX, panel.stackY]
            panel.locked = false
            dbEvent.ucamScale = 4.8
            panel.click(240 - 40, 180 + 20, 480, 360)       // 5.6 mm left, 2.8 mm down
            var clicked = movedFrom(start)   // the service takes no request while it moves
            panel.arrow("up")
            var up = movedFrom(clicked)
            panel.arrow("up")
            var at = movedFrom(up)
            var taught = [panel.stackX, panel.stackY]
            compare(taught.map(function (v) { return v.toFixed(2) }),
                    [(from[0] - 5.6).toFixed(2), (from[1] - 2.8 + 0.05).toFixed(2)])
            var stored = row("LeftStack05")
            compare([Number(stored.X), Number(stored.Y)], taught)
            // The camera moved by what was taught, to within an encoder step.
            fuzzyCompare(at[0] - start[0], taught[0] - from[0], 0.02)
            fuzzyCompare(at[1] - start[1], taught[1] - from[1], 0.02)
        }

        // "进料" with the needle taught over the tape feeds it by the material's pitch; a picking test
        // from the taught pick position takes a part the line sensor finds.
        function test_feed_and_pick_from_the_taught_stack() {
            editEvent.cppMsg = { machine: "open" }
            // The editor opens the job on the page change it sees once it runs.
            tryVerify(function () { return simulator.machineRunning("edit") }, 20000, "the editor runs")
            root.unblocked = false
            editEvent.currentFile = "page.pcb"
            pageEvent.currentPage = "file"
            pageEvent.filePage = "edit"
            tryVerify(function () { return root.unblocked }, 10000, "the job is open for editing")
            verify(editfileDB.execBound("DELETE FROM [Materiel]"))
            verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack], [Pitch]) VALUES ('B', 'R0603', 'LeftStack06', 4)"))
            var model = editfileDB.model("UnionMateriel")
            model.select()
            verify(simulator.loadTape("LeftStack06", 1.6, 0.8, 10, 4))
            compare(simulator.tapeAdvance("LeftStack06"), 0)
            var before = settled()
            panel.model = model
            panel.row = 0
            panel.stack = "LeftStack06"
            var stack = movedFrom(before)
            panel.teach("needle")
            var needle = movedFrom(stack)
            panel.feed()
            tryVerify(function () { return simulator.tapeAdvance("LeftStack06") === 4 }, 10000, "one pitch fed")
            settled()
            compare(simulator.tapeAdvance("LeftStack06"), 4)

            panel.teach("stack")
            movedFrom(needle)
            root.ccd = {}
            editEvent.cppMsg = { "pickingTest": "start", "chl": 1, "name": "B", "footprint": "R0603",
                                 "stack": "LeftStack06", "historyPos": Qt.point(panel.stackX, panel.stackY) }
            tryVerify(function () { return root.ccd.state !== undefined }, 20000, "the line sensor's verdict")
            compare(root.ccd.state, "CompOK")
            pageEvent.filePage = "files"
        }
    }
}
