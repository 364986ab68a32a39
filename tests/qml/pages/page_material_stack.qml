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
    property var tips: []

    PopupMaterialStack { id: chooser; onStackChosen: root.chosen.push(name) }

    Connections {
        target: specialEvent
        function onBulkClearChanged(v) { root.clears.push(v) }
    }
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(m) { if (m.dialog === "tips") root.tips.push(m.content) }
    }

    TestCase {
        name: "MaterialStack"
        when: windowShown

        readonly property var model: editfileDB.model("UnionMateriel")

        // The job's materials as [name, stack] pairs, each on footprint R0603 unless a third entry
        // names another.
        function loadJob(materials) {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            if (path === "backed-up")
                path = workDir + ".edit/page.pcb"
            verify(editfileDB.load(path))
            verify(editfileDB.execBound("DELETE FROM [Materiel]"))
            materials.forEach(function (m, i) {
                verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack]) VALUES (?, ?, ?)",
                                            [m[0], m[2] || "R0603", m[1]]))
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
            root.tips = []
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
                  colours: { LeftStack29: white, Tray01: white, Tray90: white, Bulk01: white } },
                // A stack is its kind word and the number after it, written with a leading zero or not.
                { tag: "a number of one digit", stacks: ["LeftStack7", "Tray5", "VibrationFeeder09"],
                  colours: { LeftStack07: grey, Tray05: grey, VibrationFeeder09: grey, LeftStack17: white } },
                { tag: "two forms of one stack", stacks: ["RightStack3", "RightStack03"], colours: { RightStack03: red } },
                { tag: "no number of its kind", stacks: ["LeftStack007", "LeftStack7a", "Bulk0", "LeftStack"],
                  colours: { LeftStack07: white, Bulk01: white, LeftStack01: white } }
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
                  chosen: ["RightStack29"] },
                { tag: "a one-digit name to its button", old: "LeftStack7", pick: "LeftStack07", stack: "LeftStack07",
                  clears: [], chosen: ["LeftStack07"] }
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

        // A stack that another material already uses is written and named in a warning; a material
        // is its name and footprint together, so the same name on another footprint is another part.
        function test_a_stack_used_by_another_material_warns_data() {
            return [
                { tag: "another name", job: [["4k7", "LeftStack04"], ["1k", ""]], row: 1, pick: "LeftStack04",
                  tips: ["料栈LeftStack04已被物料4k7/R0603使用，请确认是同一种芯片！"] },
                { tag: "the same name on another footprint", job: [["10k", "LeftStack04", "R0402"], ["10k", "LeftStack02"]],
                  row: 1, pick: "LeftStack04", tips: ["料栈LeftStack04已被物料10k/R0402使用，请确认是同一种芯片！"] },
                { tag: "three others", job: [["2k2", "Tray02"], ["4k7", "Tray02", "R0402"], ["1k", "Tray02"], ["4k7", ""]],
                  row: 3, pick: "Tray02", tips: ["料栈Tray02已被物料1k/R0603, 2k2/R0603, 4k7/R0402使用，请确认是同一种芯片！"] },
                { tag: "the same stack written without its zero", job: [["4k7", "LeftStack4"], ["1k", "LeftStack4"],
                                                                         ["2k2", "LeftStack14"], ["10k", ""]],
                  row: 3, pick: "LeftStack04", tips: ["料栈LeftStack04已被物料1k/R0603, 4k7/R0603使用，请确认是同一种芯片！"] },
                { tag: "a free stack", job: [["4k7", "LeftStack04"], ["1k", "LeftStack03"]], row: 1,
                  pick: "LeftStack05", tips: [] },
                { tag: "the old stack again", job: [["4k7", "Bulk07"], ["1k", "Bulk07"]], row: 1, pick: "Bulk07", tips: [] }
            ]
        }
        function test_a_stack_used_by_another_material_warns(data) {
            loadJob(data.job)
            open(data.row)
            pick(data.pick)
            compare(String(model.roleData(data.row, "Stack")), data.pick)
            compare(root.tips, data.tips)
        }
    }
}
