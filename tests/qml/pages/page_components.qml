import QtQuick 2.4
import QtTest 1.2
import "qrc:/edit"

// The components page on the working copy of "page.pcb": the camera follows the current row,
// clicks and arrows move it, moves clamp, the browse stops by itself, the test placement names
// the row as shown; the batch operations as a table of statements, and the path optimisation
// through the real "compsort" module.
Item {
    id: root
    width: 1920
    height: 1080

    Item {
        width: 1600
        height: 900
        PageEditComponent { id: page }
    }
    SignalSpy { id: locates; target: securityEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: blocks; target: dialogEvent; signalName: "qmlMsgChanged" }
    SignalSpy { id: writes; target: page.table; signalName: "written" }

    TestCase {
        name: "PageEditComponent"
        when: windowShown

        function lastTips() {
            var msg = dialogEvent.qmlMsg
            return msg && msg.dialog === "tips" ? msg.content : ""
        }
        function sql(text, values) { verify(editfileDB.execBound(text, values || []), text + ": " + editfileDB.lastError()) }
        function column(name, where) {
            return editfileDB.query("SELECT [" + name + "] AS v FROM [Component] " + (where || "") + " ORDER BY rowid")
                .map(function (r) { return String(r.v) })
        }
        // Rows [Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel].
        function fill(rows) {
            sql("DELETE FROM [Component]")
            rows.forEach(function (r) {
                sql("INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Materiel], [Footprint], [Skip], [Panel]) "
                    + "VALUES (?, ?, ?, ?, ?, ?, ?, ?)", r)
            })
            page.reread()
        }

        function initTestCase() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            verify(editfileDB.load(path), path)
            editEvent.currentFile = "page.pcb"
            tryVerify(function () { return page.model !== null }, 2000)
        }
        function init() {
            sql("DROP TRIGGER IF EXISTS refuse")
            sql("DELETE FROM [Materiel]")
            sql("DELETE FROM [PCB] WHERE [Name] = 'PanelUnit'")
            sql("INSERT INTO [PCB] ([Name], [Value], [Skip]) VALUES ('PanelUnit', '1', 'False'), ('PanelUnit', '2', 'False')")
            fill([["R1", 10, 5, 100, "10K", "R0603", "False", "1"],
                  ["R2", 20, 5, 90, "10K", "R0603", "False", "2"],
                  ["C1", 30, 5, -100, "100nF", "C0805", "False", "2"],
                  ["", 12.34567, 1, 0, "10K", "R0603", "False", "1"]])
            findChild(page, "search").text = ""
            page.browseInterval = 3000
            page.outlineShown = true
            page.table.currentRow = -1
            dbEvent.ucamScale = 1
            editEvent.currentFile = "page.pcb"
            dialogEvent.qmlMsg = {}
            locates.clear()
        }

        // The visible texts under an item, its own included.
        function shownTexts(item) {
            var out = []
            if (!item || !item.visible)
                return out
            if (item.text !== undefined && typeof item.text === "string" && item.hasOwnProperty("font"))
                out.push(item.text)
            for (var i = 0; i < item.children.length; ++i)
                out = out.concat(shownTexts(item.children[i]))
            return out
        }
        function test_headers_show_no_internal_names() {
            var texts = shownTexts(page)
            verify(texts.indexOf("位号") >= 0, texts)
            compare(texts.filter(function (t) { return t.indexOf("RoleColor") >= 0 }), [])
        }

        function test_a_current_row_sends_the_camera_and_turns_the_outline() {
            editEvent.pcbAngle = 5
            page.table.currentRow = 1
            compare(securityEvent.cppMsg.srv, "Locate")
            compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], [20, 5])
            compare(page.outline._rotation, 90, "the board angle is already in the rotation")
            verify(page.outline._length > page.outline._width)
            editEvent.pcbAngle = 0
        }

        function test_clicks_and_arrows_data() {
            // One view unit is 1400 / 480 / 100 mm at a scale of 1.
            return [
                { tag: "click right of the cross", act: function () { return page.clicked(240 + 48, 180) }, x: 11.4, y: 5 },
                { tag: "click above the cross", act: function () { return page.clicked(240, 180 - 24) }, x: 10, y: 5.7 },
                { tag: "up", act: function () { return page.arrow("up") }, x: 10, y: 5.03 },
                { tag: "down", act: function () { return page.arrow("down") }, x: 10, y: 4.98 },
                { tag: "left", act: function () { return page.arrow("left") }, x: 9.98, y: 5 },
                { tag: "right", act: function () { return page.arrow("right") }, x: 10.03, y: 5 },
                // a row at no number: the camera is sent nowhere, nothing is written, the row is named
                // with its panel where the board has several, as the work page names it
                { tag: "click on X 'abc'", spoil: ["X", "abc"], act: function () { return page.clicked(240 + 48, 180) },
                  told: "R1 (拼板 1) 的 X 不是有效数字, 无法移动!" },
                { tag: "up on Y ''", spoil: ["Y", ""], act: function () { return page.arrow("up") },
                  told: "R1 (拼板 1) 的 Y 不是有效数字, 无法移动!" },
                { tag: "right on X 'nan'", spoil: ["X", "nan"], act: function () { return page.arrow("right") },
                  told: "R1 (拼板 1) 的 X 不是有效数字, 无法移动!" },
                { tag: "right on X 'nan' on a board of one panel", spoil: ["X", "nan"], onePanel: true,
                  act: function () { return page.arrow("right") }, told: "R1 的 X 不是有效数字, 无法移动!" },
                { tag: "left on a row without a designator at Y 'inf'", spoil: ["Y", "inf", "Designator", ""],
                  act: function () { return page.arrow("left") }, told: "第1行 的 Y 不是有效数字, 无法移动!" }
            ].concat([["", 1], ["abc", 1], ["02", 2], ["0", 1], ["3", 3]].map(function (p) {
                // the row named with the panel the run places it with: below 1 or no number is panel 1
                return { tag: "click on X 'abc' on panel '" + p[0] + "'", spoil: ["X", "abc", "Panel", p[0]],
                         act: function () { return page.clicked(240 + 48, 180) },
                         told: "R1 (拼板 " + p[1] + ") 的 X 不是有效数字, 无法移动!" }
            }))
        }
        function test_clicks_and_arrows(data) {
            if (data.onePanel)
                sql("DELETE FROM [PCB] WHERE [Name] = 'PanelUnit' AND [Value] = '2'")
            if (data.spoil) {
                for (var i = 0; i < data.spoil.length; i += 2)
                    sql("UPDATE [Component] SET [" + data.spoil[i] + "] = ? WHERE rowid = (SELECT min(rowid) FROM [Component])",
                        [data.spoil[i + 1]])
                page.reread()
            }
            var before = [column("X")[0], column("Y")[0]]
            page.table.currentRow = 0
            if (data.told) {
                compare(lastTips(), data.told)   // the current row sends the camera nowhere
                compare(locates.count, 0)
                dialogEvent.qmlMsg = {}
                verify(!data.act())
                compare(lastTips(), data.told)
                compare(locates.count, 0)
                compare([column("X")[0], column("Y")[0]], before)
                return
            }
            locates.clear()
            verify(data.act())
            compare([Number(column("X")[0]), Number(column("Y")[0])], [data.x, data.y])
            compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], [data.x, data.y])
        }

        // The run's test of a board position: within every strip of one region of the outline.
        function onBoard(outline, p) {
            return outline.length === 0 || outline.some(function (region) {
                return region.every(function (s) {
                    var along = (p[0] - s[0]) * s[2] + (p[1] - s[1]) * s[3]
                    return along >= s[4] && along <= s[5]
                })
            })
        }
        // A row moved on the live picture lies where its place was seen: the saved job's outline
        // holds it for its panel 11.2 mm beside the generated design, and a typed position 5 mm
        // beyond it not; a typed move keeps nothing, and takes the place seen before along. The place
        // is kept with the row seen there (its designator).
        function test_a_row_moved_on_the_picture_is_on_the_board() {
            sql("DELETE FROM [OriginalList]")
            sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) "
                + "VALUES ('R1', '10K', 'R0603', 100, 100, 0), ('C1', '100nF', 'C0805', 110, 100, 0)")
            sql("DELETE FROM [PCB] WHERE [Name] IN ('PanelUnit', 'Seen', 'Generated')")
            sql("INSERT INTO [PCB] ([Name], [Value], [X], [Y], [Index], [Type], [Skip]) "
                + "VALUES ('PanelUnit', '1', 10, 20, '0', '0', 'False')")
            sql("UPDATE [PCB] SET [X] = ?, [Y] = ? WHERE [Name] = 'Origin'", [-50, 15])
            sql("UPDATE [PCB] SET [X] = ?, [Y] = ?, [Value] = 0 WHERE [Name] = 'Orthogonality'", [200, 15])
            sql("DELETE FROM [Component]")
            compare(runpy.callFunc("database.generate_comps", ["page.pcb", "OriginalList"]), "ok")
            page.reread()
            page.table.currentRow = 1
            page.model.setRoleData(1, "Y", 21)
            dbEvent.ucamScale = 2
            verify(page.clicked(240 + 192, 180))   // 192 units of 1400 / 480 / 100 x 2 mm
            compare([column("X"), column("Y")], [["10", "31.2"], ["20", "21"]])
            compare(editfileDB.query("SELECT [Value] AS p, [X] AS x, [Y] AS y, [Type] AS d FROM [PCB] WHERE [Name] = 'Seen'")
                        .map(function (r) { return [String(r.p), Number(r.x), Number(r.y), r.d] }), [["1", 31.2, 21, "C1"]])
            compare(runpy.callFunc("file.edit_backup", ["save"]), "ok")
            var outline = runpy.callFunc("database.board_outline", ["page.pcb"])
            verify(Array.isArray(outline) && outline.length > 0, JSON.stringify(outline))
            compare([[31.2, 21], [36.5, 21], [20, 21]].map(function (p) { return onBoard(outline, p) }), [true, false, true])
            // typed elsewhere afterwards, the row takes the place seen along
            page.model.setRoleData(1, "X", 60)
            compare(runpy.callFunc("file.edit_backup", ["save"]), "ok")
            outline = runpy.callFunc("database.board_outline", ["page.pcb"])
            compare(onBoard(outline, [31.2, 21]), false)
        }

        // A value typed into a cell goes to the row whose cell was double-clicked: the press that
        // makes the row current leaves the rows where they are, so the second press and the typing
        // land on the same row, and a table that scrolls while the cell is typed in keeps the edit
        // on its row. The row lies low in the view, where centring it would move it by seven rows.
        // A list read again meanwhile, its rows now in other places, takes the edit nowhere, and the
        // operator is told what was not saved. A page change leaves the cell as Tab would: what was
        // typed is written before the page, shown again, reads the list again.
        function test_a_typed_value_goes_to_the_row_it_was_opened_on_data() {
            var told = "列表已重新读取, X 的输入“12.5”未保存, 请重新输入!"
            return [{ tag: "double click, then typing", scroll: 0, reread: false, typed: "12.5", tips: [] },
                    { tag: "the page changes while typing", scroll: 0, reread: false, pageChange: true, typed: "12.5", tips: [] },
                    { tag: "the table scrolls while typing", scroll: 3, reread: false, typed: "12.5", tips: [] },
                    { tag: "the list is read again while typing", scroll: 0, reread: true, typed: "12.5", tips: [told] },
                    { tag: "the list is read again, nothing typed", scroll: 0, reread: true, typed: "", tips: [] }]
        }
        function test_a_typed_value_goes_to_the_row_it_was_opened_on(data) {
            var rows = []
            for (var i = 0; i < 30; ++i)
                rows.push(["P" + (i + 1), 100 + i, 5, 0, "10K", "R0603", "False", "1"])
            fill(rows)
            page.table.positionViewAtBeginning()
            wait(0)
            var cell = findChild(findChild(page.table, "row15"), "X")
            verify(cell.mapToItem(page.table, 0, 0).y > page.table.height * 0.7, "the row lies low in the view")
            // The pointer stays where it was pressed, whatever moves under it.
            var at = cell.mapToItem(root, cell.width / 2, cell.height / 2)
            mouseDoubleClickSequence(root, at.x, at.y)
            compare(page.table.currentRow, 15)
            writes.clear()
            blocks.clear()
            page.table.contentY += data.scroll * 44
            if (data.typed !== "")
                keyClick(Qt.Key_A, Qt.ControlModifier)
            data.typed.split("").forEach(function (ch) { keyClick(ch) })
            var want = rows.map(function (r) { return String(r[1]) })
            if (data.pageChange) {
                var readings = page.table.reading
                page.visible = false
                page.visible = true
                tryVerify(function () { return page.table.reading > readings }, 5000, "the list read again")
            }
            if (data.reread) {
                sql("DELETE FROM [Component] WHERE [Designator] = 'P1'")
                want.shift()
                page.reread()
            } else {
                want[15] = "12.5"
            }
            keyClick(Qt.Key_Return)
            findChild(page, "search").forceActiveFocus()
            compare(column("X"), want)
            compare(writes.signalArguments.map(function (a) { return a[0] }), data.reread ? [] : [15], "the rows written to")
            compare(blocks.signalArguments.map(function (a) { return a[0] }).filter(function (m) { return m.dialog === "tips" })
                    .map(function (m) { return m.content }), data.tips)
            if (!data.reread)
                compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], [12.5, 5], "the camera follows the row")
        }

        function test_move_to_row_clamps_data() {
            return [
                { tag: "0 goes to the first row", number: 0, order: ["R2", "R1", "C1", ""], row: 0 },
                { tag: "-5 goes to the first row", number: -5, order: ["R2", "R1", "C1", ""], row: 0 },
                { tag: "3", number: 3, order: ["R1", "C1", "R2", ""], row: 2 },
                { tag: "99 goes to the last row", number: 99, order: ["R1", "C1", "", "R2"], row: 3 }
            ]
        }
        function test_move_to_row_clamps(data) {
            page.table.currentRow = 1
            page.moveToRow.open()
            page.moveToRow.move(data.number)
            compare(column("Designator"), data.order)
            compare(page.table.currentRow, data.row)
            verify(!page.moveToRow.opened)
        }

        function test_the_auto_browse_stops_at_the_last_row() {
            page.browseInterval = 40
            page.table.currentRow = 2
            page.toggleBrowse()
            verify(page.browsing)
            verify(page.table.locked)
            verify(!findChild(page, "addButton").visible)
            verify(!page.clicked(250, 180), "the view takes no clicks meanwhile")
            tryCompare(page, "browsing", false, 3000)
            compare(page.table.currentRow, 3)
            page.toggleBrowse()
            tryCompare(page, "browsing", false, 3000)
            compare(page.table.currentRow, 3, "started on the last row, it stops without moving")
        }

        function test_the_test_placement_names_the_row_as_shown() {
            findChild(page, "search").text = "C1"
            compare(page.count(), 1)
            page.table.currentRow = 0
            page.testFeed(2)
            compare([editEvent.cppMsg.testFeed, editEvent.cppMsg.rowid, editEvent.cppMsg.chl], ["start", 0, 2])
            verify(!page.outline.visible)
            editEvent.qmlMsg = { "compVisible": "1" }
            verify(page.outlineShown)
        }

        function test_add_and_remove() {
            page.table.currentRow = 1
            page.addComponent()
            compare(column("Designator"), ["R1", "R2", "R2", "C1", ""])
            compare(column("Panel"), ["1", "2", "2", "2", "1"])
            compare(page.table.currentRow, 2)
            page.removeCurrent()
            compare(column("Designator"), ["R1", "R2", "C1", ""])
        }

        function test_a_material_name_holding_a_bar_is_assigned_as_it_is() {
            sql("INSERT INTO [Materiel] ([Name], [Footprint], [Stack]) VALUES ('a|b', 'R0402', ''), ('o''k', 'C0805', '')")
            var rowid = page.model.roleData(0, "rowid")
            page.materialChooser.start(rowid, "10K", "R0603")
            compare(page.materialChooser.title, "10K|R0603")
            compare(page.materialChooser.materials.count, 2)
            page.materialChooser.choose(0)
            compare([column("Materiel")[0], column("Footprint")[0]], ["a|b", "R0402"])
            page.materialChooser.start(rowid, "a|b", "R0402")
            page.materialChooser.choose(1)
            compare([column("Materiel")[0], column("Footprint")[0]], ["o'k", "C0805"])
            verify(!page.materialChooser.opened)
        }

        function test_batch_rotation_data() {
            return [
                { tag: "designator +90", group: "designator", row: 0, by: 90, rotations: ["-170", "90", "-100", "0"] },
                { tag: "material +90", group: "material", row: 1, by: 90, rotations: ["-170", "180", "-100", "90"] },
                { tag: "whole +90", group: "whole", row: 0, by: 90, rotations: ["-170", "180", "-10", "90"] },
                { tag: "panel 2 -90", group: "panel", row: 1, by: -90, rotations: ["100", "0", "170", "0"] },
                { tag: "empty designator", group: "designator", row: 3, by: 45, rotations: ["100", "90", "-100", "45"] }
            ]
        }
        function test_batch_rotation(data) {
            page.table.currentRow = data.row
            page.openBatch()
            verify(page.batch.rotate(data.group, data.by))
            compare(column("Rotation"), data.rotations)
            compare(lastTips(), "修改成功!")
            page.batch.close()
        }

        function test_batch_shift_rounds_every_row() {
            sql("UPDATE [Component] SET [X] = 7.123456 WHERE [Designator] = 'R2'")
            page.table.currentRow = 3
            page.openBatch()
            verify(page.batch.shift("designator", 0.01, 0))
            compare(column("X"), ["10", "7.1235", "30", "12.3557"])
            page.batch.close()
        }

        function test_panel_skip_changes_components_and_panel_unit() {
            page.table.currentRow = 1
            page.openBatch()
            compare(page.batch.panel, "2")
            verify(page.batch.skip("panel", true))
            compare(column("Skip"), ["False", "True", "True", "False"])
            compare(editfileDB.query("SELECT [Skip] FROM [PCB] WHERE [Name] = 'PanelUnit' ORDER BY [Value]").map(function (r) { return r.Skip }),
                    ["False", "True"])
            verify(page.batch.skip("panel", false))
            compare(column("Skip"), ["False", "False", "False", "False"])
            // The second statement fails: neither table changes.
            sql("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.PCB BEGIN SELECT RAISE(ABORT, 'refused'); END")
            verify(!page.batch.skip("panel", true))
            compare(lastTips(), "修改失败!")
            compare(column("Skip"), ["False", "False", "False", "False"])
            page.batch.close()
        }

        function test_batch_delete_of_a_designator_with_a_quote() {
            sql("UPDATE [Component] SET [Designator] = 'R''1' WHERE [Designator] = 'R1'")
            page.reread()
            page.table.currentRow = 0
            page.openBatch()
            compare(page.batch.designator, "R'1")
            verify(page.batch.remove("designator"))
            compare(column("Designator"), ["R2", "C1", ""])
            page.batch.close()
        }

        function test_path_optimisation_data() {
            return [
                { tag: "ok", file: "page.pcb", tips: "排序完成!" },
                { tag: "failure", file: "other.pcb", tips: "排序失败!" }
            ]
        }
        function test_path_optimisation(data) {
            editEvent.currentFile = data.file
            page.table.currentRow = 0
            page.openBatch()
            blocks.clear()
            page.batch.sort()
            compare(dialogEvent.qmlMsg.opt, "open")
            verify(page.batch.sortDelay.running)
            compare(page.batch.sortDelay.interval, 1000)
            tryCompare(page.batch.sortDelay, "running", false, 3000)
            compare(lastTips(), data.tips)
            var closed = false
            for (var i = 0; i < blocks.count; ++i)
                closed = closed || (blocks.signalArguments[i][0].opt === "close")
            verify(closed, "the block dialog closes")
            if (data.file === "page.pcb")
                compare(editfileDB.query("SELECT MIN(rowid) AS a, MAX(rowid) AS b FROM [Component]")[0].b, 4)
            page.batch.close()
        }
    }
}
