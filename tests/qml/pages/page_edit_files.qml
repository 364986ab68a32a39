import QtQuick 2.4
import QtTest 1.2
import Qt.labs.platform 1.1 as Platform
import "qrc:/edit"

// The job-file list with the real "file" module on the private work directory ("page.pcb" in it).
Item {
    id: root
    width: 1600
    height: 900

    // The writes that open a job, in their order.
    property var writes: []

    PageEditFiles { id: files; anchors.fill: parent }

    Connections {
        target: editEvent
        function onCurrentFileChanged(v) { root.writes.push("editFile " + v) }
    }
    Connections {
        target: pageEvent
        function onFilePageChanged(v) { root.writes.push("filePage " + v) }
    }

    TestCase {
        name: "PageEditFiles"
        when: windowShown
        property alias writes: root.writes

        function names() {
            var out = []
            for (var i = 0; i < files.model.count; ++i)
                out.push(files.model.get(i).fileName)
            return out
        }
        function lastTips() {
            var msg = dialogEvent.qmlMsg
            return msg.dialog === "tips" ? msg.content : ""
        }
        function url(path) { return "file://" + encodeURI(path) }
        function job(name) { return runpy.callFunc("file.file_opt", ["import", workDir + "page.pcb", name]) }

        function init() {
            pageEvent.currentPage = "file"
            pageEvent.filePage = "files"
            dialogEvent.qmlMsg = {}
            files.searchText = ""
            files.fileSort = "name"
            ;["a.pcb", "b.PCB", "c.Pcb", "board.top.pcb", "新 板.pcb", "copy of.pcb"].forEach(function (n) {
                runpy.callFunc("file.file_opt", ["remove", n])
            })
            ;["page_copy.pcb", "a_copy.pcb", "导出 1.pcb", "placed.pcb"].forEach(function (n) {
                runpy.callFunc("file.file_opt", ["remove", n])
            })
            files.fileUpdate()
            writes = []
        }

        function test_the_list_is_loaded_after_the_page_is_shown() {
            files.visible = false
            files.model.clear()
            files.visible = true
            tryCompare(files.model, "count", 1, 1000)
            compare(names(), ["page.pcb"])
            verify(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(files.model.get(0).modifyTime))
        }

        function test_a_name_with_a_refused_character_creates_nothing_data() {
            return ["a.b", "a?b", "a:b", "a*b", "a$b", "a/b", "..\\x", "a\u0001b", "a\u007fb"]
                .map(function (t) { return { tag: JSON.stringify(t), text: t } })
        }
        function test_a_name_with_a_refused_character_creates_nothing(data) {
            files.createFile(data.text)
            compare(lastTips(), "命名不能包含'. ? : *'等符合")
            compare(names(), ["page.pcb"])
            compare(writes, [])
        }

        function test_a_name_with_a_blank_at_either_end_is_refused_data() {
            return [" 板", "板 ", "\u3000板", "板\u3000", "\t板", "板\u00a0"]
                .map(function (t) { return { tag: JSON.stringify(t), text: t } })
        }
        function test_a_name_with_a_blank_at_either_end_is_refused(data) {
            files.createFile(data.text)
            compare(lastTips(), "命名首尾不能有空白字符")
            files.renameFile("page.pcb", data.text)
            compare(lastTips(), "命名首尾不能有空白字符")
            compare(names(), ["page.pcb"])
            compare(writes, [])
        }

        function test_a_new_file_is_opened_at_the_coordinate_import() {
            editEvent.currentPage = "pcb"
            workEvent.currentFile = "page.pcb"
            files.createFile("新 板")
            compare(lastTips(), "")
            compare(writes, ["editFile 新 板.pcb", "filePage edit"])
            compare(editEvent.currentPage, "coordinateList")
            compare(workEvent.currentFile, " ")
            compare(names(), ["page.pcb", "新 板.pcb"])
        }

        function test_the_new_file_box_offers_NewFile() {
            mouseClick(findChild(files, "newButton"))
            var box = findChild(files, "newName")
            tryVerify(function () { return box.form !== null })
            compare(box.form.text, "NewFile")
            box.form.close()
            compare(writes, [])
        }

        function test_a_taken_name_fails() {
            files.createFile("page")
            compare(lastTips(), "创建失败!")
            compare(writes, [])
        }

        function test_row_buttons_data() {
            return [
                { tag: ".pcb", name: "a.pcb", buttons: true },
                { tag: ".PCB", name: "b.PCB", buttons: true },
                { tag: ".Pcb", name: "c.Pcb", buttons: false }
            ]
        }
        function test_row_buttons(data) {
            compare(job(data.name), "ok")
            files.fileUpdate()
            var row = names().indexOf(data.name)
            verify(row >= 0, names())
            var list = findChild(files, "list")
            list.positionViewAtIndex(row, ListView.Beginning)
            var item = findChild(list, "row_" + data.name)
            verify(item)
            verify(!item.editButton.visible)
            mouseClick(item, 20, item.height / 2)
            compare(files.currentRow, row)
            compare(item.editButton.visible, data.buttons)
            compare(item.workButton.visible, data.buttons)
            if (data.buttons) {
                mouseClick(item.workButton)
                compare(workEvent.currentFile, data.name)
                compare(pageEvent.filePage, "work")
                pageEvent.filePage = "files"
                writes = []
                mouseClick(item.editButton)
                compare(writes, ["editFile " + data.name, "filePage edit"])
            }
            // the menu offers both in every case
            files.openMenu(row)
            tryCompare(files.rowMenu, "opened", true)
            compare(files.rowMenu.name, data.name)
            compare(files.rowMenu.count, 7)
            files.rowMenu.close()
        }

        // The file dialogs open in the removable media's folder, each with its title and filter; the
        // export is of the row's file.
        function test_file_dialogs_data() {
            return [
                { tag: "import from the head bar", open: function () { mouseClick(findChild(files, "importButton")) },
                  dialog: "importDialog", title: "从U盘导入", filters: ["Import Files (*.pcb)"],
                  mode: Platform.FileDialog.OpenFile, file: "" },
                { tag: "export from the menu", open: function () { files.openMenu(0); clickMenu("menuExport") },
                  dialog: "exportDialog", title: "导出到U盘", filters: ["Export Files (*.pcb)"],
                  mode: Platform.FileDialog.SaveFile, file: "page.pcb" }
            ]
        }
        function test_file_dialogs(data) {
            files.fileUpdate()
            var dialog = findChild(files, data.dialog)
            verify(dialog, data.dialog)
            // the folder as set: a dialog that opens on a folder missing here (as /media/pi is on a
            // test machine) moves to one that exists, and so does the file it offers
            compare(String(dialog.folder), "file:///media/pi")
            data.open()
            tryCompare(dialog, "visible", true)
            dialog.reject()
            tryCompare(dialog, "visible", false)
            compare(dialog.title, data.title)
            compare(dialog.nameFilters, data.filters)
            compare(dialog.fileMode, data.mode)
            if (data.file !== "")
                compare(dialog.name, data.file)
            compare(lastTips(), "")
        }

        function clickMenu(name) {
            tryCompare(files.rowMenu, "opened", true)
            var item = findChild(files.rowMenu.contentItem, name)
            verify(item, name)
            mouseClick(item)
            tryCompare(files.rowMenu, "visible", false)
        }

        // Each entry of a row's menu acts on that row, a row that is not the selected one.
        function test_menu_entries_data() {
            return [
                { tag: "编辑", item: "menuEdit", check: function () {
                    compare(writes, ["editFile a.pcb", "filePage edit"]) } },
                { tag: "生产", item: "menuWork", check: function () {
                    compare(workEvent.currentFile, "a.pcb")
                    compare(pageEvent.filePage, "work") } },
                { tag: "复制", item: "menuCopy", check: function () {
                    compare(names(), ["a.pcb", "a_copy.pcb", "page.pcb"]) } },
                { tag: "删除", item: "menuRemove", check: function () {
                    tryCompare(files.removeQuestion, "visible", true)
                    compare(files.removeQuestion.name, "a.pcb")
                    mouseClick(findChild(files.removeQuestion.contentItem, "button2"))
                    tryCompare(files.removeQuestion, "visible", false)
                    compare(names(), ["a.pcb", "page.pcb"]) } },
                { tag: "重命名", item: "menuRename", check: function () {
                    var box = findChild(files, "renameBox")
                    tryVerify(function () { return box.form !== null })
                    compare(box.name, "a.pcb")
                    compare(box.form.text, "a")
                    box.form.close() } },
                { tag: "导出到U盘", item: "menuExport", check: function () {
                    var dialog = findChild(files, "exportDialog")
                    tryCompare(dialog, "visible", true)
                    compare(dialog.name, "a.pcb")
                    dialog.reject()
                    tryCompare(dialog, "visible", false) } },
                { tag: "从U盘导入", item: "menuImport", check: function () {
                    var dialog = findChild(files, "importDialog")
                    tryCompare(dialog, "visible", true)
                    dialog.reject()
                    tryCompare(dialog, "visible", false) } }
            ]
        }
        function test_menu_entries(data) {
            compare(job("a.pcb"), "ok")
            files.fileUpdate()
            compare(names(), ["a.pcb", "page.pcb"])
            files.currentRow = 1
            writes = []
            files.openMenu(0)
            compare(files.rowMenu.name, "a.pcb")
            clickMenu(data.item)
            data.check()
            compare(lastTips(), "")
        }

        function test_each_failing_operation_shows_its_tips_data() {
            return [
                { tag: "copy", run: function () { files.copyFile("missing.pcb") }, tips: "复制失败!" },
                { tag: "remove", run: function () { files.removeFile("missing.pcb") }, tips: "删除失败!" },
                { tag: "rename to a taken name", run: function () { files.renameFile("page.pcb", "page") },
                  tips: "重命名失败!" },
                { tag: "rename out of the folder", run: function () { files.renameFile("page.pcb", "../x") },
                  tips: "命名不能包含'. ? : *'等符合" },
                { tag: "import of no job file", run: function () { files.importFile(url(appDir + "binary.proc")) },
                  tips: "文件错误!" },
                { tag: "import of a taken name", run: function () { files.importFile(url(workDir + "page.pcb")) },
                  tips: "文件错误!" },
                { tag: "export over a file", run: function () { files.exportFile("page.pcb", url(workDir + "page.pcb")) },
                  tips: "导出失败!" }
            ]
        }
        function test_each_failing_operation_shows_its_tips(data) {
            data.run()
            compare(lastTips(), data.tips)
            compare(names(), ["page.pcb"])
        }

        function test_operations_that_work() {
            files.copyFile("page.pcb")
            compare(lastTips(), "")
            compare(names(), ["page.pcb", "page_copy.pcb"])
            files.renameFile("page_copy.pcb", "board.top")
            compare(names(), ["board.top.pcb", "page.pcb"])
            // a blank and Chinese characters reach the module decoded
            files.exportFile("board.top.pcb", url(workDir + "导出 1.pcb"))
            compare(lastTips(), "导出成功!")
            compare(names(), ["board.top.pcb", "page.pcb"])  // not reloaded after an export
            files.fileUpdate()
            compare(names(), ["board.top.pcb", "page.pcb", "导出 1.pcb"])
            files.removeFile("board.top.pcb")
            compare(names(), ["page.pcb", "导出 1.pcb"])
            files.importFile(url(workDir + "导出 1.pcb"))
            compare(lastTips(), "文件错误!")  // the name is taken
        }

        // A job the run would refuse is not taken in: the operator reads which components have no number
        // for where they go, the first five and how many more. Rows the run leaves out are not read.
        function test_an_import_names_the_components_placed_at_no_number_data() {
            var seven = [0, 1, 2, 3, 4, 5, 6].map(function (n) { return "('C" + n + "', 'abc', 1, 0, 'False')" }).join(", ")
            return [
                { tag: "eight", rows: "('R1', 1, '', 'nan', 'False'), " + seven,
                  tips: "文件错误! 以下元件的贴装坐标或角度不是有效数字:\nR1 (Y, Rotation), C0 (X), C1 (X), C2 (X), C3 (X), 另有 3 个",
                  names: ["page.pcb"] },
                { tag: "a skipped row and a blank rotation", rows: "('R1', 'abc', 1, 0, 'True'), ('R2', 1, 2, '', 'False')",
                  tips: "导入成功!", names: ["page.pcb", "placed.pcb"] }
            ]
        }
        function test_an_import_names_the_components_placed_at_no_number(data) {
            var folder = workDir + "u 盘/"
            verify(runpy.evalScript("import os, shutil, sqlite3\nos.makedirs(" + JSON.stringify(folder) + ", exist_ok=True)\n"
                                    + "shutil.copy(" + JSON.stringify(workDir + "page.pcb") + ", " + JSON.stringify(folder + "placed.pcb") + ")\n"
                                    + "db = sqlite3.connect(" + JSON.stringify(folder + "placed.pcb") + ")\n"
                                    + "db.execute('DELETE FROM Component')\n"
                                    + "db.execute(" + JSON.stringify("INSERT INTO Component (Designator, X, Y, Rotation, Skip) VALUES "
                                                                     + data.rows) + ")\n"
                                    + "db.commit()\ndb.close()"))
            files.importFile(url(folder + "placed.pcb"))
            compare(lastTips(), data.tips)
            compare(names(), data.names)
        }

        function test_rename_offers_the_name_without_its_last_extension() {
            compare(job("board.top.pcb"), "ok")
            var box = findChild(files, "renameBox")
            box.start("board.top.pcb")
            tryVerify(function () { return box.form !== null })
            compare(box.form.text, "board.top")
            box.form.close()
        }

        function test_remove_asks_first() {
            compare(job("a.pcb"), "ok")
            files.fileUpdate()
            files.removeQuestion.ask("a.pcb")
            tryCompare(files.removeQuestion, "visible", true)
            compare(files.removeQuestion.message.text, "删除该文件?")
            mouseClick(findChild(files.removeQuestion.contentItem, "button2"))  // 否
            tryCompare(files.removeQuestion, "visible", false)
            compare(names(), ["a.pcb", "page.pcb"])
            files.removeQuestion.ask("a.pcb")
            tryCompare(files.removeQuestion, "visible", true)
            mouseClick(findChild(files.removeQuestion.contentItem, "button1"))  // 是
            tryCompare(files.removeQuestion, "visible", false)
            compare(names(), ["page.pcb"])
        }

        function test_search_and_sort_reload_the_list() {
            compare(job("b.PCB"), "ok")
            compare(job("a.pcb"), "ok")
            files.fileUpdate()
            compare(names(), ["a.pcb", "b.PCB", "page.pcb"])
            files.searchText = "B."
            compare(names(), ["b.PCB"])
            files.searchText = ""
            var header = findChild(files, "headerModify")
            mouseDoubleClickSequence(header)
            compare(files.fileSort, "time")
            compare(names()[0], "a.pcb")  // the newest
            mouseDoubleClickSequence(findChild(files, "headerName"))
            compare(files.fileSort, "name")
            compare(names(), ["a.pcb", "b.PCB", "page.pcb"])
        }

        function test_the_help_video_is_the_work_directory_one() {
            compare(files.helpVideo, workDir + "video/新建文件与坐标导入.mp4")
            compare(runpy.callFunc("videoinfo.start_file", [files.helpVideo]), "not shown")  // no such file here
        }
    }
}
