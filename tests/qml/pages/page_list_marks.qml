import QtQuick 2.12
import QtTest 1.2
import "qrc:/edit"

// The colour marks of the job lists ("RoleColor") as the operator sees them: read off the picture of
// the list, under each kind of cell, on the views of the working copy of "page.pcb"; and a list
// without marks (the hand-made list) is never asked for them.
Item {
    id: root
    width: 1000
    height: 400

    EditListTable { id: table; width: 1000; height: 320 }

    TestCase {
        name: "ListMarks"
        when: windowShown

        function sql(text, values) { verify(editfileDB.execBound(text, values || []), text + ": " + editfileDB.lastError()) }
        function show(list, columns) {
            table.model = editfileDB.model(list)
            verify(table.model.select())
            table.columns = columns
            table.currentRow = -1
            tryVerify(function () { return table.count === table.model.rowCount() && table.count > 0 })
        }

        // The colour drawn at (x, y) of a cell, with its row beneath, as [red, green, blue] of 0 to 255.
        function drawn(cell, x, y) {
            var line = cell.parent.parent   // the cell's row of cells, then the row of the list
            var picture = null
            line.grabToImage(function (result) { picture = result.image })
            tryVerify(function () { return picture !== null }, 5000, "a picture of the row")
            var at = cell.mapToItem(line, x, y)
            var c = pictures.pixel(picture, at.x, at.y)
            return [c.r, c.g, c.b].map(function (v) { return Math.round(v * 255) })
        }
        function rgb(name) {
            var c = Qt.lighter(name, 1)
            return [c.r, c.g, c.b].map(function (v) { return Math.round(v * 255) })
        }

        function initTestCase() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            verify(editfileDB.load(path), path)
            sql("INSERT INTO [Materiel] ([Name], [Footprint], [Stack]) VALUES ('10K', 'R0603', 'LeftStack01'), "
                + "('2K', 'QQQ', 'LeftStack02'), ('1K', 'R0402', '')")
            // One row for each mark of the component list: none, no material, no footprint in the
            // library, no stack, skipped.
            ;[["R1", "10K", "R0603", "False"], ["R2", "none", "R0603", "False"], ["R3", "2K", "QQQ", "False"],
              ["R4", "1K", "R0402", "False"], ["R5", "10K", "R0603", "True"]].forEach(function (r) {
                sql("INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Materiel], [Footprint], [Skip], [Panel]) "
                    + "VALUES (?, 1, 2, 0, ?, ?, ?, '1')", r)
            })
            // The imported list: a footprint the library lacks, a feeder type other than the library's.
            sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [FeederType], [Mid X], [Mid Y], [Rotation], [Layer]) "
                + "VALUES ('U1', '1K', 'ZZZ', '8mm', 1, 2, 0, 'T'), ('U2', '1K', 'R0603', '12mm', 1, 2, 0, 'T')")
            sql("INSERT INTO [ManualList] ([Designator], [Comment], [Footprint], [FeederType], [Mid X], [Mid Y], [Rotation], [Layer]) "
                + "VALUES ('M1', '1K', 'ZZZ', '8mm', 1, 2, 0, 'T'), ('M2', '1K', 'R0603', '12mm', 1, 2, 0, 'B')")
        }

        // The pixel read near the cell's top-right corner, clear of its text, a check box's box and
        // a drop-down's arrow.
        function test_each_kind_of_cell_shows_its_mark_data() {
            var c = "UnionComponent", o = "UnionOriginalList"
            return [
                { tag: "text, its own mark", list: c, row: 1, role: "Materiel", kind: "text", color: "red" },
                { tag: "button, its own mark", list: c, row: 1, role: "Materiel", kind: "button", color: "red" },
                { tag: "button, the footprint", list: c, row: 2, role: "Footprint", kind: "button", color: "red" },
                { tag: "plain, its own mark", list: c, row: 3, role: "Stack", kind: "plain", color: "red" },
                { tag: "check, the row's mark", list: c, row: 4, role: "Skip", kind: "check", color: "gray" },
                { tag: "text, the row's mark", list: c, row: 4, role: "Designator", kind: "text", color: "gray" },
                { tag: "the mark column, a cell's mark", list: c, row: 2, role: "RoleColor", kind: "color", color: "red" },
                { tag: "the mark column, the row's mark", list: c, row: 4, role: "RoleColor", kind: "color", color: "gray" },
                { tag: "text, another cell's mark", list: c, row: 1, role: "Designator", kind: "text", color: "white" },
                { tag: "the mark column, no mark", list: c, row: 0, role: "RoleColor", kind: "color", color: "#f3f6f9" },
                { tag: "imported, text", list: o, row: 0, role: "Footprint", kind: "text", color: "red" },
                { tag: "imported, combo", list: o, row: 1, role: "FeederType", kind: "combo", color: "orange" }
            ]
        }
        function test_each_kind_of_cell_shows_its_mark(data) {
            show(data.list, [{ role: "ID", title: "ID", kind: "id", width: 60 },
                             { role: data.role, title: data.role, kind: data.kind, width: 160, options: ["8mm", "12mm"] }])
            var cell = findChild(findChild(table, "row" + data.row), data.role)
            verify(cell, "the cell is shown")
            compare(drawn(cell, cell.width - 5, 5), rgb(data.color))
        }

        function test_a_list_without_marks_is_not_asked_for_them() {
            logged.clear()
            show("ManualList", [{ role: "Designator", title: "Designator", kind: "text" },
                                { role: "FeederType", title: "Feeder Type", kind: "combo", options: ["8mm", "12mm"] },
                                { role: "Layer", title: "Layer", kind: "button" },
                                { role: "Mid X", title: "Mid X", kind: "plain" }])
            table.currentRow = 1
            var cell = findChild(findChild(table, "row0"), "Mid X")
            compare(drawn(cell, cell.width - 5, 5), rgb("#f3f6f9"), "an unmarked row")
            // The list drawn again with another row chosen: still not asked.
            compare(logged.count("[RoleColor]"), 0)
        }
    }
}
