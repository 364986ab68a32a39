import QtQuick 2.12
import QtTest 1.2
import "qrc:/edit"
import "qrc:/librarys"

// The library page with the program's library database and "file" module: the frame's messages,
// tabs, import and export; the library's rules as the pages meet them; the searches with quotes
// and wildcards; the material choosers; and the job material's footprint chooser.
Item {
    id: root
    width: 1920
    height: 1080

    property var tips: []
    property var libraryMsgs: []

    PageLibrarysForm { id: form; anchors.fill: parent; visible: false }
    PopupMaterialFootprint { id: jobFootprint }

    Connections {
        target: dialogEvent
        function onQmlMsgChanged(m) { if (m.dialog === "tips") root.tips.push(m.content) }
    }
    Connections {
        target: libraryEvent
        function onCppMsgChanged(m) { root.libraryMsgs.push(m.machine) }
    }

    TestCase {
        name: "PageLibrarysForm"
        when: windowShown

        readonly property var materiel: libraryDB.model("MaterielLib")
        readonly property var footprints: libraryDB.model("FootprintLib")
        readonly property var nozzles: libraryDB.model("NozzleLib")

        function init() {
            root.tips = []
            form.visible = true
            form.materiel.searchText = ""
            form.footprint.searchText = ""
            form.nozzle.searchText = ""
        }
        // A failed test leaves no popup open to swallow the next one's clicks.
        function cleanup() {
            var popups = [jobFootprint, jobFootprint.addFootprint, form.materiel.addPopup, form.materiel.footprintChooser,
                          form.materiel.stackChooser, form.materiel.pitchChooser, form.materiel.accuracyChooser,
                          form.materiel.removeQuestion, form.footprint.removeQuestion, form.footprint.rowMenu,
                          form.footprint.nozzleChooser, form.footprint.scanChooser, form.footprint.cameraChooser,
                          form.nozzle.removeQuestion]
            popups.forEach(function (p) { p.close() })
            ;[form.footprint.nameBox, form.nozzle.nameBox].forEach(function (b) { if (b.form) b.form.close() })
            tryVerify(function () { return popups.every(function (p) { return !p.visible }) }, 3000)
        }
        function named(parent, name) {
            tryVerify(function () { return findChild(parent, name) !== null }, 3000, name)
            return findChild(parent, name)
        }
        function clickNamed(parent, name) {
            waitForRendering(named(parent, name))
            mouseClick(named(parent, name))
        }
        function rowOf(model, column, value) {
            for (var r = 0; r < model.rowCount(); ++r)
                if (String(model.roleData(r, column)) === value)
                    return r
            return -1
        }
        function column(model, name) {
            var out = []
            for (var r = 0; r < model.rowCount(); ++r)
                out.push(String(model.roleData(r, name)))
            return out
        }
        function url(path) { return "file://" + encodeURI(path) }

        // ---- the frame ----

        function test_a_frame_opens_its_library_after_50_ms_and_closes_it_when_hidden() {
            form.visible = false
            root.libraryMsgs = []
            form.visible = true
            compare(root.libraryMsgs, [])
            tryCompare(root.libraryMsgs, "length", 1, 1000)
            compare(root.libraryMsgs, ["open"])
            form.visible = false
            compare(root.libraryMsgs, ["open", "close"])
        }

        function test_tabs_show_their_page_data() {
            return [
                { tag: "materials", tab: "tabMateriel", page: "materielInit", shown: "PageMaterielLib" },
                { tag: "footprints", tab: "tabFootprint", page: "footprintInit", shown: "PageFootprintLib" },
                { tag: "nozzles", tab: "tabNozzle", page: "nozzleInit", shown: "PageNozzleLib" }
            ]
        }
        function test_tabs_show_their_page(data) {
            clickNamed(form, data.tab)
            compare(libraryEvent.currentPage, data.page)
            compare([form.materiel, form.footprint, form.nozzle].filter(function (p) { return p.visible })
                    .map(function (p) { return p.objectName }), [data.shown])
            compare(["tabMateriel", "tabFootprint", "tabNozzle"].filter(function (t) { return findChild(form, t).highlighted }),
                    [data.tab])
        }

        function test_export_and_import_reach_python_with_decoded_paths() {
            compare(runpy.callFunc("file.file_opt", ["lib-export", workDir + "seed.db"]), "ok")
            form.exportLibrary(url(workDir + "no such folder/库 1.db"))
            form.exportLibrary(url(workDir + "库 (导出 1).db"))
            compare(root.tips, ["导出失败!", "导出成功!"])
            verify(libraryDB.execBound("INSERT INTO [NozzleLib] ([Name]) VALUES ('CN999')"))
            form.importLibrary(url(workDir + "库 (导出 1).db"))
            form.importLibrary(url(workDir + "page.pcb"))
            compare(root.tips.slice(2), ["更新成功!请重启!", "更新失败!"])
            // The exported rows are back, and the page's models show them at once.
            compare(rowOf(nozzles, "Name", "CN999"), -1)
            compare(runpy.callFunc("file.file_opt", ["lib-import", workDir + "seed.db"]), "ok")
        }

        // ---- searches ----

        function test_searches_take_the_text_literally_data() {
            return [
                { tag: "materials, quote", page: "materiel", text: "'", rows: [] },
                { tag: "materials, percent", page: "materiel", text: "%", rows: ["5%"] },
                { tag: "materials, underscore", page: "materiel", text: "_", rows: [] },
                { tag: "materials, by footprint", page: "materiel", text: "sot", rows: ["BC847"] },
                { tag: "footprints, quote", page: "footprint", text: "'", rows: ["Q'FN"] },
                { tag: "footprints, percent", page: "footprint", text: "%", rows: [] },
                { tag: "nozzles, quote", page: "nozzle", text: "'", rows: [] },
                { tag: "nozzles, percent", page: "nozzle", text: "%", rows: ["CN%"] }
            ]
        }
        function test_searches_take_the_text_literally(data) {
            verify(libraryDB.execBoundList([
                ["INSERT OR IGNORE INTO [FootprintLib] ([Name]) VALUES (?)", ["Q'FN"]],
                ["INSERT OR IGNORE INTO [MaterielLib] ([Name], [Footprint]) VALUES (?, ?)", ["5%", "R0603"]],
                ["INSERT OR IGNORE INTO [NozzleLib] ([Name]) VALUES (?)", ["CN%"]]]))
            var page = form[data.page]
            page.model.select()
            page.searchText = data.text
            compare(column(page.model, "Name"), data.rows)
            page.searchText = ""
            verify(page.model.rowCount() > data.rows.length)
        }

        function test_delete_asks_first_and_needs_a_selected_row_data() {
            return [
                { tag: "material", page: "materiel", tab: "materielInit", name: "NE555", question: "删除当前物料?" },
                { tag: "footprint", page: "footprint", tab: "footprintInit", name: "LED5050-unused", question: "删除当前封装?" },
                { tag: "nozzle", page: "nozzle", tab: "nozzleInit", name: "CN220", question: "删除当前吸嘴?" }
            ]
        }
        function test_delete_asks_first_and_needs_a_selected_row(data) {
            verify(libraryDB.execBound("INSERT OR IGNORE INTO [FootprintLib] ([Name]) VALUES ('LED5050-unused')"))
            libraryEvent.currentPage = data.tab
            var page = form[data.page]
            page.model.select()
            page.currentRow = -1
            clickNamed(page, "removeButton")
            compare(page.removeQuestion.visible, false)
            page.currentRow = rowOf(page.model, "Name", data.name)
            clickNamed(page, "removeButton")
            tryCompare(page.removeQuestion, "opened", true)
            compare(page.removeQuestion.message.text, data.question)
            verify(Qt.colorEqual(page.removeQuestion.message.color, "red"))
            clickNamed(page.removeQuestion.contentItem, "button2")
            tryCompare(page.removeQuestion, "visible", false)
            verify(rowOf(page.model, "Name", data.name) >= 0)
            clickNamed(page, "removeButton")
            tryCompare(page.removeQuestion, "opened", true)
            clickNamed(page.removeQuestion.contentItem, "button1")
            tryCompare(page.removeQuestion, "visible", false)
            compare(rowOf(page.model, "Name", data.name), -1)
            compare(root.tips, [])
        }

        // ---- footprints ----

        function test_a_footprint_in_use_is_not_deleted() {
            libraryEvent.currentPage = "footprintInit"
            var page = form.footprint
            page.currentRow = rowOf(footprints, "Name", "R0603")
            clickNamed(page, "removeButton")
            tryCompare(page.removeQuestion, "opened", true)
            clickNamed(page.removeQuestion.contentItem, "button1")
            compare(root.tips, ["已有物料使用该封装,无法删除!"])
            verify(rowOf(footprints, "Name", "R0603") >= 0)
            verify(libraryDB.execBound("INSERT INTO [FootprintLib] ([Name]) VALUES ('UNUSED')"))
            footprints.select()
            page.currentRow = rowOf(footprints, "Name", "UNUSED")
            clickNamed(page, "removeButton")
            tryCompare(page.removeQuestion, "opened", true)
            clickNamed(page.removeQuestion.contentItem, "button1")
            compare(root.tips, ["已有物料使用该封装,无法删除!"])
            compare(rowOf(footprints, "Name", "UNUSED"), -1)
        }

        function test_a_renamed_footprint_carries_its_materials() {
            libraryEvent.currentPage = "footprintInit"
            var page = form.footprint
            tryVerify(function () { return page.table.model === footprints })
            var row = rowOf(footprints, "Name", "SOT23")
            var line = null
            tryVerify(function () { line = page.table.itemAtIndex(row); return line !== null })
            var field = named(line, "Name").item
            field.text = "SOT-23"
            field.editingFinished()
            compare(String(footprints.roleData(row, "Name")), "SOT-23")
            compare(String(materiel.roleData(rowOf(materiel, "Name", "BC847"), "Footprint")), "SOT-23")
            compare(rowOf(materiel, "Footprint", "SOT23"), -1)
        }

        function test_adding_a_footprint_copies_its_shape_but_not_its_feeding() {
            libraryEvent.currentPage = "footprintInit"
            var page = form.footprint
            page.currentRow = -1
            clickNamed(page, "addButton")
            compare(page.nameBox.form, null)
            var from = rowOf(footprints, "Name", "SOIC8")
            page.currentRow = from
            clickNamed(page, "addButton")
            verify(page.nameBox.form !== null)
            compare(page.nameBox.form.text, "0603")
            page.nameBox.form.close()
            page.add("SOIC8-W")
            compare(page.currentRow, from + 1)
            compare(String(footprints.roleData(from + 1, "Name")), "SOIC8-W")
            page.copiedColumns.forEach(function (c) {
                compare(String(footprints.roleData(from + 1, c)), String(footprints.roleData(from, c)), c)
            })
            ;["PeelSpeed", "PeelForce", "NeedleFix", "NeedleBack"].forEach(function (c) {
                compare(String(footprints.roleData(from + 1, c)), "", c)
            })
            page.add("SOIC8-W")
            compare(root.tips, ["添加失败!"])
        }

        function test_the_footprint_menu_opens_the_string_popups() {
            libraryEvent.currentPage = "footprintInit"
            var page = form.footprint
            var row = rowOf(footprints, "Name", "C0805")
            page.openMenu(row)
            tryCompare(page.rowMenu, "opened", true)
            clickNamed(page.rowMenu.contentItem, "修改3D扫描参数")
            tryCompare(page.scanChooser, "opened", true)
            compare(page.scanChooser.heightBox.currentText, "Middle")
            page.scanChooser.heightBox.currentIndex = -1
            clickNamed(page.scanChooser.contentItem, "saveButton")
            tryCompare(page.scanChooser, "visible", false)
            compare(String(footprints.roleData(row, "3DSensor")), "")
            page.nozzleChooser.startRow(footprints, row)
            tryCompare(page.nozzleChooser, "opened", true)
            var entries = page.nozzleChooser.entries
            for (var i = 0; i < entries.count; ++i)
                if (entries.get(i).name === "CN030")
                    entries.setProperty(i, "ticked", true)
            clickNamed(page.nozzleChooser.contentItem, "saveButton")
            tryCompare(page.nozzleChooser, "visible", false)
            compare(String(footprints.roleData(row, "NozzleTypes")), "CN030;CN065;CN100;")
        }

        // ---- nozzles ----

        function test_adding_a_nozzle() {
            libraryEvent.currentPage = "nozzleInit"
            var page = form.nozzle
            page.currentRow = -1
            clickNamed(page, "addButton")
            compare(page.nameBox.form.text, "CN040")
            page.nameBox.form.close()
            page.add("CN500")
            compare(String(nozzles.roleData(0, "Name")), "CN500")
            compare(page.currentRow, 0)
            page.add("CN040")
            compare(root.tips, ["添加失败!"])
        }

        // ---- materials ----

        function test_adding_a_material_after_the_selected_row() {
            libraryEvent.currentPage = "materielInit"
            var page = form.materiel
            page.currentRow = 1
            clickNamed(page, "addButton")
            var add = page.addPopup
            tryCompare(add, "opened", true)
            compare(add.nameField.text, "11K")
            add.search.text = "c08"
            compare(add.shownFootprints, ["C0805"])
            add.nameField.text = "LM358"
            clickNamed(add.contentItem, "saveButton")
            tryCompare(add, "visible", false)
            compare(String(materiel.roleData(2, "Name")), "LM358")
            compare(String(materiel.roleData(2, "Footprint")), "C0805")
            compare(page.currentRow, 2)
            // The same name and footprint again is refused.
            page.addPopup.startAfter(materiel, 0)
            tryCompare(add, "opened", true)
            add.nameField.text = "LM358"
            add.search.text = "C0805"
            clickNamed(add.contentItem, "saveButton")
            tryCompare(add, "visible", false)
            compare(root.tips, ["添加失败!"])
        }

        function test_material_choosers_write_the_row_data() {
            return [
                { tag: "pitch", chooser: "pitchChooser", click: "value_8", column: "Pitch", want: "8" },
                { tag: "accuracy", chooser: "accuracyChooser", click: "value_Low", column: "Accuracy", want: "Low" },
                { tag: "stack", chooser: "stackChooser", click: "Bulk95", column: "Stack", want: "Bulk95" },
                { tag: "footprint", chooser: "footprintChooser", click: "name_R0402", column: "Footprint", want: "R0402" }
            ]
        }
        function test_material_choosers_write_the_row(data) {
            libraryEvent.currentPage = "materielInit"
            var page = form.materiel
            var row = rowOf(materiel, "Name", "WS2812B")
            var chooser = page[data.chooser]
            chooser.startRow(materiel, row)
            tryCompare(chooser, "opened", true)
            clickNamed(chooser.contentItem, data.click)
            tryCompare(chooser, "visible", false)
            compare(String(materiel.roleData(row, data.column)), data.want)
            compare(root.tips, [])
        }

        function test_the_stack_chooser_marks_the_current_stack() {
            var page = form.materiel
            var row = rowOf(materiel, "Name", "STM32F103")
            verify(materiel.setRoleData(row, "Stack", "Tray45"))
            page.stackChooser.startRow(materiel, row)
            tryCompare(page.stackChooser, "opened", true)
            var button = page.stackChooser.grid.buttonOf("Tray45")
            compare(button.row, 1)
            verify(Qt.colorEqual(button.color, page.stackChooser.grid.markColor))
            verify(Qt.colorEqual(page.stackChooser.grid.buttonOf("Tray15").color, page.stackChooser.grid.plainColor))
            page.stackChooser.close()
            tryCompare(page.stackChooser, "visible", false)
        }

        function test_a_footprint_that_repeats_a_material_is_refused_in_the_library() {
            var page = form.materiel
            verify(libraryDB.execBound("INSERT INTO [MaterielLib] ([Name], [Footprint]) VALUES ('1K', 'R0603')"))
            materiel.select()
            var row = rowOf(materiel, "Name", "1K")   // the R0402 one comes first
            compare(String(materiel.roleData(row, "Footprint")), "R0402")
            page.footprintChooser.startRow(materiel, row)
            tryCompare(page.footprintChooser, "opened", true)
            clickNamed(page.footprintChooser.contentItem, "name_R0603")
            tryCompare(page.footprintChooser, "visible", false)
            compare(root.tips, ["物料重复,修改失败!"])
            compare(String(materiel.roleData(row, "Footprint")), "R0402")
        }

        // ---- the job material's footprint ----

        function loadJob() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            if (path === "backed-up")   // by an earlier test of this file
                path = workDir + ".edit/page.pcb"
            verify(String(path).indexOf("/.edit/page.pcb") > 0, path)
            verify(editfileDB.load(path))
            verify(editfileDB.execBound("DELETE FROM [Materiel]"))
            verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack]) VALUES "
                                        + "('10K', 'R0603', 'LeftStack01'), ('10K', 'R0402', 'LeftStack02')"))
            editfileDB.model("UnionMateriel").select()
        }

        function test_the_job_footprint_chooser_writes_and_reports() {
            loadJob()
            var filters = 0
            var model = editfileDB.model("UnionMateriel")
            jobFootprint.filterNeeded.connect(function () { ++filters })
            jobFootprint.startRow(0)
            tryCompare(jobFootprint, "opened", true)
            compare(jobFootprint.title, "R0603")
            clickNamed(jobFootprint.contentItem, "name_R0402")     // the other 10K already has it
            tryCompare(jobFootprint, "visible", false)
            compare(root.tips, ["物料重复,修改失败!"])
            compare(String(model.roleData(0, "Footprint")), "R0603")
            jobFootprint.startRow(0)
            tryCompare(jobFootprint, "opened", true)
            clickNamed(jobFootprint.contentItem, "name_C0805")
            tryCompare(jobFootprint, "visible", false)
            compare(String(model.roleData(0, "Footprint")), "C0805")
            compare(filters, 2)
            // The current footprint again closes without a write.
            jobFootprint.startRow(0)
            tryCompare(jobFootprint, "opened", true)
            clickNamed(jobFootprint.contentItem, "name_C0805")
            tryCompare(jobFootprint, "visible", false)
            compare(filters, 2)
        }

        function test_the_add_popup_checks_every_loaded_name_whatever_the_search() {
            loadJob()
            jobFootprint.startRow(1)
            tryCompare(jobFootprint, "opened", true)
            jobFootprint.search.text = "soic"
            jobFootprint.refill("soic")
            verify(jobFootprint.names.length > 0)
            verify(jobFootprint.names.every(function (n) { return n.toLowerCase().indexOf("soic") >= 0 }))
            clickNamed(jobFootprint.contentItem, "addButton")
            var add = jobFootprint.addFootprint
            tryCompare(add, "opened", true)
            compare(add.fields.name, "R0402")
            compare(findChild(add.contentItem, "saveButton").enabled, false)
            compare(findChild(add.contentItem, "takenText").visible, true)
            add.fields.nameField.text = "R0402-new"
            compare(findChild(add.contentItem, "saveButton").enabled, true)
            clickNamed(add.contentItem, "saveButton")
            tryCompare(add, "visible", false)
            compare(root.tips, ["添加成功!"])
            compare(jobFootprint.search.text, "")
            verify(jobFootprint.names.indexOf("R0402-new") >= 0)
            jobFootprint.close()
            tryCompare(jobFootprint, "visible", false)
        }
    }
}
