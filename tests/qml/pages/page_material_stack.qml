import QtQuick 2.12
import QtTest 1.2
import "qrc:/edit"

// The stack chooser of a job material on the working copy of "page.pcb": usage colours counted over
// every material, the write through the material view, and the bulk search's forgetting.
Item {
    id: root
    width: 1920
    height: 1080

    property var clears: []
    property var chosen: []

    PopupMaterialStack { id: chooser; onStackChosen: root.chosen.push(name) }

    Connections {
        target: specialEvent
        function onBulkClearChanged(v) { root.clears.push(v) }
    }

    TestCase {
        name: "MaterialStack"
        when: windowShown

        readonly property var model: editfileDB.model("UnionMateriel")

        // The job's materials as [name, stack] pairs, each with its own footprint.
        function loadJob(materials) {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            if (path === "backed-up")
                path = workDir + ".edit/page.pcb"
            verify(editfileDB.load(path))
            verify(editfileDB.execBound("DELETE FROM [Materiel]"))
            materials.forEach(function (m, i) {
                verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack]) VALUES (?, ?, ?)",
                                            [m[0], "R0603", m[1]]))
            })
            model.select()
        }
        function colour(name) { return String(findChild(chooser.grid, name).color) }
        function open(row) {
            chooser.startRow(model, row)
            tryCompare(chooser, "opened", true)
        }
        function pick(name) {
            var button = findChild(chooser.grid, name)
            waitForRendering(button)
            mouseClick(button)
            tryCompare(chooser, "visible", false)
        }

        function init() {
            root.clears = []
            root.chosen = []
        }
        function cleanup() {
            chooser.close()
            tryCompare(chooser, "visible", false)
        }

        function test_usage_colours_data() {
            var white = "#ffffff", grey = "#778899", red = "#ff0000"
            return [
                { tag: "two on Tray35", stacks: ["Tray35", "Tray35"],
                  colours: { Tray35: red, Tray05: white, Tray34: white } },
                { tag: "one on VibrationFeeder01", stacks: ["VibrationFeeder01", "LeftStack01"],
                  colours: { VibrationFeeder01: grey, LeftStack01: grey } },
                { tag: "two on VibrationFeeder01", stacks: ["VibrationFeeder01", "VibrationFeeder01", "Bulk99"],
                  colours: { VibrationFeeder01: red, Bulk99: grey } },
                { tag: "empty and out of range", stacks: ["", "", "LeftStack30", "Tray91", "Bulk00", "xTray01"],
                  colours: { LeftStack29: white, Tray01: white, Tray90: white, Bulk01: white } }
            ]
        }
        function test_usage_colours(data) {
            loadJob(data.stacks.map(function (s, i) { return ["M" + i, s] }))
            open(0)
            for (var name in data.colours)
                compare(colour(name), data.colours[name], name)
            // The fifth button of the second tray row is Tray35.
            compare(findChild(chooser.grid, "Tray35").number, 35)
            compare(findChild(chooser.grid, "Tray35").row, 1)
        }

        function test_the_title_is_the_old_stack() {
            loadJob([["A", "RightStack07"]])
            open(0)
            compare(findChild(chooser.contentItem, "title").text, "RightStack07")
        }

        function test_choices_data() {
            return [
                { tag: "same stack", old: "Bulk03", pick: "Bulk03", stack: "Bulk03", clears: [], chosen: [] },
                { tag: "bulk to bulk", old: "Bulk03", pick: "Bulk41", stack: "Bulk41", clears: ["Bulk03", "Bulk41"],
                  chosen: ["Bulk41"] },
                { tag: "tape to bulk", old: "LeftStack02", pick: "Bulk41", stack: "Bulk41", clears: ["Bulk41"],
                  chosen: ["Bulk41"] },
                { tag: "bulk to tray", old: "Bulk03", pick: "Tray02", stack: "Tray02", clears: [], chosen: ["Tray02"] },
                { tag: "none to tape", old: "", pick: "RightStack29", stack: "RightStack29", clears: [],
                  chosen: ["RightStack29"] }
            ]
        }
        function test_choices(data) {
            loadJob([["A", "LeftStack09"], ["B", data.old]])
            open(1)
            pick(data.pick)
            compare(String(model.roleData(1, "Stack")), data.stack)
            compare(String(model.roleData(0, "Stack")), "LeftStack09")
            compare(root.clears, data.clears)
            compare(root.chosen, data.chosen)
        }
    }
}
