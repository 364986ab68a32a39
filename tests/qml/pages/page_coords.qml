import QtQuick 2.4
import QtTest 1.2
import "qrc:/edit"
import "qrc:/dialogs"

// The coordinate list page on the working copy of "page.pcb": the coordinate mode, the import of a
// position file through the real "database" module, the layer choice, the column exchange, the
// hand-made rows, the footprint match popup and the escaped searches.
Item {
    id: root
    width: 1920
    height: 1080

    Item {
        width: 1600
        height: 900
        PageCoordinateList { id: page }
    }

    SignalSpy { id: locates; target: securityEvent; signalName: "cppMsgChanged" }

    TestCase {
        name: "PageCoordinateList"
        when: windowShown

        function lastTips() {
            var msg = dialogEvent.qmlMsg
            return msg && msg.dialog === "tips" ? msg.content : ""
        }
        function sql(text, values) { verify(editfileDB.execBound(text, values || []), text + ": " + editfileDB.lastError()) }
        function column(table, name) {
            return editfileDB.query("SELECT [" + name + "] AS v FROM [" + table + "] ORDER BY rowid").map(function (r) { return String(r.v) })
        }
        function addOrigin(rows) {
            rows.forEach(function (r) {
                sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation], [Layer]) VALUES (?, ?, ?, ?, ?, ?, ?)", r)
            })
            page.reread()
        }

        function initTestCase() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            verify(editfileDB.load(path), path)
            editEvent.currentFile = "page.pcb"
            tryVerify(function () { return page.originModel !== null }, 2000)
        }
        function init() {
            sql("DELETE FROM [OriginalList]")
            sql("DELETE FROM [ManualList]")
            page.showManual = false
            page.originTable.indicatorRole = ""
            editEvent.manualAdd = false
            findChild(page, "search").text = ""
            page.reread()
            page.manualTeach.close()
            dialogEvent.qmlMsg = {}
        }

        function test_load_file_sets_the_boxes_data() {
            return [
                { tag: "imported", mode: 0, origin: true, manual: false, shown: false },
                { tag: "hand-made", mode: 1, origin: false, manual: true, shown: true },
                { tag: "both", mode: 2, origin: true, manual: true, shown: false }
            ]
        }
        function test_load_file_sets_the_boxes(data) {
            editEvent.cdntMode = data.mode
            editEvent.qmlMsg = { "loadFile": "page.pcb" }
            compare([page.originBox.checked, page.manualBox.checked, page.showManual], [data.origin, data.manual, data.shown])
            // The only checked box cannot be unchecked.
            compare(page.originBox.enabled, !(data.origin && !data.manual))
            compare(page.manualBox.enabled, !(data.manual && !data.origin))
        }

        function test_boxes_set_the_mode() {
            editEvent.cdntMode = 0
            editEvent.qmlMsg = { "loadFile": "page.pcb" }
            mouseClick(page.manualBox)
            compare(editEvent.cdntMode, 2)
            mouseClick(page.originBox)
            compare(editEvent.cdntMode, 1)
            mouseClick(page.manualBox)
            compare(editEvent.cdntMode, 1, "the last checked box stays checked")
        }

        function test_a_layer_choice_keeps_that_layer() {
            addOrigin([["R1", "", "R0603", 1, 2, 0, "T"], ["R2", "", "R0603", 3, 4, 0, "B"], ["R3", "", "R0603", 5, 6, 0, "it's"]])
            page.fillLayers()
            compare(page.layers.model, ["T", "B", "it's"])
            page.keepLayer("it's")
            compare(column("OriginalList", "Designator"), ["R3"])
            compare(page.layers.model, ["it's"])
            compare(page.originModel.rowCount(), 1)
        }

        function test_column_exchange() {
            addOrigin([["R1", "10K", "R0603", 1, 2, 0, "T"], ["R2", "1K", "R0402", 3, 4, 90, "B"]])
            verify(page.exchange("Mid X", "Mid Y"))
            compare(column("OriginalList", "Mid X"), ["2", "4"])
            compare(column("OriginalList", "Mid Y"), ["1", "3"])
            verify(page.exchange("Designator", "Designator"))
            compare(column("OriginalList", "Designator"), ["R1", "R2"])
            verify(!page.exchange("Designator] = 1; --", "Comment"), "only the page's columns")
            compare(column("OriginalList", "Designator"), ["R1", "R2"])
        }

        function test_the_exchange_opens_on_the_second_click_of_a_header_data() {
            return [
                { tag: "Mid X", role: "Mid X", opens: true },
                { tag: "Unused3", role: "Unused3", opens: true },
                { tag: "ID", role: "ID", opens: false },
                { tag: "Feeder Type", role: "FeederType", opens: false }
            ]
        }
        function test_the_exchange_opens_on_the_second_click_of_a_header(data) {
            page.headerClicked(data.role)
            verify(!page.exchangePopup.opened)
            page.headerClicked(data.role)
            compare(page.exchangePopup.opened, data.opens)
            if (data.opens)
                compare(page.exchangePopup.source, data.role)
            page.exchangePopup.close()
        }

        function test_automatic_add_on_an_empty_list() {
            page.showManual = true
            page.addManual()
            var row = editfileDB.query("SELECT * FROM [ManualList]")
            compare(row.length, 1)
            compare([row[0].Designator, row[0].Comment, row[0].Footprint, String(row[0]["Mid X"]), String(row[0]["Mid Y"]),
                     String(row[0].Rotation), row[0].Layer, row[0].FeederType], ["1", "11K", "0402", "0", "0", "0", "T", "8mm"])
            sql("UPDATE [ManualList] SET [Footprint] = 'R0603'")
            page.reread()
            page.addManual()
            var second = editfileDB.query("SELECT * FROM [ManualList] ORDER BY rowid")[1]
            verify(/^2-\d{3}$/.test(second.Designator), second.Designator)
            compare(second.Footprint, "R0603")
            compare(page.manualTable.currentRow, 1)
        }

        function test_manual_add_asks_for_the_designator() {
            page.showManual = true
            editEvent.manualAdd = true
            page.addManual()
            verify(page.designatorBox.form !== null)
            page.designatorBox.inputEnded("C'7")
            compare(column("ManualList", "Designator"), ["C'7"])
            page.designatorBox.form.close()
        }

        function test_the_match_popup_lists_only_differing_names() {
            verify(page.matchPopup.start({ "0": ["R0603", "R0603"], "1": ["R_0603_1608Metric", "R0603"] }))
            compare(page.matchPopup.lines.count, 1)
            compare(page.matchPopup.lines.get(0).imported, "R_0603_1608Metric")
            page.matchPopup.close()
            verify(!page.matchPopup.start({ "0": ["R0603", "R0603"] }))
            compare(lastTips(), "无数据匹配!")
            verify(!page.matchPopup.opened)
        }

        function test_match_and_replace_through_python() {
            addOrigin([["R1", "", "R_0603_1608Metric", 1, 2, 0, "T"], ["C1", "", "c0805", 3, 4, 0, "T"]])
            page.fuzzyMatch()
            verify(page.matchPopup.opened)
            compare(page.matchPopup.lines.count, 2)
            page.matchPopup.lines.setProperty(0, "checked", "true")
            page.matchPopup.replace()
            compare(column("OriginalList", "Footprint"), ["R0603", "c0805"])
            compare(column("OriginalList", "FeederType"), ["8mm", ""])
        }

        function test_a_csv_path_with_a_blank_and_chinese_characters() {
            var folder = workDir + "u 盘/"
            var file = folder + "坐标 1.csv"
            verify(runpy.evalScript("import os\nos.makedirs(" + JSON.stringify(folder) + ", exist_ok=True)\n"
                                    + "open(" + JSON.stringify(file) + ", 'w', encoding='utf-8').write("
                                    + JSON.stringify("Ref,Val,Package,PosX,PosY,Rot,Side\nR1,10K,R0603,1.5,2.5,270,top\n") + ")"))
            editEvent.compListExist = 1
            page.importCsv("file://" + encodeURI(file))
            compare(lastTips(), "")
            compare(column("OriginalList", "Designator"), ["R1"])
            compare(column("OriginalList", "Rotation"), ["-90"])
            compare(column("OriginalList", "FeederType"), ["8mm"])
            compare(editEvent.compListExist, 0)
            compare(page.layers.model, ["T"])
            page.importCsv("file://" + encodeURI(folder + "missing.csv"))
            compare(lastTips(), "导入失败!")
            compare(column("OriginalList", "Designator"), ["R1"])
        }

        function test_import_answers_data() {
            return [
                { tag: "all rows read", text: "Ref,PosX,PosY,Rot\nR1,1,2,0\n", tips: "", rows: ["R1"], exist: 0 },
                { tag: "a row skipped", text: "Ref,PosX,PosY,Rot\nR1,1,2,0\nR2,1,2,NaN\n", tips: "导入完成, 跳过 1 行:\n第3行 R2",
                  rows: ["R1"], exist: 0 },
                { tag: "seven skipped, one without a designator",
                  text: "Ref,PosX,PosY,Rot\nC0,abc,1,0\nC1,,1,0\nC2,nan,1,0\n,1,1,0\nC4,1,x,0\nR1,1,2,\nC5,x,1,0\nC6,x,1,0\n",
                  tips: "导入完成, 跳过 7 行:\n第2行 C0, 第3行 C1, 第4行 C2, 第5行, 第6行 C4, 另有 2 行", rows: ["R1"], exist: 0 },
                { tag: "refused: the list and the components stay", text: "Ref,PosX,PosY\nR1,1,2\n", tips: "导入失败!",
                  rows: ["OLD"], exist: 1 }
            ]
        }
        function test_the_dialog_offers_position_text_files() {
            compare(page.csvDialog.nameFilters, ["CSV files (*.csv *.CSV *.pos *.POS)"])
        }
        function test_import_answers(data) {
            addOrigin([["OLD", "", "", 1, 1, 0, "T"]])
            var file = workDir + "answers.csv"
            verify(runpy.evalScript("open(" + JSON.stringify(file) + ", 'w', encoding='utf-8').write(" + JSON.stringify(data.text) + ")"))
            editEvent.compListExist = 1
            page.importCsv("file://" + encodeURI(file))
            compare(lastTips(), data.tips)
            compare(column("OriginalList", "Designator"), data.rows)
            compare(editEvent.compListExist, data.exist)
        }

        function test_searches_are_literal_data() {
            return [
                { tag: "quote", text: "'", rows: ["a'b"] },
                { tag: "percent", text: "%", rows: ["50%"] },
                { tag: "underscore", text: "_", rows: ["x_y"] },
                { tag: "empty", text: "", rows: ["a'b", "50%", "x_y"] }
            ]
        }
        function test_searches_are_literal(data) {
            addOrigin([["a'b", "", "", 1, 1, 0, "T"], ["50%", "", "", 2, 2, 0, "T"], ["x_y", "", "", 3, 3, 0, "T"]])
            findChild(page, "search").text = data.text
            var shown = []
            for (var i = 0; i < page.originModel.rowCount(); ++i)
                shown.push(page.originModel.roleData(i, "Designator"))
            compare(shown, data.rows)
        }

        // "定位" on a hand-made row opens its teach popup and sends the camera there; a row at no
        // number opens nothing and sends the camera nowhere (not to the origin), so "保存" cannot
        // write "NaN" back: the operator is told which row and columns. Its Rotation is read as every
        // stored number is (a blank one is 0 degrees): one that is no number ('0x10', 'abc') is
        // refused by name, not saved back as 16 or 0.
        function test_the_teach_button_moves_by_stored_numbers_data() {
            return [
                { tag: "numbers", row: ["M1", "5", "6.25", "0"], at: [5, 6.25], rotation: 0 },
                { tag: "Mid X 'abc'", row: ["M1", "abc", "6", "0"], told: "M1 的 Mid X 不是有效数字, 无法移动!" },
                { tag: "Mid Y ''", row: ["M1", "5", "", "0"], told: "M1 的 Mid Y 不是有效数字, 无法移动!" },
                { tag: "'nan' and 'inf' in a row without a designator", row: ["", "nan", "inf", "0"],
                  told: "第1行 的 Mid X, Mid Y 不是有效数字, 无法移动!" },
                { tag: "Rotation ' -90.5 '", row: ["M1", "5", "6", " -90.5 "], at: [5, 6], rotation: -90.5 },
                { tag: "Rotation blank", row: ["M1", "5", "6", " "], at: [5, 6], rotation: 0 },
                { tag: "Rotation '0x10'", row: ["M1", "5", "6", "0x10"], told: "M1 的 Rotation 不是有效数字, 无法移动!" },
                { tag: "Rotation 'abc' and Mid X 'nan'", row: ["M1", "nan", "6", "abc"],
                  told: "M1 的 Mid X, Rotation 不是有效数字, 无法移动!" }
            ]
        }
        function test_the_teach_button_moves_by_stored_numbers(data) {
            sql("INSERT INTO [ManualList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) "
                + "VALUES (?, '1K', 'R0402', ?, ?, ?)", data.row)
            page.showManual = true
            page.reread()
            var stored = JSON.stringify(editfileDB.query("SELECT * FROM [ManualList]"))
            locates.clear()
            page.teach(0)
            if (data.told) {
                compare(lastTips(), data.told)
                compare(locates.count, 0)
                verify(!page.manualTeach.visible)
            } else {
                tryCompare(page.manualTeach, "opened", true)
                compare([page.manualTeach.valueX, page.manualTeach.valueY], data.at)
                compare(page.manualTeach.comp._rotation, data.rotation)
                compare(locates.count, 1)
                compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], data.at)
                page.manualTeach.close()
                tryCompare(page.manualTeach, "visible", false)
            }
            compare(JSON.stringify(editfileDB.query("SELECT * FROM [ManualList]")), stored)
        }

        function test_moves_and_removal() {
            addOrigin([["R1", "", "", 1, 1, 0, "T"], ["R2", "", "", 2, 2, 0, "T"], ["R3", "", "", 3, 3, 0, "T"]])
            page.originTable.currentRow = 2
            page.moveTop()
            compare(column("OriginalList", "Designator"), ["R3", "R1", "R2"])
            compare(page.originTable.currentRow, 0)
            page.moveBy(-1)
            compare(column("OriginalList", "Designator"), ["R3", "R1", "R2"], "nothing above the top row")
            page.moveBy(1)
            compare(column("OriginalList", "Designator"), ["R1", "R3", "R2"])
            compare(page.originTable.currentRow, 1)
            page.removeCurrent()
            compare(column("OriginalList", "Designator"), ["R1", "R2"])
        }
    }
}
