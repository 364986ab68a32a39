import QtQuick 2.4
import QtTest 1.2

// The shared pieces every page relies on: bound writes that report failure, literal searches,
// the directories and the file-dialog path.
Item {
    id: root
    width: 800
    height: 400

    MaterielForm { id: form }

    TestCase {
        name: "PageInfra"
        when: windowShown

        function rows(sql, values) { return editfileDB.query(sql, values || []) }
        function names() {
            var out = []
            for (var i = 0; i < form.model.rowCount(); ++i)
                out.push(form.model.roleData(i, "Name"))
            return out
        }
        function click(objectName) {
            var button = findChild(form, objectName)
            verify(button, objectName)
            mouseClick(button)
        }

        function initTestCase() {
            verify(editfileDB.load(workDir + "page.pcb"))
        }

        function init() {
            verify(editfileDB.execBound("DELETE FROM [Materiel]"))
            form.searchText = ""
            form.model.setFilter("")
        }

        function test_a_value_with_a_quote_and_a_semicolon_is_saved_as_it_stands() {
            var tricky = "10K 1%'; DROP TABLE [Materiel]; --"
            form.name = tricky
            click("save")
            compare(form.status, "保存成功")
            compare(form.error, "")
            var stored = rows("SELECT [Name], [Stack] FROM [Materiel] WHERE [Name] = ?", [tricky])
            compare(stored.length, 1)
            compare(stored[0].Name, tricky)
            compare(stored[0].Stack, "LeftStack01")
        }

        function test_a_failed_save_is_reported_and_keeps_nothing() {
            form.name = "10K"
            click("save")
            click("save")  // the same name and footprint again: the job file refuses it
            compare(form.status, "保存失败")
            verify(form.error.indexOf("UNIQUE") >= 0, form.error)
            compare(rows("SELECT count(*) AS n FROM [Materiel]")[0].n, 1)
        }

        function test_a_statement_list_is_kept_whole_or_not_at_all() {
            verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint]) VALUES (?, ?)", ["C1", "C0402"]))
            var list = [["INSERT INTO [Materiel] ([Name], [Footprint]) VALUES (?, ?)", ["C2", "C0402"]],
                        {sql: "INSERT INTO [Materiel] ([Name], [Footprint]) VALUES (?, ?)", values: ["C1", "C0402"]}]
            verify(!editfileDB.execBoundList(list))
            verify(editfileDB.lastError() !== "")
            compare(rows("SELECT [Name] FROM [Materiel] ORDER BY rowid").map(function (r) { return r.Name }), ["C1"])
            list[1].values = ["C3", "C0402"]
            verify(editfileDB.execBoundList(list))
            compare(editfileDB.lastError(), "")
            compare(rows("SELECT [Name] FROM [Materiel] ORDER BY rowid").map(function (r) { return r.Name }),
                    ["C1", "C2", "C3"])
        }

        function test_search_is_literal_data() {
            return [
                { tag: "percent", text: "50%", found: ["50% off"] },
                { tag: "underscore", text: "a_b", found: ["a_b"] },
                { tag: "quote", text: "it's", found: ["it's"] },
                { tag: "semicolon", text: "x;y", found: ["x;y"] },
                { tag: "empty", text: "", found: ["50% off", "500 off", "a_b", "axb", "it's", "its", "x;y"] }
            ]
        }
        function test_search_is_literal(data) {
            ["50% off", "500 off", "a_b", "axb", "it's", "its", "x;y"].forEach(function (n) {
                verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint]) VALUES (?, 'R')", n))
            })
            form.model.select()
            form.searchText = "-"  // the field's change runs the search
            form.searchText = data.text
            compare(names(), data.found)
        }

        function test_directories_end_in_a_slash() {
            verify(workDir.length > 1 && workDir.charAt(workDir.length - 1) === "/", workDir)
            verify(appDir.charAt(appDir.length - 1) === "/", appDir)
            verify(workDir !== appDir)
            compare(rows("PRAGMA database_list").filter(function (r) { return r.name === "main" })[0].file,
                    workDir + "page.pcb")
        }

        // The real engine runs the modules of the private install directory, on the same directories.
        function test_python_sees_the_program_directories() {
            compare(runpy.callFunc("base.app_dir"), appDir)
            compare(runpy.callFunc("base.work_dir"), workDir)
            compare(runpy.callFunc("base.number", [0.123456789]), "0.123457")
            verify(runpy.isFailure(runpy.callFunc("file.file_opt", ["explode", "page.pcb"])))
        }

        // A number that the program stores and the same number written by Python read alike.
        function test_python_writes_numbers_as_the_program_stores_them_data() {
            return [0.123456789, 312.3456, 1234567.0, -0.0, 999999.7, 0.00001234, -1234567.89, 100]
                .map(function (v) { return { tag: String(v), value: v } })
        }
        function test_python_writes_numbers_as_the_program_stores_them(data) {
            dbEvent.pickHeightBase = data.value
            var stored = settingDB.query("SELECT [Value] FROM [SystemOptions] WHERE [Name] = 'PickHeightBase'")
            compare(stored.length, 1)
            compare(runpy.callFunc("base.number", [data.value]), String(stored[0].Value))
        }

        function test_dialog_url_becomes_a_local_path_data() {
            return [
                { tag: "blank and Chinese", url: Qt.resolvedUrl("file:///media/pi/u盘/贴片 文件.pcb"),
                  path: "/media/pi/u盘/贴片 文件.pcb" },
                { tag: "encoded", url: "file:///tmp/a%20b/%E6%9D%BF%231.csv", path: "/tmp/a b/板#1.csv" },
                { tag: "plain path", url: "/tmp/plain.csv", path: "/tmp/plain.csv" },
                { tag: "not a file", url: "http://127.0.0.1/x.csv", path: "" }
            ]
        }
        function test_dialog_url_becomes_a_local_path(data) {
            compare(paths.localPath(data.url), data.path)
        }

        function test_a_url_from_the_work_directory_opens() {
            var url = Qt.resolvedUrl("file://" + workDir + "page.pcb")
            var path = paths.localPath(url)
            compare(path, workDir + "page.pcb")
            verify(editfileDB.load(path))
        }
    }
}
