import QtQuick 2.12
import QtTest 1.2
import "qrc:/edit"
import "qrc:/setting"

// Teaching by pointing at the live picture, on the simulated machine with its cameras streaming: a
// chip lies on the platform off the cross of a teach view; the operator clicks where the view shows
// it, and afterwards the top camera stands over the chip and the view shows it under the cross. Each
// teach view converts its own clicks: the components page, a stack bank page, the board's teach
// popup and the material page's stack teaching.
Item {
    id: root
    width: 1920
    height: 1080

    Item {
        width: 1600
        height: 900
        PageEditComponent { id: components; visible: false }
    }
    PageLeftStackBank { id: bank; anchors.fill: parent; visible: false }
    StackTeach { id: stackTeach; width: 1000; height: 900; visible: false }
    EditPcbPositionTeach { id: pcbTeach }
    SignalSpy { id: pictures; target: imgEvent; signalName: "queueChanged" }
    SignalSpy { id: requests; target: securityEvent; signalName: "cppMsgChanged" }

    TestCase {
        name: "TeachOnTheSimulatedMachine"
        when: windowShown

        // Millimetres of the platform: where the chip lies and where the view first looks, the chip
        // off the cross by a few millimetres each way (a display pixel is about 0.044 mm). Each view
        // has a chip of its own, out of sight of the others.
        function test_a_click_on_the_part_brings_it_under_the_cross_data() {
            return [
                { tag: "components page", view: componentView, part: [180, 120], from: [177.6, 122.9] },
                { tag: "left stack bank page", view: bankView, part: [220, 160], from: [222.3, 156.8] },
                { tag: "board teach popup", view: popupView, part: [260, 200], from: [256.2, 198.1] },
                { tag: "material page stack teaching", view: stackTeachView, part: [300, 240], from: [301.9, 243.4] },
                // Y typed and entered first, the field left after the click: the click's place stays
                // taught and shown, the typed value is not written back.
                { tag: "material page stack teaching, Y typed before the click", view: stackTeachView,
                  part: [340, 280], from: [342.1, 286.0], typed: "277.5" },
                { tag: "left stack bank page, Y typed before the click", view: bankView,
                  part: [180, 280], from: [177.9, 274.0], typed: "282.6" }
            ]
        }
        function test_a_click_on_the_part_brings_it_under_the_cross(data) {
            var view = data.view
            view.open(data.from[0], data.from[1])
            openVideo()
            var live = view.live()
            var area = view.area()
            compare([live.width, live.height], [area.width, area.height], "the picture lies under the click area")
            cameraAt(data.from, "the view brought the camera to its first pair")
            var field = data.typed ? view.field("Y") : null
            if (field) {
                typeInto(field, data.typed)
                cameraAt([data.from[0], Number(data.typed)], "the camera at the typed Y")
            }
            // The view shows the chip away from its cross, in a picture taken where the camera stands.
            freshPictures()
            // The square picture is not stretched to the view's 4:3: one factor on both axes.
            compare(live.paintedWidth, live.paintedHeight, "the picture's shape kept")
            var seen = partIn(live)
            verify(seen !== null && Math.abs(seen.x - live.width / 2) + Math.abs(seen.y - live.height / 2) > 40,
                   "the chip shown off the cross: " + JSON.stringify(seen))

            mouseClick(area, seen.x, seen.y)
            cameraAt(data.part, "the camera over the chip")
            var pair = view.pair()
            verify(Math.abs(pair[0] - data.part[0]) < 0.15 && Math.abs(pair[1] - data.part[1]) < 0.15,
                   "the pair taught: " + pair)
            if (field) {
                verify(field.activeFocus, "the typed field still has the focus")
                var shown = Number(field.text)
                requests.clear()
                keyClick(Qt.Key_Tab)
                tryVerify(function () { return !field.activeFocus }, 2000, "the field left")
                compare(view.pair(), pair, "the clicked place still taught")
                compare(requests.count, 0, "the camera sent nowhere")
                compare(shown, pair[1], "the focused field showed the clicked Y")
                compare(Number(field.text), pair[1], "the field shows the clicked Y")
            }
            freshPictures()
            var under = partIn(live)
            verify(under !== null && Math.abs(under.x - live.width / 2) <= 3 && Math.abs(under.y - live.height / 2) <= 3,
                   "the chip shown under the cross: " + JSON.stringify(under))
            view.close()
        }

        // A row that failed half-way leaves no view open for the next.
        function cleanup() {
            [componentView, bankView, popupView, stackTeachView].forEach(function (view) { view.close() })
        }

        // Types `text` into `field` in place of what it shows, and enters it; the field keeps the focus.
        function typeInto(field, text) {
            mouseClick(field)
            tryVerify(function () { return field.activeFocus }, 2000, "the field focused")
            field.selectAll()
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
            keyClick(Qt.Key_Return)
            compare(Number(field.text), Number(text))
        }

        // The live video of the top camera, its frames watched from now on.
        function openVideo() {
            simulator.watchFrames()
            imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" }
        }
        // Two pictures published after now: the second was taken after the camera stood still.
        // Counted by when they were taken: on a busy machine a picture taken before may still be
        // on its way, showing the camera where it was. The bound is a margin over that way.
        // A simulator starved on a busy machine can send no frame for as long as the camera waits
        // for one; the camera then gives up and the video goes off. Only then is it opened again,
        // a few times at most: a video that goes off while frames come, or pictures that do not
        // come while it is on, fail.
        function freshPictures() {
            for (var reopened = 0; ; ++reopened) {
                pictures.clear()
                var since = simulator.clockUs()
                var fresh = function () { return pictures.count >= 2 && simulator.publishedUs("UcamPreview") > since }
                tryVerify(function () { return fresh() || !simulator.videoOn("Ucam") }, 30000, "live pictures")
                if (fresh())
                    return
                var gap = simulator.frameGapMs("ucam")
                verify(gap >= simulator.cameraTimeoutMs(),
                       "the video went off while frames came: none missing for longer than " + Math.round(gap) + " ms")
                verify(reopened < 3, "the simulator starved again and again, the last time for " + Math.round(gap) + " ms")
                console.warn("the simulated camera sent no frame for " + Math.round(gap) + " ms: the video opened again")
                openVideo()
            }
        }
        // The camera settled within 0.15 mm of `at`.
        function cameraAt(at, what) {
            var c = []
            for (var waited = 0; waited < 30000; waited += 50) {
                c = simulator.toolAt(0)
                if (!simulator.gantryMoving() && Math.abs(c[0] - at[0]) < 0.15 && Math.abs(c[1] - at[1]) < 0.15)
                    return
                wait(50)
            }
            fail(what + ": the camera at " + c + ", not " + at)
        }

        // Where the view shows the chip as it is drawn on screen, in the item's pixels; null when it
        // shows none.
        function partIn(item) {
            var shot = null
            item.grabToImage(function (result) { shot = result.image })
            tryVerify(function () { return shot !== null }, 20000, "a picture of the view")
            var at = simulator.chipIn(shot)
            return at.length === 2 ? { x: at[0], y: at[1] } : null
        }

        function loadJob() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            if (path === "backed-up")
                path = workDir + ".edit/page.pcb"
            verify(editfileDB.load(path), path)
            editEvent.currentFile = "page.pcb"
        }
        function setStack(name, x, y) {
            verify(settingDB.execBound("UPDATE [LeftStackBank] SET [X] = ?, [Y] = ? WHERE [Name] = ?", [x, y, name]))
            settingDB.model("LeftStackBank").select()
        }

        // Each view: open(x, y) shows it with its pair there (and so the camera), live() and area()
        // are its picture and click area, pair() what it holds after the click, close() hides it.
        property var componentView: ({
            open: function (x, y) {
                verify(editfileDB.execBound("DELETE FROM [Component]"))
                verify(editfileDB.execBound("INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Materiel], [Footprint], [Skip], [Panel]) "
                                            + "VALUES ('R2', ?, ?, 0, '', 'NoSuchFootprint', 'False', '1')", [x, y]))
                tryVerify(function () { return components.model !== null }, 2000)
                components.reread()
                components.visible = true
                components.table.currentRow = -1
                components.table.currentRow = 0
            },
            live: function () { return findChild(components, "live") },
            area: function () { return findChild(components, "clickArea") },
            pair: function () { return [Number(components.model.roleData(0, "X")), Number(components.model.roleData(0, "Y"))] },
            close: function () { components.visible = false }
        })
        property var bankView: ({
            row: -1,
            open: function (x, y) {
                setStack("LeftStack12", x, y)
                bank.visible = true
                for (var i = 0; i < bank.model.rowCount(); ++i)
                    if (String(bank.model.roleData(i, "Name")) === "LeftStack12")
                        bankView.row = i
                bank.bankTable.list.positionViewAtIndex(bankView.row, ListView.Center)
                wait(0)
                mouseClick(findChild(bank.bankTable, "row_" + bankView.row))
            },
            live: function () { return findChild(bank.teach, "live") },
            field: function (axis) { return findChild(bank.teach, "field" + axis) },
            area: function () { return findChild(bank.teach, "clickArea") },
            pair: function () { return [Number(bank.model.roleData(bankView.row, "X")), Number(bank.model.roleData(bankView.row, "Y"))] },
            close: function () { bank.visible = false }
        })
        property var popupView: ({
            open: function (x, y) {
                pcbTeach.open()
                pcbTeach.place(x, y)
            },
            live: function () { return findChild(pcbTeach.teach, "live") },
            area: function () { return findChild(pcbTeach.teach, "clickArea") },
            pair: function () { return [pcbTeach.valueX, pcbTeach.valueY] },
            close: function () { pcbTeach.close() }
        })
        property var stackTeachView: ({
            open: function (x, y) {
                setStack("LeftStack20", x, y)
                verify(editfileDB.execBound("DELETE FROM [Materiel]"))
                verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack], [Pitch]) VALUES ('A', 'R0603', 'LeftStack20', 8)"))
                var model = editfileDB.model("UnionMateriel")
                model.select()
                stackTeach.visible = true
                stackTeach.model = model
                stackTeach.row = 0
                stackTeach.taught = "stack"
                stackTeach.stack = ""
                stackTeach.stack = "LeftStack20"
                stackTeach.locked = false
            },
            live: function () { return findChild(stackTeach, "live") },
            field: function (axis) { return findChild(stackTeach, "field" + axis) },
            area: function () { return findChild(findChild(stackTeach, "preview"), "clickArea") },
            pair: function () {
                var row = settingDB.query("SELECT [X], [Y] FROM [LeftStackBank] WHERE [Name] = 'LeftStack20'")[0]
                return [Number(row.X), Number(row.Y)]
            },
            close: function () { stackTeach.visible = false }
        })

        function initTestCase() {
            loadJob()
            // Moves take their time, as on the machine: a picture shows where the camera stood.
            verify(simulator.start(1))
            verify(simulator.startCameras())
            var parts = test_a_click_on_the_part_brings_it_under_the_cross_data()
            for (var i = 0; i < parts.length; ++i)
                verify(simulator.layPart(parts[i].part[0], parts[i].part[1], 2.0, 1.2, 0))
            // The start-up machine runs the safety service (which carries the views' "Locate"
            // requests out) and the live video.
            bootEvent.cppMsg = { machine: "open" }
            wait(100)
        }
        function cleanupTestCase() {
            imgEvent.cppMsg = { "srv": "CloseVideo" }
            bootEvent.cppMsg = { machine: "close" }
            simulator.stop()
        }
    }
}
