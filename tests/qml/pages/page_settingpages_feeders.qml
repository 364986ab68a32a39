import QtQuick 2.12
import QtTest 1.2
import "qrc:/setting"
import "qrc:/base"

// The vibration feeder, tray and bulk bank pages and the generic choosers, with the real modules,
// the library's footprints and the ".bulk" templates drawn into the private install directory.
Item {
    id: root
    width: 1800
    height: 1000

    property var requests: []

    PageVibrationFeeder { id: feeders; anchors.fill: parent; visible: false }
    PageTray { id: trays; anchors.fill: parent; visible: false }
    PageBulkBank { id: bulk; anchors.fill: parent; visible: false }
    MaterialChooser {
        id: chooser
        sourceSql: "SELECT [Name] FROM [FootprintLib] WHERE [Name] IN ('AbC(1).x', 'abc-2', 'XYZ', 'a.b', 'a_b') ORDER BY rowid;"
    }

    Connections {
        target: securityEvent
        function onCppMsgChanged(m) { root.requests.push(m) }
    }

    TestCase {
        name: "FeederPages"
        when: windowShown

        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function initTestCase() {
            ;["AbC(1).x", "abc-2", "XYZ", "a.b", "a_b"].forEach(function (n) {
                verify(libraryDB.execBound("INSERT INTO [FootprintLib] ([Name]) VALUES (?)", [n]), libraryDB.lastError())
            })
        }
        function show(page) { [feeders, trays, bulk].forEach(function (p) { p.visible = p === page }) }
        function select(page, table, r) { mouseClick(findChild(table, "row_" + r)) }
        function last() { return root.requests[root.requests.length - 1] }
        function cell(table, r, column) { return table === "Tray" ? trays.model.roleData(r, column) : bulk.model.roleData(r, column) }
        function type(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            if (text === "")
                keyClick(Qt.Key_Delete)
            else
                typeText(text)
        }
        function shownNames() { return chooser.names.slice() }

        function init() {
            show(null)
            root.requests = []
            settingEvent.dbSync = true
        }

        // ---- the generic chooser ----

        function test_search_data() {
            return [{ tag: "opened", text: null, names: ["Undefined", "AbC(1).x", "abc-2", "XYZ", "a.b", "a_b"] },
                    { tag: "mixed case", text: "aBc", names: ["AbC(1).x", "abc-2"] },
                    { tag: "bracket literally", text: "(", names: ["AbC(1).x"] },
                    { tag: "dot literally", text: ".", names: ["AbC(1).x", "a.b"] },
                    { tag: "underscore literally", text: "_", names: ["a_b"] },
                    { tag: "no match", text: "zz", names: [] },
                    { tag: "emptied", text: "", names: ["AbC(1).x", "abc-2", "XYZ", "a.b", "a_b"] }]
        }
        function test_search(data) {
            chooser.open()
            tryCompare(chooser, "opened", true)
            if (data.text !== null) {
                type(chooser.search, "q")
                type(chooser.search, data.text)
            }
            compare(shownNames(), data.names)
            chooser.close()
        }

        function test_choose_stores_and_shares_data() {
            return [{ tag: "feeder", page: "feeders", column: "Materiel", shared: "vibrationFeederMaterial", name: "XYZ" },
                    { tag: "tray", page: "trays", column: "Materiel", shared: "trayMaterial", name: "Undefined" },
                    { tag: "bulk", page: "bulk", column: "Material", shared: "bulkMaterial", name: "a.b" }]
        }
        function test_choose_stores_and_shares(data) {
            var page = { feeders: feeders, trays: trays, bulk: bulk }[data.page]
            show(page)
            var table = page.feederTable || page.trayTable || page.bulkTable
            select(page, table, 2)
            var c = page.chooser || page.materialChooser
            mouseClick(findChild(page, "material"))
            tryCompare(c, "opened", true)
            compare(c.names[0], "Undefined")
            if (data.name !== "Undefined")
                type(c.search, data.name)
            mouseClick(findChild(c.contentItem, "name_" + data.name))
            tryCompare(c, "visible", false)
            compare(settingEvent[data.shared], data.name)
            compare(String(page.model.roleData(2, data.column)), data.name)
            compare(findChild(page, "material").text, data.name)
            settingEvent.dbSync = false
            compare(findChild(page, "material").text, "---")
        }

        // A row that refuses the choice keeps its value: the chooser stays open, the button shows
        // the stored value and the operator is told what was not saved.
        function test_a_refused_choice_is_not_shown_data() {
            return [{ tag: "feeder", page: "feeders", table: "VibrationFeeder", column: "Materiel", button: "material",
                      shared: "vibrationFeederMaterial", name: "XYZ", entry: "name_XYZ" },
                    { tag: "tray", page: "trays", table: "Tray", column: "Materiel", button: "material",
                      shared: "trayMaterial", name: "Undefined", entry: "name_Undefined" },
                    { tag: "bulk material", page: "bulk", table: "BulkBank", column: "Material", button: "material",
                      shared: "bulkMaterial", name: "a.b", entry: "name_a.b" },
                    { tag: "bulk template", page: "bulk", table: "BulkBank", column: "Bulk", button: "bulkModel",
                      shared: "bulkModel", name: "C0603", entry: "template_C0603", templates: true }]
        }
        function test_a_refused_choice_is_not_shown(data) {
            var page = { feeders: feeders, trays: trays, bulk: bulk }[data.page]
            show(page)
            select(page, page.feederTable || page.trayTable || page.bulkTable, 1)
            var stored = String(page.model.roleData(1, data.column))
            verify(stored !== data.name)
            var c = data.templates ? page.modelChooser : page.chooser || page.materialChooser
            verify(settingDB.execBound("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main." + data.table
                                       + " BEGIN SELECT RAISE(ABORT, 'refused'); END"))
            try {
                mouseClick(findChild(page, data.button))
                tryCompare(c, "opened", true)
                dialogEvent.qmlMsg = {}
                mouseClick(findChild(c.contentItem, data.entry))
                compare(dialogEvent.qmlMsg, { "dialog": "tips", "content": "“" + data.name + "”未能保存, "
                                                                           + (stored === "" ? "仍为空!" : "仍为“" + stored + "”!") })
                verify(c.visible, "the chooser stays")
                compare(String(page.model.roleData(1, data.column)), stored)
                compare(settingEvent[data.shared], stored)
                compare(findChild(page, data.button).text, stored)
            } finally {
                verify(settingDB.execBound("DROP TRIGGER temp.refuse"))
                c.close()
            }
        }

        // The names of a refused choice are told as the modules' answers tell a name: a control
        // character or one that turns the text escaped, and at most 40 characters, cut with "…".
        function test_a_refused_name_is_told_escaped_and_bounded() {
            show(feeders)
            select(feeders, feeders.feederTable, 1)
            var stored = String(feeders.model.roleData(1, "Materiel"))
            var c = feeders.chooser
            verify(feeders.model.setRoleData(1, "Materiel", "B\n" + new Array(51).join("y")))
            verify(settingDB.execBound("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.VibrationFeeder"
                                       + " BEGIN SELECT RAISE(ABORT, 'refused'); END"))
            try {
                mouseClick(findChild(feeders, "material"))
                tryCompare(c, "opened", true)
                dialogEvent.qmlMsg = {}
                verify(!c.choose("A\u202e\u0000\u001b[2J" + new Array(1000001).join("x")))
                compare(dialogEvent.qmlMsg.content, "“A\\u202e\\u0000\\u001b[2J" + new Array(18).join("x") + "…”未能保存, 仍为“B\\n"
                                                    + new Array(37).join("y") + "…”!")
            } finally {
                verify(settingDB.execBound("DROP TRIGGER temp.refuse"))
                c.close()
                verify(feeders.model.setRoleData(1, "Materiel", stored))
            }
        }

        // ---- trays ----

        function test_tray_corner_and_point_data() {
            return [{ tag: "start", steps: [], tags: ["LeftTopX1", "LeftTopY1"], enabled: [true, true, false, false] },
                    { tag: "second point", steps: ["point2"], tags: ["LeftTopX2", "LeftTopY2"], enabled: [false, false, true, true] },
                    { tag: "switched", steps: ["toggle"], tags: ["RightBottomX1", "RightBottomY1"], enabled: [true, true, false, false] },
                    { tag: "second point kept on switching", steps: ["point2", "toggle"], tags: ["RightBottomX2", "RightBottomY2"],
                      enabled: [false, false, true, true] }]
        }
        function test_tray_corner_and_point(data) {
            show(trays)
            trays.corner = "LeftTop"
            trays.point = 1
            select(trays, trays.trayTable, 0)
            data.steps.forEach(function (s) { mouseClick(findChild(trays, s)) })
            compare(last(), { srv: "Locate", table: "Tray", name: "Tray01", tagX: data.tags[0], tagY: data.tags[1] })
            var fields = [1, 2].reduce(function (a, p) {
                return a.concat(["X", "Y"].map(function (ax) { return findChild(trays, "field_" + trays.corner + ax + p) }))
            }, [])
            compare(fields.map(function (f) { return f.enabled }), data.enabled)
            // A click changes only the chosen pair.
            var before = [data.tags[0], data.tags[1]].map(function (t) { return Number(trays.model.roleData(0, t)) })
            mouseClick(findChild(trays.teach, "arrow_up"))
            compare(String(trays.model.roleData(0, data.tags[1])), (before[1] + 0.025).toFixed(2))
            verify(trays.model.setRoleData(0, data.tags[1], before[1]))
        }

        function test_tray_move_data() {
            return [{ tag: "seeded tray", row: 0, offset: true }, { tag: "unknown tray", row: 89, gone: true, offset: false }]
        }
        function test_tray_move(data) {
            show(trays)
            trays.trayTable.select(data.row)
            root.requests = []
            // A row the model still lists but the database no longer holds: "database.tray_chip" fails.
            if (data.gone)
                verify(settingDB.execBound("DELETE FROM [Tray] WHERE [Name] = ?", ["Tray90"]))
            mouseClick(findChild(trays, "move"))
            if (data.offset) {
                compare(root.requests.length, 1)
                var answer = runpy.callFunc("database.tray_chip", ["Tray01", "Current", 1])
                compare(last().offset, Qt.point(answer[0], answer[1]))
                compare(answer, [160, 395])
            } else {
                compare(root.requests.length, 0)
                verify(settingDB.execBound("INSERT INTO [Tray] SELECT 'Tray90', 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, '', 1"))
            }
        }

        function test_tray_cells_whole_numbers_only_data() {
            return [{ tag: "whole", column: "Row", text: "6", stored: 6 }, { tag: "zero", column: "Row", text: "0", stored: 4 },
                    { tag: "decimal, its whole part kept", column: "Column", text: "3.5", stored: 3 }, { tag: "minus", column: "CurrentNum", text: "-", stored: 1 },
                    { tag: "text", column: "CurrentNum", text: "x", stored: 1 }, { tag: "empty", column: "Column", text: "", stored: 10 }]
        }
        function test_tray_cells_whole_numbers_only(data) {
            show(trays)
            select(trays, trays.trayTable, 0)
            var f = findChild(trays, "field_" + data.column)
            var original = Number(trays.model.roleData(0, data.column))
            type(f, data.text)
            keyClick(Qt.Key_Return)
            compare(Number(trays.model.roleData(0, data.column)), data.stored)
            verify(trays.model.setRoleData(0, data.column, original))
        }

        function test_tray_info() {
            show(trays)
            mouseClick(findChild(trays, "info"))
            tryCompare(trays.info, "opened", true)
            trays.info.close()
        }

        // ---- bulk ----

        function test_bulk_template_choice() {
            show(bulk)
            select(bulk, bulk.bulkTable, 4)
            compare(last(), { srv: "Locate", table: "BulkBank", name: "Bulk05" })
            compare(settingEvent.bulkModel, "R0402")
            mouseClick(findChild(bulk, "bulkModel"))
            tryCompare(bulk.modelChooser, "opened", true)
            compare(bulk.modelChooser.names.map(function (n) { return n.name }), ["C0603", "R0402"])
            mouseClick(findChild(bulk.modelChooser.contentItem, "template_C0603"))
            tryCompare(bulk.modelChooser, "visible", false)
            compare(String(bulk.model.roleData(4, "Bulk")), "C0603")
            compare(settingEvent.bulkModel, "C0603")
            compare(String(settingDB.query("SELECT [Bulk] FROM [BulkBank] WHERE [Name] = 'Bulk05'")[0].Bulk), "C0603")
        }

        function test_bulk_fields_data() {
            return [{ tag: "roi in range", column: "RoiX", text: "1200", stored: 1200 },
                    { tag: "roi below", column: "RoiX", text: "99", stored: 800 },
                    { tag: "roi above, its prefix kept", column: "RoiY", text: "1401", stored: 140 },
                    { tag: "max", column: "Max", text: "100", stored: 100 },
                    { tag: "max zero", column: "Max", text: "0", stored: null },
                    { tag: "angle", column: "Rotation", text: "-180", stored: -180 },
                    { tag: "angle beyond, its prefix kept", column: "Rotation", text: "181", stored: 18 },
                    { tag: "angle minus only", column: "Rotation", text: "-", stored: null },
                    { tag: "v1", column: "V1", text: "0.75", stored: 0.75 },
                    { tag: "v1 signed", column: "V1", text: "-1", stored: null }]
        }
        function test_bulk_fields(data) {
            show(bulk)
            select(bulk, bulk.bulkTable, 0)
            var original = bulk.model.roleData(0, data.column)
            type(findChild(bulk, "field_" + data.column), data.text)
            keyClick(Qt.Key_Return)
            compare(Number(bulk.model.roleData(0, data.column)), data.stored === null ? Number(original) : data.stored)
            verify(bulk.model.setRoleData(0, data.column, original))
        }

        function test_bulk_enlarged_view_ignores_clicks() {
            show(bulk)
            select(bulk, bulk.bulkTable, 0)
            mouseClick(findChild(bulk, "enlarge"))
            root.requests = []
            var area = findChild(bulk.teach, "clickArea")
            mouseClick(area, 10, 10)
            compare(root.requests.length, 0)
            mouseClick(findChild(bulk, "enlarge"))
            mouseClick(area, 10, 10)
            compare(root.requests.length, 1)
            verify(settingDB.model("BulkBank").select())
        }
    }
}
