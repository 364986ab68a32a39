import QtQuick 2.12
import QtTest 1.2
import "qrc:/edit"
import "slidertouch.js" as Touch

// The materials page on the working copy of "page.pcb": filters, the correction lists, the
// parameter boxes by stack kind, the advanced settings and height tests, the copy to other
// materials, the pick test and its line-sensor views.
Item {
    id: root
    width: 1920
    height: 1080

    property var editMsgs: []
    property var securityMsgs: []
    property var tips: []

    PageNewEditMaterial { id: page; anchors.fill: parent }

    Connections {
        target: editEvent
        function onCppMsgChanged(m) { root.editMsgs.push(m) }
    }
    Connections {
        target: securityEvent
        function onCppMsgChanged(m) { root.securityMsgs.push(m) }
    }
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(m) { if (m.dialog === "tips") root.tips.push(m.content) }
    }

    TestCase {
        id: test
        name: "PageNewEditMaterial"
        when: windowShown

        readonly property var model: editfileDB.model("UnionMateriel")

        // Materials as [name, stack]; each on footprint R0603 unless a third entry names another.
        function loadJob(materials) {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            if (path === "backed-up")
                path = workDir + ".edit/page.pcb"
            verify(editfileDB.load(path))
            verify(editfileDB.execBound("DELETE FROM [Materiel]"))
            materials.forEach(function (m) {
                verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack], [Pitch], [Accuracy], "
                                            + "[PickHeight], [PickSpeed], [PickRetry]) VALUES (?, ?, ?, 4, 'Normal', 0, 100, 3)",
                                            [m[0], m[2] || "R0603", m[1]]))
            })
            tryVerify(function () { return page.model !== null }, 2000)
            page.setFilter("All")
            page.currentRow = 0
            page.evaluate()
        }
        function column(name) {
            var out = []
            for (var r = 0; r < model.rowCount(); ++r)
                out.push(String(model.roleData(r, name)))
            return out
        }
        function rowOf(name) { return column("Name").indexOf(name) }

        function init() {
            root.editMsgs = []
            root.securityMsgs = []
            root.tips = []
            dbEvent.head1Enable = true
            dbEvent.head2Enable = true
        }
        function cleanup() {
            var popups = [page.advanced.pickTest, page.advanced.placeTest, page.advanced, page.copyPopup,
                          page.syncPopup, page.stackChooser, page.addPopup, page.footprintParams, page.menu]
            popups.forEach(function (p) { p.close() })
            tryVerify(function () { return popups.every(function (p) { return !p.visible }) }, 3000)
        }

        function test_filters_data() {
            return [
                { tag: "Tray", filter: "Tray", names: ["T1", "T2", "T3"] },
                { tag: "LeftStack", filter: "LeftStack", names: ["L1"] },
                { tag: "All", filter: "All", names: ["T3", "L1", "T1", "B1", "T2", "N"] }
            ]
        }
        function test_filters(data) {
            loadJob([["T3", "Tray30"], ["L1", "LeftStack02"], ["T1", "Tray02"], ["B1", "Bulk05"], ["T2", "Tray15"], ["N", ""]])
            page.setFilter("Tray")
            page.setFilter(data.filter)
            compare(column("Name"), data.names)
        }

        function test_corrections() {
            loadJob([["A", "LeftStack03"], ["B", "Tray01"], ["C", "RightStack01"], ["D", "LeftStack03"], ["E", ""]])
            page.currentRow = rowOf("B")
            page.menuAction("fix")                      // a tray is not corrected
            compare(root.editMsgs, [])
            page.currentRow = rowOf("C")
            page.menuAction("fix")
            compare(editEvent.fixList, ["RightStack01"])
            page.menuAction("fixAll")
            compare(editEvent.fixList, ["LeftStack03", "RightStack01", "LeftStack03"])
            compare(root.editMsgs, [{ "fixstack": "start" }, { "fixstack": "start" }])
        }

        function test_boxes_and_menu_by_kind_data() {
            var all = ["footprint", "params", "add", "stack", "copy", "fix", "fixAll"]
            var few = ["footprint", "params", "add", "stack", "copy"]
            return [
                { tag: "left", stack: "LeftStack01", pitch: true, needle: true, menu: all },
                { tag: "right", stack: "RightStack09", pitch: true, needle: true, menu: all },
                { tag: "feeder", stack: "VibrationFeeder02", pitch: false, needle: false, menu: few },
                { tag: "tray", stack: "Tray07", pitch: false, needle: false, menu: few },
                { tag: "bulk", stack: "Bulk11", pitch: false, needle: false, menu: few },
                { tag: "none", stack: "", pitch: true, needle: false, menu: all }
            ]
        }
        function test_boxes_and_menu_by_kind(data) {
            loadJob([["A", data.stack]])
            compare(page.currentStack, data.stack)
            compare(findChild(page, "pitchRow").visible, data.pitch)
            compare(findChild(page, "needleBox").visible, data.needle)
            compare(page.menu.entries, data.menu)
        }

        function test_no_row_shows_dashes() {
            loadJob([])
            compare(page.rowValid, false)
            compare(findChild(page, "param_PickSpeed").text, "---")
            compare(findChild(page, "accuracyBox").displayText, "---")
        }

        function test_a_material_without_a_stack_is_not_tested_nor_set() {
            loadJob([["A", ""]])
            page.pickTest(1)
            page.openAdvanced()
            compare(root.editMsgs, [])
            verify(!page.advanced.visible)
        }

        // A job just made from a coordinate file: its materials come with no stack (none of them in
        // the library), each waiting for the operator to choose one.
        function freshJob() {
            runpy.callFunc("file.file_opt", ["remove", "fresh.pcb"])
            compare(runpy.callFunc("file.file_opt", ["new", "fresh.pcb"]), "ok")
            var path = runpy.callFunc("file.edit_backup", ["backup", "fresh.pcb"])
            verify(editfileDB.load(path), path)
            editEvent.currentFile = "fresh.pcb"
            var file = workDir + "fresh.csv"
            verify(runpy.evalScript("open(" + JSON.stringify(file) + ", 'w', encoding='utf-8').write(" + JSON.stringify(
                "Ref,Val,Package,PosX,PosY,Rot,Side\nR1,22K,R0805,10,10,0,top\nC1,4u7,C1206,20,10,90,top\n"
                + "R2,22K,R0805,30,10,0,top\nD1,LED,LED0805,40,10,0,top\n") + ")"))
            compare(runpy.callFunc("database.import_csv", ["fresh.pcb", file]), "ok")
            verify(editfileDB.execBound("INSERT INTO [PCB] ([Name], [Value], [X], [Y], [Index], [Type], [Skip]) "
                                        + "VALUES ('PanelUnit', '1', 0, 0, '0', '0', 'False')"))
            verify(editfileDB.execBound("UPDATE [PCB] SET [X] = ?, [Y] = ? WHERE [Name] = 'Origin'", [50, 60]))
            verify(editfileDB.execBound("UPDATE [PCB] SET [X] = ?, [Y] = ?, [Value] = 0 WHERE [Name] = 'Orthogonality'", [150, 60]))
            compare(runpy.callFunc("database.generate_comps", ["fresh.pcb", "OriginalList",
                                                               ["GenerateMaterialsFromOriginalList.sql"]]), "ok")
            page.setFilter("All")
            page.currentRow = 0
            page.evaluate()
            compare(column("Name"), ["22K", "4u7", "LED"])
            compare(column("Stack"), ["", "", ""])
        }
        function locates() {
            return root.securityMsgs.filter(function (m) { return m.srv === "Locate" })
                .map(function (m) { return [m.head, m.offset.x, m.offset.y] })
        }

        // Choosing a material that has no stack yet, as the page shows, by a click or the menu's right
        // click, after a material that has one or not, moves nothing: there is nothing to teach, and
        // the teaching panel says so.
        function test_a_material_without_a_stack_moves_nothing_data() {
            return [
                { tag: "the first, as the page shows", given: "", by: "show" },
                { tag: "each by a right click", given: "", by: Qt.RightButton },
                { tag: "each by a right click, after one given a stack", given: "LeftStack01", by: Qt.RightButton },
                { tag: "each by a click, after one given a tray", given: "Tray02", by: Qt.LeftButton }
            ]
        }
        function test_a_material_without_a_stack_moves_nothing(data) {
            try {
                freshJob()
                if (data.given !== "") {
                    page.menuAction("stack")
                    tryCompare(page.stackChooser, "opened", true)
                    page.stackChooser.choose(data.given)
                    tryCompare(page.stackChooser, "visible", false)
                    compare(page.teach.stack, data.given)
                    verify(locates().length > 0, "a stack chosen: the camera goes there")
                }
                root.securityMsgs = []
                if (data.by === "show") {
                    page.visible = false
                    page.currentRow = 1
                    var read = page.revision
                    page.visible = true
                    tryVerify(function () { return page.revision > read }, 3000, "the list read as the page shows")
                    compare(page.currentRow, 1)
                } else {
                    for (var r = 1; r < 3; ++r) {
                        mouseClick(findChild(page.list, "row_" + r), 20, 20, data.by)
                        compare(page.currentRow, r)
                        page.menu.close()
                    }
                }
                compare(page.teach.stack, "")
                compare(locates(), [])
                var note = findChild(page.teach, "noStack")
                verify(note.visible, "the panel says that no stack is chosen")
                compare(note.text, "未选择料栈, 请在物料的菜单中选择\"修改料栈\"")
                compare([page.teach.stackX, page.teach.stackY], [0, 0])
            } finally {
                loadJob([])
                editEvent.currentFile = "page.pcb"
            }
        }

        function test_the_pick_test_returns_to_the_taught_position() {
            loadJob([["A", "LeftStack02"]])
            root.editMsgs = []
            page.pickTest(2)
            compare(root.editMsgs.length, 1)
            var m = root.editMsgs[0]
            compare([m.pickingTest, m.chl, m.name, m.footprint, m.stack], ["start", 2, "A", "R0603", "LeftStack02"])
            compare([m.historyPos.x, m.historyPos.y], [page.teach.stackX, page.teach.stackY])
        }

        function test_parameters_are_written_only_when_changed() {
            loadJob([["A", "LeftStack01"]])
            var field = findChild(page, "param_PickSpeed")
            compare(field.text, "100")
            var writes = 0
            var count = function () { ++writes }
            model.dataChanged.connect(count)
            page.write("PickSpeed", "100.0")
            compare(writes, 0)
            page.write("PickSpeed", "120")
            model.dataChanged.disconnect(count)
            verify(writes > 0)
            compare(String(model.roleData(0, "PickSpeed")), "120")
            compare(field.text, "120")
        }

        function test_the_line_sensor_views_follow_the_replies() {
            editEvent.qmlMsg = { "ccd2": "start", "opt": "update",
                                 "data": { "state": "CompOK", "sizeH": 160, "sizeV": 80, "centerDeviationX": 12,
                                           "centerDeviationY": -7, "rotation": 3 } }
            compare([page.ccd2.state, page.ccd2.compLength, page.ccd2.compWidth, page.ccd2.compX, page.ccd2.compY,
                     page.ccd2.compRotation], ["CompOK", 160, 80, 12, -7, 3])
            compare(page.ccd1.state, "NoComp")
            editEvent.qmlMsg = { "ccd2": "start", "opt": "clear" }
            compare([page.ccd2.state, page.ccd2.compLength, page.ccd2.compX], ["NoComp", 0, 0])
        }

        function test_advanced_settings_write_only_changed_fields() {
            loadJob([["A", "LeftStack01"]])
            page.openAdvanced()
            tryCompare(page.advanced, "opened", true)
            // Changed behind the popup's back: an untouched field must not write its old text over it.
            verify(editfileDB.execBound("UPDATE [Materiel] SET [PickRetry] = 7"))
            var field = findChild(page.advanced.contentItem, "field_PickHeight")
            compare(field.text, "0")
            field.text = "-1.5"
            field.textEdited()
            findChild(page.advanced.contentItem, "field_Comment").textEdited()   // touched, unchanged
            page.advanced.save()
            tryCompare(page.advanced, "visible", false)
            model.select()
            compare(String(model.roleData(0, "PickHeight")), "-1.5")
            compare(String(model.roleData(0, "PickRetry")), "7")
        }

        function test_height_tests_data() {
            return [
                { tag: "pick, moved", placing: false, move: -5.0, shown: "7.30",
                  locate: { "srv": "Locate", "head": "Head1", "stack": "LeftStack04" } },
                { tag: "place, moved", placing: true, move: -5.0, shown: "-6.40",
                  locate: { "srv": "Locate", "head": "Head1", "name": "DefaultPcbOrigin" } },
                { tag: "pick, not moved", placing: false, move: 0, shown: "12.30",
                  locate: { "srv": "Locate", "head": "Head1", "stack": "LeftStack04" } }
            ]
        }
        function test_height_tests(data) {
            loadJob([["A", "LeftStack04"]])
            dbEvent.pickHeightBase = -12.30
            dbEvent.placeHeightBase = 0.2
            editEvent.pcbThickness = 1.2
            page.openAdvanced()
            tryCompare(page.advanced, "opened", true)
            root.securityMsgs = []
            var heightTest = data.placing ? page.advanced.placeTest : page.advanced.pickTest
            findChild(page.advanced.contentItem, data.placing ? "test_place" : "test_pick").clicked()
            tryCompare(heightTest, "opened", true)
            compare(root.securityMsgs, [data.locate])
            // The slider lowers the nozzle: a press on its track sends nothing.
            root.editMsgs = []
            Touch.touchTrack(test, heightTest.slider)
            compare(heightTest.slider.value, 0)
            compare(root.editMsgs, [])
            if (data.move !== 0) {
                heightTest.slider.value = data.move
                compare(root.editMsgs[root.editMsgs.length - 1], { "head": "setHeight", "chl": 1, "height": data.move })
            }
            compare(findChild(heightTest.contentItem, "shown").text, data.shown)
            // A drag of its handle moves it, each change sent.
            var before = heightTest.slider.value
            Touch.dragHandle(test, heightTest.slider, -30)
            fuzzyCompare(heightTest.slider.value - before, Touch.draggedBy(heightTest.slider, -30), 0.2)
            compare(root.editMsgs[root.editMsgs.length - 1], { "head": "setHeight", "chl": 1, "height": heightTest.slider.value })
            heightTest.close()
            tryCompare(heightTest, "visible", false)
            compare(root.securityMsgs[root.securityMsgs.length - 1], { "srv": "InitHead" })
            compare(heightTest.slider.value, 0)
        }

        function test_the_head_choice_follows_the_enabled_heads() {
            dbEvent.head1Enable = false
            compare(page.advanced.pickTest.heads, ["Head2"])
            dbEvent.head2Enable = false
            compare(page.advanced.pickTest.heads, [])
        }

        function test_copy_to_ticked_rows_only() {
            loadJob([["A", "LeftStack01"], ["B", "LeftStack02"], ["C", "LeftStack03"]])
            var columns = page.copyPopup.columns
            var values = ["0.1", "0.2", "-1.1", "0.3", "77", "High", "0.4", "0.5", "60", "70", "1.5", "4"]
            columns.forEach(function (c, i) { verify(model.setRoleData(0, c, values[i])) })
            page.copyPopup.startRow(model, 0)
            tryCompare(page.copyPopup, "opened", true)
            page.copyPopup.tick(2, true)
            page.copyPopup.copy()
            tryCompare(page.copyPopup, "visible", false)
            compare(columns, ["PickOffsetX", "PickOffsetY", "PickHeight", "PlaceHeightOffset", "MovingSpeed", "Accuracy",
                              "PickVacuumTime", "PlaceVacuumTime", "PickSpeed", "PlaceSpeed", "HoldingHeight", "PickRetry"])
            compare(columns.map(function (c) { return String(model.roleData(2, c)) }), values)
            compare(String(model.roleData(1, "Accuracy")), "Normal")
            compare(String(model.roleData(1, "PickRetry")), "3")
        }

        function test_adding_a_material_moves_to_it() {
            loadJob([["A", "LeftStack01"], ["B", "LeftStack02"]])
            page.menuAction("add")
            tryCompare(page.addPopup, "opened", true)
            page.addPopup.nameField.text = "NEW"
            page.addPopup.save()
            tryCompare(page.addPopup, "visible", false)
            compare(column("Name"), ["A", "NEW", "B"])
            compare(page.currentRow, 1)
        }

        function test_footprint_parameters_need_a_library_footprint() {
            loadJob([["A", "LeftStack01", "NoSuch"]])
            page.menuAction("params")
            compare(root.tips, ["没有该封装!"])
            verify(!page.footprintParams.visible)
        }

        function test_help_videos_are_under_the_work_directory() {
            compare(page.helpVideos.map(function (v) { return v.file }),
                    [workDir + "video/物料设置界面介绍.mp4", workDir + "video/设置物料参数.mp4"])
        }

        function test_showing_the_page_opens_the_video_rereads_and_locks() {
            loadJob([["A", "LeftStack01"]])
            var msgs = []
            var take = function (m) { msgs.push(m) }
            imgEvent.cppMsgChanged.connect(take)
            page.visible = false
            compare(msgs, [{ "srv": "CloseVideo", "cam": "Ucam" }])
            page.teach.locked = false
            verify(editfileDB.execBound("UPDATE [Materiel] SET [Stack] = 'Tray04'"))
            page.visible = true
            compare(msgs.length, 1)                         // not before 150 ms
            tryCompare(page, "currentStack", "Tray04", 2000)
            imgEvent.cppMsgChanged.disconnect(take)
            compare(msgs[1], { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" })
            compare(page.teach.locked, true)
            compare(page.teach.stack, "Tray04")
            // A change of material locks the panel again.
            page.teach.locked = false
            page.currentRow = -1
            compare(page.teach.locked, true)
            compare(page.currentStack, "")
        }

        function test_a_click_on_a_material_from_none_takes_its_stack() {
            loadJob([["A", "LeftStack01"], ["B", "Tray09"]])
            page.currentRow = -1
            compare(page.currentStack, "")
            var row = findChild(page.list, "row_1")
            verify(row)
            mouseClick(row)
            compare(page.currentRow, 1)
            compare(page.currentStack, "Tray09")
            compare(page.teach.stack, "Tray09")
        }

        function test_a_chosen_stack_moves_the_panel_and_filters_again() {
            loadJob([["A", "LeftStack01"], ["B", "Tray09"]])
            page.currentRow = 1
            page.menuAction("stack")
            tryCompare(page.stackChooser, "opened", true)
            page.stackChooser.choose("RightStack02")
            tryCompare(page.stackChooser, "visible", false)
            compare(page.teach.stack, "RightStack02")
            compare(page.currentStack, "RightStack02")
            // Under a kind filter the list is read again: the material leaves a list it no longer fits.
            page.setFilter("LeftStack")
            page.currentRow = 0
            page.menuAction("stack")
            tryCompare(page.stackChooser, "opened", true)
            page.stackChooser.choose("Bulk02")
            tryCompare(page.stackChooser, "visible", false)
            compare(column("Name"), [])
        }

        function test_library_synchronisation_data() {
            return [{ tag: "edited job", file: "page.pcb", tips: [] },
                    { tag: "job not being edited", file: "other.pcb", tips: ["同步失败!"] },
                    { tag: "from the library", file: "page.pcb", pull: true, pickHeight: "2.5", tips: [] },
                    { tag: "from a library value out of range", file: "page.pcb", pull: true, pickHeight: "-35",
                      tips: ["物料库数值超出范围, 未同步: 10K/R0603 (PickHeight -35)"] }]
        }
        function test_library_synchronisation(data) {
            loadJob([[data.pull ? "10K" : "A", "LeftStack01"]])
            editEvent.currentFile = data.file
            verify(libraryDB.execBound("UPDATE [MaterielLib] SET [PickHeight] = ? WHERE [Name] = '10K' AND [Footprint] = 'R0603'",
                                       [Number(data.pickHeight || 0)]))
            root.tips = []
            page.syncPopup.open()
            tryCompare(page.syncPopup, "opened", true)
            if (data.pull)
                page.syncPopup.pull()
            else
                page.syncPopup.push()
            tryCompare(page.syncPopup, "visible", false)
            compare(root.tips, data.tips)
            if (data.pull)
                compare(column("PickHeight"), [data.tips.length ? "0" : data.pickHeight])
            editEvent.currentFile = "page.pcb"
        }

        // A stack the library gives a material is checked as a stack chosen on the page: another
        // material on it (another name, or the same name on another footprint) is named with it in
        // one tips, after any values the library could not give. The library holds 10K/R0603 on
        // LeftStack01 and 1K/R0402 on LeftStack03.
        function test_stacks_copied_from_the_library_data() {
            return [
                { tag: "beside another name", job: [["10K", "LeftStack07"], ["X1", "LeftStack01"]],
                  tips: ["料栈LeftStack01上有多个物料: 10K/R0603, X1/R0603，请确认是同一种芯片！"] },
                { tag: "beside the same name on another footprint", job: [["10K", "LeftStack07"], ["10K", "LeftStack01", "R0402"]],
                  tips: ["料栈LeftStack01上有多个物料: 10K/R0402, 10K/R0603，请确认是同一种芯片！"] },
                { tag: "a stack already shared, not copied", job: [["10K", "LeftStack01"], ["X1", "LeftStack01"]], tips: [] },
                { tag: "a free stack", job: [["10K", "LeftStack07"], ["X1", "LeftStack02"]], tips: [] },
                { tag: "with values out of range", pickHeight: -35,
                  job: [["10K", "LeftStack07"], ["1K", "LeftStack09", "R0402"], ["X1", "LeftStack03"]],
                  tips: ["物料库数值超出范围, 未同步: 10K/R0603 (PickHeight -35)\n"
                         + "料栈LeftStack03上有多个物料: 1K/R0402, X1/R0603，请确认是同一种芯片！"] }
            ]
        }
        function test_stacks_copied_from_the_library(data) {
            loadJob(data.job)
            editEvent.currentFile = "page.pcb"
            verify(libraryDB.execBound("UPDATE [MaterielLib] SET [PickHeight] = ? WHERE [Name] = '10K' AND [Footprint] = 'R0603'",
                                       [data.pickHeight || 0]))
            root.tips = []
            page.syncPopup.open()
            tryCompare(page.syncPopup, "opened", true)
            page.syncPopup.pull()
            tryCompare(page.syncPopup, "visible", false)
            compare(root.tips, data.tips)
            verify(libraryDB.execBound("UPDATE [MaterielLib] SET [PickHeight] = 0 WHERE [Name] = '10K' AND [Footprint] = 'R0603'", []))
        }
    }
}
