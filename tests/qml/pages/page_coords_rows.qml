import QtQuick 2.4
import QtTest 1.2
import "qrc:/edit"

// The coordinate list page's own handling of its rows on the working copy of "page.pcb": what a cell
// written in the imported list brings along (a footprint brings the library's feeder type), and the
// question before a row is deleted. A cell is written as the table writes it: into the model, then
// the table's `written`.
Item {
    id: root
    width: 1920
    height: 1080

    Item {
        width: 1600
        height: 900
        PageCoordinateList { id: page }
    }

    TestCase {
        name: "CoordinateRows"
        when: windowShown

        function sql(text, values) { verify(editfileDB.execBound(text, values || []), text + ": " + editfileDB.lastError()) }
        function column(name) {
            return editfileDB.query("SELECT [" + name + "] AS v FROM [OriginalList] ORDER BY rowid").map(function (r) { return String(r.v) })
        }
        function write(row, role, value) {
            verify(page.originModel.setRoleData(row, role, value), role)
            page.originTable.written(row, role, true)
        }

        function initTestCase() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            verify(editfileDB.load(path), path)
            editEvent.currentFile = "page.pcb"
            tryVerify(function () { return page.originModel !== null }, 10000)
        }
        function init() {
            sql("DELETE FROM [OriginalList]")
            ;[["R1", "10K", "R0402", "16mm"], ["R2", "1K", "R0603", "8mm"], ["R3", "NE555", "SOIC8", "16mm"]].forEach(function (r) {
                sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [FeederType], [Mid X], [Mid Y], [Rotation], [Layer]) "
                    + "VALUES (?, ?, ?, ?, 1, 2, 0, 'T')", r)
            })
            page.showManual = false
            page.reread()
            page.removeQuestion.close()
        }

        // R1 (R0402, its feeder type chosen by hand as 16mm) written in one cell.
        function test_a_written_cell_data() {
            return [
                { tag: "footprint of the library", role: "Footprint", value: "SOIC8", feeder: "12mm" },
                { tag: "footprint the library lacks", role: "Footprint", value: "QFN99", feeder: "16mm" },
                { tag: "comment", role: "Comment", value: "22K", feeder: "16mm" },
                { tag: "feeder type chosen", role: "FeederType", value: "24mm", feeder: "24mm" }
            ]
        }
        function test_a_written_cell(data) {
            write(0, data.role, data.value)
            compare(column(data.role)[0], data.value)
            compare(column("FeederType"), [data.feeder, "8mm", "16mm"])
            compare(String(page.originModel.roleData(0, "FeederType")), data.feeder, "the table shows what is stored")
        }

        // "删除" in the row menu asks first; only "是" deletes, the selected row and no other.
        function test_delete_asks_first_data() {
            return [
                { tag: "yes", button: "button1", left: ["R1", "R3"], current: 1 },
                { tag: "no", button: "button2", left: ["R1", "R2", "R3"], current: 1 },
                { tag: "no row selected", button: "", left: ["R1", "R2", "R3"], current: -1 }
            ]
        }
        function test_delete_asks_first(data) {
            page.originTable.currentRow = data.current
            findChild(page, "menuRemove").triggered()
            if (data.button === "") {
                wait(50)
                verify(!page.removeQuestion.visible, "no question without a row")
            } else {
                tryCompare(page.removeQuestion, "visible", true)
                compare(page.removeQuestion.message.text, "删除当前元件?")
                compare(column("Designator"), ["R1", "R2", "R3"], "nothing deleted before the answer")
                mouseClick(findChild(page.removeQuestion.contentItem, data.button))
                tryCompare(page.removeQuestion, "visible", false)
            }
            compare(column("Designator"), data.left)
            compare(page.originTable.currentRow, data.current)
        }
    }
}
