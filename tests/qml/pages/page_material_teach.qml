import QtQuick 2.12
import QtQuick.Controls 2.2
import QtTest 1.2
import "qrc:/edit"
import "qrc:/edit/stackteach.js" as Stacks

// The stack teaching panel on the program's settings database: what it writes where, the needle
// band, clicks, arrows and the map, and the stack names it refuses to write for.
Item {
    id: root
    width: 1920
    height: 1080

    property var locates: []
    property var tips: []
    property var clears: []
    property var names: []

    StackTeach { id: panel; width: 1000; height: 900 }

    Connections {
        target: securityEvent
        function onCppMsgChanged(m) { if (m.srv === "Locate") root.locates.push([m.head, m.offset.x, m.offset.y]) }
    }
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(m) { if (m.dialog === "tips") root.tips.push(m.content) }
    }
    Connections {
        target: specialEvent
        function onBulkClearChanged(v) { root.clears.push("clear " + v) }
        function onBulkNameChanged(v) { root.clears.push("name " + v) }
    }

    TestCase {
        name: "StackTeach"
        when: windowShown

        readonly property var tables: ["LeftStackBank", "RightStackBank", "VibrationFeeder", "Tray", "BulkBank"]

        // Every stack row of the settings, as text.
        function snapshot() {
            return tables.map(function (t) { return JSON.stringify(settingDB.query("SELECT * FROM [" + t + "] ORDER BY rowid;")) })
        }
        function row(table, name) { return settingDB.query("SELECT * FROM [" + table + "] WHERE [Name] = ?;", [name])[0] }
        function loadJob(stack) {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            if (path === "backed-up")
                path = workDir + ".edit/page.pcb"
            verify(editfileDB.load(path))
            verify(editfileDB.execBound("DELETE FROM [Materiel]"))
            verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack], [Pitch]) VALUES ('A', 'R0603', ?, 8)", [stack]))
            var model = editfileDB.model("UnionMateriel")
            model.select()
            panel.model = model
            panel.row = 0
            panel.taught = "stack"
            panel.trayPoint = "LeftTop1"
            panel.stack = ""
            panel.stack = stack
            panel.locked = false
        }

        function init() {
            root.locates = []
            root.tips = []
            root.clears = []
        }

        function test_needle_band_data() {
            return [
                { tag: "left at its mark", stack: "LeftStack03", x: "10", warn: false },
                { tag: "left 30 mm above", stack: "LeftStack03", x: "40", warn: false },
                { tag: "left below", stack: "LeftStack03", x: "9.99", warn: true },
                { tag: "left beyond", stack: "LeftStack03", x: "40.01", warn: true },
                { tag: "right at its mark", stack: "RightStack03", x: "540", warn: false },
                { tag: "right 30 mm below", stack: "RightStack03", x: "510", warn: false },
                { tag: "right above", stack: "RightStack03", x: "540.01", warn: true },
                { tag: "right beyond", stack: "RightStack03", x: "509.99", warn: true }
            ]
        }
        function test_needle_band(data) {
            var table = data.stack.indexOf("Left") === 0 ? "LeftStackBank" : "RightStackBank"
            verify(settingDB.execBound("UPDATE [" + table + "] SET [NeedleX] = ? WHERE [Name] = ?",
                                       [table === "LeftStackBank" ? 20 : 530, data.stack]))
            loadJob(data.stack)
            panel.teach("needle")
            compare(root.tips, [])
            root.locates = []
            panel.typed("x", data.x)
            compare(root.tips, data.warn ? ["拉针有撞机风险!"] : [])
            compare(Number(row(table, data.stack).NeedleX), Number(data.x))
            compare(root.locates, [["Ucam", Number(data.x), Number(row(table, data.stack).NeedleY)]])
        }

        function test_arrows_round_each_step() {
            loadJob("LeftStack05")
            panel.typed("y", "12")
            compare(Number(row("LeftStackBank", "LeftStack05").Y), 12)
            panel.arrow("up")
            compare(panel.stackY.toFixed(2), "12.03")
            panel.arrow("up")
            compare(panel.stackY.toFixed(2), "12.05")
            compare(Number(row("LeftStackBank", "LeftStack05").Y), 12.05)
            panel.arrow("right")                            // 30.025 lies just below the midpoint
            compare(Number(row("LeftStackBank", "LeftStack05").X), 30.02)
            compare(root.locates[root.locates.length - 1], ["Ucam", 30.02, 12.05])
        }

        // A field writes only what was typed into it: a place set after the typing by an arrow, a
        // click or the map replaces its text, and leaving it then (or a field merely passed through)
        // writes nothing back and sends the camera nowhere.
        function test_a_field_left_after_a_place_writes_nothing_data() {
            return [
                { tag: "Y typed, then an arrow", stack: "LeftStack05", field: "fieldY", typed: "12",
                  act: function () { panel.arrow("up") }, column: "Y", value: 12.03 },
                { tag: "Y typed, then a click", stack: "LeftStack05", field: "fieldY", typed: "12",
                  act: function () { mouseClick(findChild(panel, "clickArea"), 240, 180 - 48) }, column: "Y", value: 18.72 },
                { tag: "X typed, then the map", stack: "VibrationFeeder02", field: "fieldX", typed: "7",
                  act: function () { panel.mapClick(25, 455) }, column: "X", value: -100 },
                { tag: "a tray corner typed, then an arrow", stack: "Tray01", field: "corner_LeftTopY1", typed: "390",
                  act: function () { panel.arrow("up") }, column: "LeftTopY1", value: 390.02 },
                { tag: "X passed through", stack: "LeftStack05", field: "fieldX", column: "X" }
            ]
        }
        function test_a_field_left_after_a_place_writes_nothing(data) {
            loadJob(data.stack)
            dbEvent.ucamScale = 4.8
            var table = Stacks.kinds[Stacks.kindOf(data.stack)].table
            var before = row(table, data.stack)
            var field = findChild(panel, data.field)
            mouseClick(field)
            tryVerify(function () { return field.activeFocus }, 2000, "the field focused")
            if (data.typed) {
                field.selectAll()
                for (var i = 0; i < data.typed.length; ++i)
                    keyClick(data.typed[i])
                keyClick(Qt.Key_Return)
                compare(Number(row(table, data.stack)[data.column]), Number(data.typed), "the typed value taken")
                data.act()
                compare(Number(row(table, data.stack)[data.column]), data.value)
                compare(Number(field.text), data.value, "the focused field shows the new place")
            }
            var stored = snapshot()
            root.locates = []
            keyClick(Qt.Key_Tab)
            tryVerify(function () { return !field.activeFocus }, 2000, "the field left")
            compare(snapshot(), stored)
            compare(root.locates, [])
            compare(Number(field.text), Number(row(table, data.stack)[data.column]))
            var kept = Stacks.positionColumns(Stacks.kindOf(data.stack), "LeftTop1")
            verify(settingDB.execBound("UPDATE [" + table + "] SET [" + kept[0] + "] = ?, [" + kept[1] + "] = ? WHERE [Name] = ?",
                                       [before[kept[0]], before[kept[1]], data.stack]))
        }

        // A value typed into a field is written whichever way the field is left: Enter, Tab, or the
        // panel hidden by a page change (no Enter); it is neither kept unwritten in a hidden field
        // nor shown again later as a place that is not stored. A text that is no number is dropped
        // alike, the stored value shown again.
        function test_a_typed_value_is_written_whichever_way_the_field_is_left_data() {
            var x = { stack: "LeftStack05", field: "fieldX", column: "X" }
            var rows = []
            ;[["Enter", Qt.Key_Return], ["Tab", Qt.Key_Tab], ["the panel hidden", "hide"]].forEach(function (way) {
                rows.push({ tag: "X, " + way[0], stack: x.stack, field: x.field, column: x.column, typed: "31.5", leave: way[1],
                            stored: "31.5" })
                rows.push({ tag: "a tray corner, " + way[0], stack: "Tray01", field: "corner_LeftTopY1", column: "LeftTopY1",
                            typed: "391", leave: way[1], stored: "391" })
                rows.push({ tag: "a feeder's pick delay, " + way[0], stack: "VibrationFeeder02", field: "field_PickDelay",
                            column: "PickDelay", typed: "0.5", leave: way[1], stored: "0.5" })
            })
            rows.push({ tag: "X, no number, the panel hidden", stack: x.stack, field: x.field, column: x.column, typed: "-",
                        leave: "hide", stored: null })
            return rows
        }
        function test_a_typed_value_is_written_whichever_way_the_field_is_left(data) {
            loadJob(data.stack)
            var table = Stacks.kinds[Stacks.kindOf(data.stack)].table
            var before = row(table, data.stack)
            try {
                var field = findChild(panel, data.field)
                mouseClick(field)
                tryVerify(function () { return field.activeFocus }, 2000, "the field focused")
                field.selectAll()
                for (var i = 0; i < data.typed.length; ++i)
                    keyClick(data.typed[i])
                compare(field.text, data.typed)
                if (data.leave === "hide")
                    panel.visible = false
                else
                    keyClick(data.leave)
                var stored = Number(data.stored === null ? before[data.column] : data.stored)
                compare(Number(row(table, data.stack)[data.column]), stored)
                panel.visible = true
                if (data.leave !== Qt.Key_Return)
                    verify(!field.activeFocus, "the field left")
                compare(Number(field.text), stored, "the field shows what is stored")
                keyClick(Qt.Key_Tab)
                compare(Number(row(table, data.stack)[data.column]), stored, "nothing written later")
            } finally {
                panel.visible = true
                var columns = Object.keys(before).filter(function (c) { return c !== "Name" })
                verify(settingDB.execBound("UPDATE [" + table + "] SET " + columns.map(function (c) { return "[" + c + "] = ?" }).join(", ")
                                           + " WHERE [Name] = ?", columns.map(function (c) { return before[c] }).concat([data.stack])))
            }
        }

        function test_the_lock_stops_clicks_arrows_and_fields_but_not_the_map() {
            loadJob("VibrationFeeder02")
            var before = snapshot()
            panel.locked = true
            panel.arrow("up")
            panel.typed("x", "99")
            panel.click(10, 10, 480, 360)
            compare(snapshot(), before)
            panel.mapClick(25, 455)
            compare([panel.stackX, panel.stackY], [-100, -50])
            var r = row("VibrationFeeder", "VibrationFeeder02")
            compare([Number(r.X), Number(r.Y)], [-100, -50])
        }

        function test_a_click_moves_by_its_offset_from_the_centre() {
            loadJob("LeftStack07")
            dbEvent.ucamScale = 4.8
            var x = panel.stackX, y = panel.stackY
            panel.click(240 + 100, 180 - 50, 480, 360)
            // 100 display pixels = 100 * 1400 / 480 / 100 * 4.8 mm = 14 mm.
            compare(panel.stackX.toFixed(2), (x + 14).toFixed(2))
            compare(panel.stackY.toFixed(2), (y + 7).toFixed(2))
            compare(Number(row("LeftStackBank", "LeftStack07").X).toFixed(2), (x + 14).toFixed(2))
        }

        // No stack, or a name that is none of the machine's: nothing to teach, so nothing is written
        // and the camera stays where it is; the panel says why.
        function test_names_that_are_no_stack_write_nothing_data() {
            return [{ tag: "empty", stack: "" }, { tag: "quote", stack: "LeftStack01'" },
                    { tag: "injection", stack: "x' OR '1'='1" }, { tag: "out of range", stack: "Tray91" },
                    { tag: "padded", stack: "LeftStack001" }]
        }
        function test_names_that_are_no_stack_write_nothing(data) {
            var before = snapshot()
            loadJob(data.stack)
            compare([panel.stackX, panel.stackY, panel.needleX, panel.needleY], [0, 0, 0, 0])
            panel.arrow("up")
            panel.mapClick(300, 300)
            panel.teach("needle")
            panel.typed("x", "12")
            panel.field("X", "5", true)
            panel.chooseTemplate("R0603")
            panel.teach("stack")
            compare(snapshot(), before)
            compare(root.locates, [], "nothing to teach: the camera stays")
            verify(findChild(panel, "noStack").visible)
            compare(findChild(panel, "noStack").text, data.stack === "" ? "未选择料栈, 请在物料的菜单中选择\"修改料栈\""
                                                                   : data.stack + " 不是本机的料栈, 请在物料的菜单中选择\"修改料栈\"")
            compare(findChild(panel, "lockBox").visible, false)
            ;["feederBox", "trayBox", "bulkBox"].forEach(function (b) { compare(findChild(panel, b).visible, false, b) })
        }

        function test_statements_bind_values_and_check_columns() {
            compare(Stacks.update("Tray04", { "LeftTopX2": "1.5" }),
                    { sql: "UPDATE [Tray] SET [LeftTopX2] = ? WHERE [Name] = ?;", values: ["1.5", "Tray04"] })
            compare(Stacks.update("Tray04", { "NeedleX": "1" }), null)
            compare(Stacks.update("Bulk04", { "Name": "x" }), null)
            compare(Stacks.update("VibrationFeeder30", { "PickDelay": "0.5" }).sql,
                    "UPDATE [VibrationFeeder] SET [PickDelay] = ? WHERE [Name] = ?;")
        }

        function test_tray_answers_data() {
            return [{ tag: "pair", answer: [1.5, -2], point: [1.5, -2] }, { tag: "texts", answer: ["3", "4"], point: [3, 4] },
                    { tag: "error text", answer: "error: no tray", point: null }, { tag: "one", answer: [1], point: null },
                    { tag: "not numbers", answer: ["a", 2], point: null }, { tag: "empty text", answer: ["", 2], point: null }]
        }
        function test_tray_answers(data) {
            compare(Stacks.trayAnswer(data.answer), data.point)
        }

        function test_tray_corners_and_the_current_cell() {
            loadJob("Tray01")
            compare([panel.stackX, panel.stackY], [158, 396])       // LeftTop1
            panel.lockCorner("RightBottom2")
            compare([panel.stackX, panel.stackY], [270, 358])
            panel.arrow("left")
            compare(Number(row("Tray", "Tray01").RightBottomX2), 269.98)
            var cell = runpy.callFunc("database.tray_chip", ["Tray01", "Current", 1])
            panel.lockCorner("CurrentNum")
            compare([panel.stackX, panel.stackY], [Number(cell[0].toFixed(2)), Number(cell[1].toFixed(2))])
            var before = snapshot()
            root.locates = []
            panel.arrow("up")
            panel.mapClick(100, 100)
            compare(snapshot(), before)
            verify(root.locates.length > 0)
        }

        function test_a_failed_tray_answer_leaves_the_position() {
            loadJob("Tray02")
            panel.lockCorner("LeftTop2")
            var at = [panel.stackX, panel.stackY]
            root.locates = []
            verify(settingDB.execBound("ALTER TABLE [Tray] RENAME TO [TrayAway]"))
            ignoreWarning(/tray cell of Tray02 not known/)
            panel.lockCorner("CurrentNum")
            verify(settingDB.execBound("ALTER TABLE [TrayAway] RENAME TO [Tray]"))
            compare([panel.stackX, panel.stackY], at)
            compare(root.locates, [])
        }

        function test_bulk_reads_forget_and_templates() {
            loadJob("Bulk07")
            compare(root.clears.slice(0, 2), ["clear Bulk07", "name Bulk07"])
            compare(panel.templateImage, "file://" + appDir + "temp/R0402.bulk")
            root.clears = []
            panel.chooseTemplate("R0402")                  // the row's own: nothing
            compare(root.clears, [])
            panel.chooseTemplate("C0805")
            compare(String(row("BulkBank", "Bulk07").Bulk), "C0805")
            compare(root.clears[0], "clear Bulk07")
            compare(panel.templateImage, "file://" + appDir + "temp/C0805.bulk")
            root.clears = []
            panel.field("RoiX", "900", false)
            compare(Number(row("BulkBank", "Bulk07").RoiX), 900)
            compare(root.clears, ["clear Bulk07"])
        }

        function test_feed_and_correction_requests() {
            loadJob("RightStack04")
            var msgs = []
            var take = function (m) { msgs.push(m) }
            editEvent.cppMsgChanged.connect(take)
            panel.fixStack()
            panel.teach("needle")
            panel.feed()
            editEvent.cppMsgChanged.disconnect(take)
            compare(editEvent.fixList, ["RightStack04"])
            compare(msgs[0], { "fixstack": "start" })
            compare([msgs[1].feed, msgs[1].stack, msgs[1].pitch, msgs[1].footprint, msgs[1].name, msgs[1].offset.x],
                    ["start", "RightStack04", 8, "R0603", "A", 530])
            // The correction's end reads the corrected row again.
            panel.teach("stack")
            verify(settingDB.execBound("UPDATE [RightStackBank] SET [X] = 521.5 WHERE [Name] = 'RightStack04'"))
            editEvent.qmlMsg = { "fixstack": "over" }
            compare(panel.stackX, 521.5)
        }
    }
}
