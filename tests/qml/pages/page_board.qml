import QtQuick 2.12
import QtTest 1.2
import "qrc:/edit"

// The PCB and panel page and its popups on the working copy of "page.pcb", with the real Python
// board functions and Debian's sqlite3 running the material scripts.
Item {
    id: root
    width: 1800
    height: 1000

    PageNewEditPcb { id: pcb; anchors.fill: parent }
    PageCoordinateList { id: coords; visible: false }
    EditCoordinateCorrection { id: correction }
    EditManualTeach { id: manual; manualList: editfileDB.model("ManualList") }

    property var writes: []
    Connections {
        target: editEvent
        function onPcbLeftBottomXChanged() { root.writes.push("pcbLeftBottomX") }
        function onPcbLeftBottomYChanged() { root.writes.push("pcbLeftBottomY") }
        function onPcbAngleChanged() { root.writes.push("pcbAngle") }
    }
    property var shownTips: []
    Connections {
        target: dialogEvent
        function onQmlMsgChanged() { if (dialogEvent.qmlMsg.dialog === "tips") root.shownTips.push(dialogEvent.qmlMsg.content) }
    }
    SignalSpy { id: locates; target: securityEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: editRequests; target: editEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: videoRequests; target: imgEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: syncs; target: editEvent; signalName: "dbSyncChanged" }

    TestCase {
        name: "PageNewEditPcb"
        when: windowShown

        function lastTips() {
            var msg = dialogEvent.qmlMsg
            return msg.dialog === "tips" ? msg.content : ""
        }
        function sql(text, values) { verify(editfileDB.execBound(text, values || []), text + ": " + editfileDB.lastError()) }
        function one(text) { return editfileDB.query(text)[0] }

        function initTestCase() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            verify(editfileDB.load(path), path)
            editEvent.currentFile = "page.pcb"
            editEvent.dbSync = true
        }
        function init() {
            ;["DROP TRIGGER IF EXISTS refuse", "DELETE FROM [Component]", "DELETE FROM [Materiel]", "DELETE FROM [OriginalList]", "DELETE FROM [ManualList]",
              "DELETE FROM [PCB] WHERE [Name] IN ('PanelUnit', 'PcbFiducial', 'PanelFiducial', 'Taught', 'Generated')"].forEach(function (s) { sql(s) })
            sql("UPDATE [PCB] SET [X] = '1', [Y] = '1' WHERE [Name] = 'PanelDomain'")
            sql("INSERT INTO [PCB] ([Name], [Value], [X], [Y], [Index], [Type], [Skip]) VALUES ('PanelUnit', '1', '0', '0', '0', '0', 'False')")
            editEvent.panelDomain = "Single"
            editEvent.fiducialType = "Pcb"
            editEvent.modifyPcbColRow = false
            editEvent.compListExist = 0
            editEvent.cdntMode = 0
            editEvent.pcbAngle = 0
            pcb.fiducialList.setFilter("")
            pcb.refresh()
            correction.close()
            dialogEvent.qmlMsg = {}
            root.writes = []
            root.shownTips = []
            locates.clear()
            editRequests.clear()
            videoRequests.clear()
        }

        function test_board_type_and_mark_type_data() {
            return [{ tag: "整板 turns panel marks to board marks", from: "Multiple", marks: "Panel", choose: "single", expected: "Pcb" },
                    { tag: "拼板 keeps the mark type", from: "Single", marks: "NoMark", choose: "multiple", expected: "NoMark" },
                    { tag: "整板 keeps board marks", from: "Multiple", marks: "Pcb", choose: "single", expected: "Pcb" }]
        }
        function test_board_type_and_mark_type(data) {
            editEvent.panelDomain = data.from
            editEvent.fiducialType = data.marks
            if (data.choose === "single")
                pcb.chooseSingle()
            else
                pcb.chooseMultiple()
            compare(editEvent.fiducialType, data.expected)
            compare(editEvent.modifyPcbColRow, true)
            compare(String(one("SELECT [Value] FROM [PCB] WHERE [Name] = 'FiducialType'").Value), data.expected)
        }

        // A job opened by the edit machine shows its board and mark types: the load fills the mirror
        // without change signals and announces dbSync, also when a job was open before.
        function test_an_opened_job_shows_its_types_data() {
            return [{ tag: "board marks", domain: "Single", marks: "Pcb", shown: ["singleRadio", "pcbMarks"] },
                    { tag: "no marks", domain: "Single", marks: "NoMark", shown: ["singleRadio", "noMarks"] },
                    { tag: "panel marks", domain: "Multiple", marks: "Panel", shown: ["multipleRadio", "panelMarks"] }]
        }
        function test_an_opened_job_shows_its_types(data) {
            var name = "types-" + data.marks + ".pcb"
            var file = workDir + name
            runpy.callScript("__import__('shutil').copyfile(" + JSON.stringify(workDir + "page.pcb") + ", " + JSON.stringify(file) + ")")
            runpy.callScript("(lambda c: [c.executemany(\"UPDATE [PCB] SET [Value] = ? WHERE [Name] = ?\", [("
                             + JSON.stringify(data.domain) + ", 'PanelDomain'), (" + JSON.stringify(data.marks)
                             + ", 'FiducialType')]), c.commit(), c.close()][-1])(__import__('sqlite3').connect(" + JSON.stringify(file) + "))")
            // the page shows the other types before the job opens
            editEvent.panelDomain = data.domain === "Single" ? "Multiple" : "Single"
            editEvent.fiducialType = data.marks === "Pcb" ? "NoMark" : "Pcb"
            syncs.clear()
            editEvent.cppMsg = { machine: "open" }
            wait(100)   // the machine starts on the next pass of the event loop
            editEvent.currentFile = name
            pageEvent.currentPage = "file"
            pageEvent.filePage = "edit"
            tryVerify(function () { return syncs.count > 0 }, 10000, "the job loads")
            compare([editEvent.panelDomain, editEvent.fiducialType], [data.domain, data.marks])
            var checked = ["singleRadio", "multipleRadio", "pcbMarks", "panelMarks", "noMarks"].filter(function (n) {
                return findChild(pcb, n).checked })
            compare(checked, data.shown)
            compare(findChild(pcb, "addFiducial").visible, data.marks !== "NoMark")
            pageEvent.filePage = "files"
            editEvent.cppMsg = { machine: "close" }
            wait(100)
            // back on the working copy of "page.pcb" for the other tests
            verify(editfileDB.load(runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])))
            editEvent.currentFile = "page.pcb"
        }

        function test_generation_data() {
            return [{ tag: "imported list", mode: 0, failure: "", tips: "生成完成!", exist: 1, comps: 2 },
                    { tag: "a failing script", mode: 0, failure: "INSERT ON Materiel", tips: "生成失败!", exist: 0, comps: 0 },
                    { tag: "a failing DELETE", mode: 1, failure: "DELETE ON Component", tips: "生成失败!", exist: 0, comps: 1 },
                    { tag: "both lists", mode: 2, failure: "", tips: "生成完成!", exist: 1, comps: 3 },
                    { tag: "the generation fails after the script: materials kept", mode: 0, failure: "",
                      spoil: "UPDATE [OriginalList] SET [Mid X] = 'abc'", tips: "生成失败!", exist: 0, comps: 1 },
                    { tag: "the hand-made list fails after the imported one", mode: 2, failure: "",
                      spoil: "DELETE FROM [ManualList]", tips: "生成失败!", exist: 0, comps: 1 }]
        }
        function test_generation(data) {
            sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) VALUES "
                + "('R1', '10k', 'R0402', 0, 0, 0), ('C1', '1u', 'C0603', 5, 0, 90)")
            sql("INSERT INTO [ManualList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) VALUES ('U1', 'mcu', 'QFN', 3, 4, 0)")
            if (data.failure !== "") {
                if (data.mode === 1)
                    sql("INSERT INTO [Component] ([Designator]) VALUES ('kept')")
                sql("CREATE TRIGGER refuse BEFORE " + data.failure + " BEGIN SELECT RAISE(ABORT, 'refused'); END")
            }
            if (data.spoil) {
                sql("INSERT INTO [Component] ([Designator]) VALUES ('kept')")
                sql("INSERT INTO [Materiel] ([Name], [Footprint], [Stack]) VALUES ('kept', 'F', 'LeftStack05')")
                sql(data.spoil)
            }
            editEvent.cdntMode = data.mode
            pcb.startGeneration()
            compare(dialogEvent.qmlMsg.content, "生成中...")
            tryVerify(function () { return lastTips() !== "" || dialogEvent.qmlMsg.opt === "close" }, 5000)
            verify(pcb.generateTimer.interval >= 500)
            tryCompare(editEvent, "compListExist", data.exist, 3000)
            wait(50)
            compare(one("SELECT COUNT(*) AS n FROM [Component]").n, data.comps)
            compare(editEvent.compListExist, data.exist)
            if (data.spoil)
                compare(editfileDB.query("SELECT [Name], [Stack] FROM [Materiel]"), [{ Name: "kept", Stack: "LeftStack05" }])
        }

        // Each row of a 2 x 2 panel table shows and stores its own panel's X, Y and angle.
        function test_panel_table_rows_are_their_own_panels() {
            editEvent.panelDomain = "Multiple"
            sql("DELETE FROM [PCB] WHERE [Name] = 'PanelUnit'")
            for (var n = 1; n <= 4; ++n)
                sql("INSERT INTO [PCB] ([Name], [Value], [X], [Y], [Index], [Type], [Skip]) VALUES ('PanelUnit', ?, ?, ?, '0', ?, 'False')",
                    [String(n), String(10 * n + 1), String(10 * n + 2), String(10 * n + 3)])
            pcb.refresh()
            var roles = ["X", "Y", "Rotation"]
            function field(row, role) {
                var entry = findChild(pcb, "panelRow" + row)
                verify(entry, "row " + row)
                return findChild(entry, "panel" + role)
            }
            for (var row = 0; row < 4; ++row) {
                for (var c = 0; c < 3; ++c)
                    compare(field(row, roles[c]).text, String(10 * (row + 1) + c + 1), roles[c] + " of row " + row)
            }
            for (row = 0; row < 4; ++row) {
                for (c = 0; c < 3; ++c) {
                    var f = field(row, roles[c])
                    f.forceActiveFocus()
                    f.selectAll()
                    keyClick(Qt.Key_Minus)
                    keyClick(Qt.Key_5)
                    keyClick(String(row))
                    keyClick(String(c))
                    keyClick(Qt.Key_Return)
                }
            }
            var stored = editfileDB.query("SELECT [X], [Y], [Type] FROM [PCB] WHERE [Name] = 'PanelUnit' ORDER BY CAST([Value] AS INTEGER)")
            compare(stored.length, 4)
            for (row = 0; row < 4; ++row) {
                compare([String(stored[row].X), String(stored[row].Y), String(stored[row].Type)],
                        ["-5" + row + "0", "-5" + row + "1", "-5" + row + "2"], "panel " + (row + 1))
                compare(field(row, "X").text, "-5" + row + "0")
            }
        }

        // A new job of one board: import a position file, keep "整板", generate.
        function test_a_new_single_board_job_generates_its_components() {
            verify(runpy.callFunc("file.file_opt", ["new", "single.pcb"]) === "ok")
            try {
                var path = runpy.callFunc("file.edit_backup", ["backup", "single.pcb"])
                verify(editfileDB.load(path), path)
                editEvent.currentFile = "single.pcb"
                editEvent.panelDomain = "Single"
                editEvent.fiducialType = "Pcb"
                editEvent.modifyPcbColRow = false
                compare(editfileDB.query("SELECT COUNT(*) AS n FROM [PCB] WHERE [Name] = 'PanelUnit'")[0].n, 0)
                var file = workDir + "single.csv"
                verify(runpy.evalScript("open(" + JSON.stringify(file) + ", 'w', encoding='utf-8').write("
                                        + JSON.stringify("Ref,Val,Package,PosX,PosY,Rot,Side\nR1,10K,R0402,1.5,2.5,0,top\nC1,1u,C0603,4.5,2.5,90,top\n") + ")"))
                coords.importCsv("file://" + encodeURI(file))
                compare(lastTips(), "")
                pcb.refresh()
                var single = findChild(pcb, "singleRadio")
                mouseClick(single)
                verify(single.checked)
                var generate = findChild(pcb, "generateButton")
                verify(generate.visible)
                mouseClick(generate)
                tryVerify(function () { return dialogEvent.qmlMsg.opt === "close" }, 5000)
                compare(root.shownTips, ["生成完成!"])
                compare(editEvent.compListExist, 1)
                compare(editfileDB.query("SELECT [Designator] AS d FROM [Component] ORDER BY rowid").map(function (r) { return r.d }), ["R1", "C1"])
                compare(pcb.panelList.rowCount(), 1)
            } finally {
                verify(editfileDB.load(runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])))
                editEvent.currentFile = "page.pcb"
            }
        }

        // Generate, set a stack, move the panel: the page warns; "删除坐标" asks, and only "是" deletes;
        // regenerating keeps the stack and clears the warning.
        function test_a_moved_panel_warns_and_regeneration_keeps_the_materials() {
            sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) VALUES ('R1', '10k', 'R0402', 0, 0, 0)")
            verify(pcb.generate())
            sql("UPDATE [Materiel] SET [Stack] = 'LeftStack05', [Pitch] = 8, [PickHeight] = 1.5")
            verify(!findChild(pcb, "boardChangedText").visible)
            pcb.panelList.setRoleData(0, "X", "25")
            verify(findChild(pcb, "boardChangedText").visible)
            mouseClick(findChild(pcb, "deleteComponents"))
            verify(pcb.deleteComponentsQuestion.opened)
            pcb.deleteComponentsQuestion.click2ed()
            pcb.deleteComponentsQuestion.close()
            compare(one("SELECT COUNT(*) AS n FROM [Component]").n, 1)
            pcb.deleteComponentsQuestion.click1ed()
            compare(one("SELECT COUNT(*) AS n FROM [Component]").n, 0)
            compare(editEvent.compListExist, 0)
            verify(pcb.generate())
            verify(!findChild(pcb, "boardChangedText").visible)
            var m = one("SELECT [Stack], [Pitch], [PickHeight] FROM [Materiel]")
            compare([m.Stack, m.Pitch, m.PickHeight], ["LeftStack05", 8, 1.5])
            compare(one("SELECT [X] FROM [Component]").X, 25)
        }

        // The red warning of a board changed since the generation names the buttons on screen, as
        // they are labelled, in the order they are pressed: the components listed, "删除坐标", its
        // question's "是", then "生成坐标"; none listed, "生成坐标" alone.
        function test_the_warning_names_the_buttons_on_screen_data() {
            return [{ tag: "components listed", exist: 1, order: ["删除坐标", "是", "生成坐标"] },
                    { tag: "components to generate", exist: 0, order: ["生成坐标"] }]
        }
        function test_the_warning_names_the_buttons_on_screen(data) {
            sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) VALUES ('R1', '10k', 'R0402', 0, 0, 0)")
            verify(pcb.generate())
            editEvent.compListExist = data.exist
            pcb.panelList.setRoleData(0, "X", "25")
            var warning = findChild(pcb, "boardChangedText")
            verify(warning.visible)
            var onScreen = [findChild(pcb, "deleteComponents"), findChild(pcb, "generateButton")].filter(function (b) { return b.visible })
            compare(onScreen.length, 1)
            var at = data.order.map(function (label) { return warning.text.indexOf("“" + label + "”") })
            compare(at.filter(function (a) { return a < 0 }), [], warning.text)
            compare(at.slice().sort(function (a, b) { return a - b }), at, warning.text)
            compare(data.order[0], onScreen[0].text)
            compare(data.order.indexOf(pcb.deleteComponentsQuestion.button1.text) >= 0, data.exist === 1)
        }

        // Panel 2 skipped when the components were generated, then taken back in on the panel table:
        // its components keep the skip the generation gave them, so Run would place none of its parts.
        // The page names it in red before Run, with the buttons on screen in the order they are
        // pressed and the skip box; its components taken back in too, the warning goes.
        function test_a_panel_taken_back_in_without_components_is_named() {
            sql("UPDATE [PCB] SET [X] = '2', [Y] = '1' WHERE [Name] = 'PanelDomain'")
            editEvent.panelDomain = "Multiple"
            sql("INSERT INTO [PCB] ([Name], [Value], [X], [Y], [Index], [Type], [Skip]) VALUES ('PanelUnit', '2', '40', '0', '0', '0', 'True')")
            sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) VALUES ('R1', '10k', 'R0402', 0, 0, 0)")
            pcb.panelList.select()
            verify(pcb.generate())
            compare(editfileDB.query("SELECT DISTINCT [Skip] AS s FROM [Component] WHERE [Panel] = '2'").map(function (r) { return r.s }), ["True"])
            var warning = findChild(pcb, "emptyPanelsText")
            verify(!warning.visible)
            pcb.panelList.setRoleData(1, "Skip", "False")
            verify(warning.visible)
            verify(!findChild(pcb, "boardChangedText").visible)
            verify(warning.text.indexOf("拼板 2") >= 0 && warning.text.indexOf("拼板 1") < 0, warning.text)
            var at = ["删除坐标", "是", "生成坐标", "跳过"].map(function (label) { return warning.text.indexOf("“" + label + "”") })
            compare(at.filter(function (a) { return a < 0 }), [], warning.text)
            compare(at.slice().sort(function (a, b) { return a - b }), at, warning.text)
            sql("UPDATE [Component] SET [Skip] = 'False' WHERE [Panel] = '2'")
            pcb.checkBoard()
            verify(!warning.visible)
        }

        // The corner or panel positions were taught while the bottom-side row C9 was the list's first;
        // the layer selector then keeps the top side: generating is refused naming both rows, nothing
        // is generated. Taught again for R1, the job generates with R1 on the new position.
        function test_a_first_row_changed_after_teaching_is_refused_data() {
            return [{ tag: "left-bottom panel taught with the camera", how: "camera", target: "Set Left Bottom Panel X/Y Offset" },
                    { tag: "left-bottom panel typed", how: "typed", target: "panelLeftBottom" },
                    { tag: "panel 1 taught with the camera", how: "camera", target: "Set Panel Origin" },
                    { tag: "panel 1 typed", how: "typed", target: "panel" }]
        }
        function test_a_first_row_changed_after_teaching_is_refused(data) {
            editEvent.panelLeftBottomX = 0
            editEvent.panelLeftBottomY = 0
            sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation], [Layer]) VALUES "
                + "('C9', '1u', 'C0603', 80, 95, 0, 'B'), ('R1', '10k', 'R0402', 100, 100, 0, 'T'), ('C1', '1u', 'C0603', 110, 100, 90, 'T')")
            function teach(x) {
                pcb.refresh()
                if (data.how === "camera") {
                    pcb.teachCorner([5, 5], "", "", data.target)
                    pcb.positionTeach.valueX = x
                    pcb.positionTeach.valueY = 20
                    pcb.positionTeach.save()
                    pcb.positionTeach.close()
                } else if (data.target === "panel") {
                    pcb.setPanelValue(0, "X", String(x))
                    pcb.setPanelValue(0, "Y", "20")
                } else {
                    pcb.setCorner(data.target + "X", String(x))
                    pcb.setCorner(data.target + "Y", "20")
                }
                if (data.target !== "Set Panel Origin" && data.target !== "panel") {   // the panels placed from the corners
                    pcb.openPreview()
                    verify(pcb.panelView.confirm())
                }
                compare([Number(pcb.panelList.roleData(0, "X")), Number(pcb.panelList.roleData(0, "Y"))], [x, 20])
            }
            teach(10)
            compare(pcb.firstDesignator, "C9")
            coords.keepLayer("T")
            pcb.refresh()
            compare(pcb.firstDesignator, "R1")
            mouseClick(findChild(pcb, "generateButton"))
            tryVerify(function () { return dialogEvent.qmlMsg.opt === "close" }, 5000)
            compare(root.shownTips, ["生成失败!\n拼板首器件已由 C9 变为 R1, 请重新示教!"])
            compare(editEvent.compListExist, 0)
            compare(one("SELECT COUNT(*) AS n FROM [Component]").n, 0)
            teach(12)
            root.shownTips = []
            verify(pcb.generate())
            compare(root.shownTips, ["生成完成!"])
            var r1 = one("SELECT [X], [Y] FROM [Component] WHERE [Designator] = 'R1'")
            compare([r1.X, r1.Y], [12, 20])
        }

        // "整板确认" on a job without units makes its one unit, at the left-bottom panel's first component.
        function test_confirming_a_single_board_makes_its_unit() {
            sql("DELETE FROM [PCB] WHERE [Name] = 'PanelUnit'")
            sql("UPDATE [PCB] SET [X] = 12.5, [Y] = 34 WHERE [Name] = 'PanelOffset' AND [Value] = 'LeftBottom'")
            pcb.panelList.select()
            compare(pcb.panelList.rowCount(), 0)
            pcb.openPreview()
            compare(pcb.panelList.rowCount(), 1)
            verify(pcb.panelView.confirm())
            compare([Number(pcb.panelList.roleData(0, "X")), Number(pcb.panelList.roleData(0, "Y"))], [12.5, 34])
            sql("UPDATE [PCB] SET [X] = 0, [Y] = 0 WHERE [Name] = 'PanelOffset' AND [Value] = 'LeftBottom'")
        }

        function test_a_failed_generation_shows_the_reason() {
            sql("UPDATE [PCB] SET [Value] = 'x' WHERE [Name] = 'Orthogonality'")
            sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) VALUES ('R1', 'a', 'b', 0, 0, 0)")
            var tipsShown = root.shownTips
            verify(!pcb.generate())
            sql("UPDATE [PCB] SET [Value] = '0' WHERE [Name] = 'Orthogonality'")
            compare(tipsShown.length, 1)
            verify(tipsShown[0].indexOf("生成失败!\n") === 0, tipsShown[0])
            verify(tipsShown[0].indexOf("board angle") > 0, tipsShown[0])
        }

        function test_generation_reports_its_tips() {
            sql("CREATE TRIGGER refuse BEFORE INSERT ON Materiel BEGIN SELECT RAISE(ABORT, 'refused'); END")
            sql("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) VALUES ('R1', 'a', 'b', 0, 0, 0)")
            verify(!pcb.generate())
            compare(dialogEvent.qmlMsg.opt, "close")
            compare(editEvent.compListExist, 0)
        }

        function test_fiducials_are_added_with_the_next_index_and_kept_at_two() {
            var first = pcb.addFiducial()
            compare([first.Name, first.Value, first.Index, first.X, first.Y], ["PcbFiducial", "1", 1, 0.0, 0.0])
            compare(first.Type, String(one("SELECT [Value] FROM [PCB] WHERE [Name] = 'FiducialTemp'").Value))
            sql("UPDATE [PCB] SET [X] = '12.5', [Type] = 'mine' WHERE [Name] = 'PcbFiducial'")
            pcb.fiducialList.select()
            var second = pcb.addFiducial()
            compare([second.Index, Number(second.X), second.Type], [2, 12.5, "mine"])
            compare(pcb.fiducialList.rowCount(), 2)
            pcb.fiducialRow = 1
            pcb.askDelete()
            compare(lastTips(), "基准点不能少2个!")
            pcb.addFiducial()
            pcb.fiducialRow = -1
            pcb.askDelete()
            compare(lastTips(), "请选择基准点!")
            pcb.fiducialRow = 2
            pcb.askDelete()
            verify(pcb.deleteQuestion.opened)
            pcb.deleteQuestion.click1ed()
            pcb.deleteQuestion.close()
            compare(pcb.fiducialList.rowCount(), 2)
        }

        function test_panel_marks_take_the_next_index_of_their_panel() {
            editEvent.panelDomain = "Multiple"
            sql("UPDATE [PCB] SET [X] = '2', [Y] = '1' WHERE [Name] = 'PanelDomain'")
            editEvent.modifyPcbColRow = true
            pcb.openPreview()
            pcb.panelView.close()
            sql("INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y], [Type]) VALUES ('PanelFiducial', '1', 1, 1, 1, 't1'), "
                + "('PanelFiducial', '1', 2, 2, 2, 't2'), ('PanelFiducial', '2', 1, 3, 3, 't3')")
            pcb.chooseMarks("Panel")
            pcb.selectPanel(1)
            compare(pcb.fiducialList.rowCount(), 1)
            var added = pcb.addFiducial()
            compare([added.Name, added.Value, added.Index, added.Type], ["PanelFiducial", "2", 2, "t3"])
        }

        // "新增" of a panel's mark needs its panel: before the panels are made, or with none
        // chosen, nothing is written and the operator is told why. An added mark is listed, its
        // panel's marks shown, and chosen.
        function test_a_panel_mark_is_added_where_the_operator_sees_it_data() {
            return [{ tag: "before the panels are made", panels: false, told: "尚未生成拼板, 未新增基准点: 请先按 “拼板生成”!" },
                    { tag: "no panel chosen", panels: true, panel: -1, told: "未选择拼板, 未新增基准点: 请先点选拼板号!" },
                    { tag: "the panels made after panel marks were chosen", panels: "later", value: "1", row: 0 },
                    { tag: "a second mark of panel 2", panels: true, panel: 1, value: "2", row: 1 }]
        }
        function test_a_panel_mark_is_added_where_the_operator_sees_it(data) {
            function makePanels() {
                verify(pcb.setGrid("X", "2"))
                pcb.openPreview()
                pcb.panelView.close()
            }
            sql("DELETE FROM [PCB] WHERE [Name] = 'PanelUnit'")
            sql("INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y], [Type]) VALUES ('PanelFiducial', '2', 1, 5, 5, 't')")
            editEvent.panelDomain = "Multiple"
            pcb.refresh()
            if (data.panels === true)
                makePanels()
            pcb.chooseMarks("Panel")
            if (data.panels === "later")
                makePanels()
            if (data.panel !== undefined)
                pcb.selectPanel(data.panel)
            var before = editfileDB.query("SELECT count(*) AS n FROM [PCB] WHERE [Name] = 'PanelFiducial'")[0].n
            var added = pcb.addFiducial()
            if (data.told) {
                compare(added, null)
                compare(root.shownTips, [data.told])
                compare(editfileDB.query("SELECT count(*) AS n FROM [PCB] WHERE [Name] = 'PanelFiducial'")[0].n, before)
                return
            }
            compare(root.shownTips, [])
            compare(added.Value, data.value)
            compare(pcb.fiducialRow, data.row)
            var view = findChild(pcb, "fiducialView")
            compare(view.count, data.row + 1, "the panel's marks listed")
            waitForRendering(view)
            var line = findChild(view, "fiducialRow" + data.row)
            verify(line && Qt.colorEqual(line.color, "#ffe9a8"), "the new mark chosen")
            compare([String(pcb.fiducialList.roleData(data.row, "Value")), Number(pcb.fiducialList.roleData(data.row, "Index"))],
                    [data.value, added.Index])
        }

        // A mark never taught (where "新增" leaves a first mark, 0, 0, or at no number) opens its popup
        // where the camera is: nothing is sent, and nothing moves from that no-place (a click on the
        // picture, an arrow, "校正基准点") until a place is given, on the map or in both fields;
        // "保存" before leaves it never taught. The rule reads the row, so it holds when the job is
        // opened again. A taught mark is gone to.
        function test_a_mark_never_taught_opens_where_the_camera_is_data() {
            return [{ tag: "just added", added: true, give: "typed" },
                    { tag: "at 0, 0 in a job opened again", x: "0", y: "0.00", give: "map" },
                    { tag: "at no number", x: "abc", y: "5", give: "typed" },
                    { tag: "taught at 0, 12.5", x: "0", y: "12.5", taught: [0, 12.5] }]
        }
        function test_a_mark_never_taught_opens_where_the_camera_is(data) {
            if (data.added)
                verify(pcb.addFiducial())
            else
                sql("INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y], [Type]) VALUES ('PcbFiducial', '1', 1, ?, ?, 't')",
                    [data.x, data.y])
            pcb.fiducialList.select()
            function stored() {
                return editfileDB.query("SELECT [X] AS x, [Y] AS y FROM [FiducialList]").map(function (r) { return [String(r.x), String(r.y)] })
            }
            var before = stored()
            var popup = pcb.fiducialTeach
            locates.clear()
            editRequests.clear()
            pcb.teachFiducial(0)
            try {
                if (data.taught) {
                    compare(locates.count, 1)
                    compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], data.taught)
                    verify(!popup.unplaced)
                    return
                }
                compare(locates.count, 0, "the camera stays where it is")
                verify(popup.unplaced)
                verify(findChild(popup.contentItem, "positionLabel").text.indexOf("未示教") >= 0)
                compare(findChild(popup.teach, "fieldX").text, "")
                popup.teach.click(10, 10)
                popup.teach.arrow("up")
                popup.recentre()
                compare(locates.count, 0)
                compare(editRequests.count, 1, "getFiducialTemp only")
                popup.saved()
                compare(stored(), before, "still never taught")
                if (data.give === "typed") {
                    popup.teach.typed("X", "30")
                    popup.teach.typingDone()
                    compare(locates.count, 0, "one field is no place")
                    popup.teach.typed("Y", "40")
                    popup.teach.typingDone()
                } else {
                    popup.moveModel = "global"
                    popup.teach.mapClick(25 + 480 * 130 / 550, 480 - 25 - 480 * 90 / 550)   // (30, 40)
                }
                compare(locates.count, 1)
                compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], [30, 40])
                verify(!popup.unplaced)
                popup.saved()
                compare([Number(pcb.fiducialList.roleData(0, "X")), Number(pcb.fiducialList.roleData(0, "Y"))], [30, 40])
            } finally {
                popup.moveModel = "partial"
                popup.close()
            }
        }

        // A board corner, a corner panel's first component or a panel's origin never taught (a new job's
        // 0, 0, or no number) opens its popup where the camera is, as a mark does: nothing is sent, and
        // "保存" stores nothing until a place is given. A taught one is gone to.
        function test_a_corner_never_taught_opens_where_the_camera_is_data() {
            return [{ tag: "the board's first corner, new", values: [0, 0], type: "Set PCB Origin" },
                    { tag: "a corner panel's first component, new", values: [0, 0], type: "Set Left Bottom Panel X/Y Offset" },
                    { tag: "a panel's origin at no number", values: ["", "12"], type: "Set Panel Origin" },
                    { tag: "the board's first corner, taught", values: [0, 12.5], type: "Set PCB Origin", taught: [0, 12.5] }]
        }
        function test_a_corner_never_taught_opens_where_the_camera_is(data) {
            var popup = pcb.positionTeach
            locates.clear()
            root.writes = []
            pcb.teachCorner(data.values, "", "", data.type)
            try {
                if (data.taught) {
                    compare(locates.count, 1)
                    compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], data.taught)
                    verify(!popup.unplaced)
                    return
                }
                compare(locates.count, 0, "the camera stays where it is")
                verify(popup.unplaced)
                verify(findChild(popup.contentItem, "positionLabel").text.indexOf("未示教") >= 0)
                popup.saved()
                compare(root.writes, [], "nothing stored")
                popup.teach.typed("X", "30")
                popup.teach.typingDone()
                popup.teach.typed("Y", "40")
                popup.teach.typingDone()
                compare(locates.count, 1)
                verify(!popup.unplaced)
            } finally {
                popup.moveModel = "partial"
                popup.close()
            }
        }

        function test_grid_change_rebuilds_units_once() {
            editEvent.panelDomain = "Multiple"
            verify(pcb.setGrid("X", "3"))
            verify(pcb.setGrid("Y", "2"))
            verify(editEvent.modifyPcbColRow)
            pcb.openPreview()
            compare(pcb.panelList.rowCount(), 6)
            compare(editEvent.modifyPcbColRow, false)
            pcb.panelView.close()
            pcb.panelList.setRoleData(3, "Skip", "True")
            pcb.openPreview()
            compare(String(pcb.panelList.roleData(3, "Skip")), "True")
            compare(pcb.panelView.panels.get(3).skip, true)
            pcb.panelView.close()
        }

        function test_preview_places_panel_four_data() {
            return [{ tag: "plain", mirrored: false, x: 0, y: 50, mirror: 0 },
                    { tag: "mirrored", mirrored: true, x: 50, y: 100, mirror: 180 }]
        }
        function test_preview_places_panel_four(data) {
            editEvent.panelDomain = "Multiple"
            pcb.setGrid("X", "3")
            pcb.setGrid("Y", "2")
            pcb.openPreview()
            pcb.panelView.close()
            if (data.mirrored)
                sql("UPDATE [PCB] SET [Index] = '1' WHERE [Name] = 'PanelUnit' AND [Value] = '4'")
            pcb.panelList.select()
            pcb.openPreview()
            var p = pcb.panelView.panels.get(3)
            compare([p.index, p.x, p.y, p.mirror], [3, data.x, data.y, data.mirror])
            compare([pcb.panelView.length, pcb.panelView.boardWidth], [150, 100])
            pcb.panelView.close()
        }

        function test_mirror_confirmation() {
            editEvent.panelDomain = "Multiple"
            pcb.setGrid("X", "2")
            pcb.setGrid("Y", "1")
            sql("UPDATE [PCB] SET [X] = 10, [Y] = 20 WHERE [Name] = 'PanelOffset' AND [Value] = 'LeftBottom'")
            sql("UPDATE [PCB] SET [X] = 90, [Y] = 20 WHERE [Name] = 'PanelOffset' AND [Value] = 'RightBottom'")
            pcb.openPreview()
            pcb.panelView.entries.setProperty(1, "mirror", true)
            compare(pcb.panelView.mirrorStatements(),
                    [["UPDATE [PCB] SET [Index] = ? WHERE [Name] = 'PanelUnit' AND [Value] = ?;", ["0", "1"]],
                     ["UPDATE [PCB] SET [Index] = ? WHERE [Name] = 'PanelUnit' AND [Value] = ?;", ["1", "2"]]])
            verify(pcb.panelView.confirm())
            compare(pcb.panelList.rowCount(), 2)
            compare(Number(pcb.panelList.roleData(1, "Index")), 1)
            compare([Number(pcb.panelList.roleData(1, "X")), Number(pcb.panelList.roleData(1, "Y"))], [170, 20])
        }

        function test_saving_the_board_origin_stores_both_corners_then_the_angle() {
            editEvent.pcbRightBottomX = 110
            editEvent.pcbRightBottomY = 11
            pcb.teachCorner([5, 5], "", "设置左下角坐标", "Set PCB Origin")
            pcb.positionTeach.valueX = 10
            pcb.positionTeach.valueY = 10
            root.writes = []
            pcb.positionTeach.save()
            pcb.positionTeach.close()
            compare(root.writes, ["pcbLeftBottomX", "pcbLeftBottomY", "pcbAngle"])
            fuzzyCompare(editEvent.pcbAngle, 0.572939, 1e-6)
            compare(String(one("SELECT [Value] FROM [PCB] WHERE [Name] = 'Orthogonality'").Value), "0.572939")
        }

        function test_a_failed_angle_keeps_the_stored_one() {
            editEvent.pcbAngle = 1.5
            editEvent.pcbRightBottomX = 10
            editEvent.pcbRightBottomY = 10
            pcb.teachCorner([10, 10], "", "设置左下角坐标", "Set PCB Origin")
            pcb.positionTeach.save()
            pcb.positionTeach.close()
            compare(editEvent.pcbAngle, 1.5)
            compare(Number(one("SELECT [Value] FROM [PCB] WHERE [Name] = 'Orthogonality'").Value), 1.5)
        }

        function test_x_then_y_posts_two_locates() {
            pcb.teachCorner([1, 2], "左下角 : ", "设置左下角首器件坐标", "Set Left Bottom Panel X/Y Offset")
            compare(locates.count, 1)
            compare(securityEvent.cppMsg.head, "Ucam")
            pcb.positionTeach.valueX = 5
            pcb.positionTeach.valueY = 6
            compare(locates.count, 3)
            compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], [5, 6])
            pcb.positionTeach.teach.arrow("up")
            compare(locates.count, 4)
            compare(pcb.positionTeach.valueY, 6.03)
            pcb.positionTeach.save()
            pcb.positionTeach.close()
            compare([editEvent.panelLeftBottomX, editEvent.panelLeftBottomY], [5, 6.03])
        }

        // Typing moves the gantry once, when the field is left, to the final value.
        function test_typing_a_coordinate_locates_once_data() {
            return [{ tag: "Enter, then focus loss", key: Qt.Key_Return }, { tag: "focus loss", key: Qt.Key_Tab }]
        }
        function test_typing_a_coordinate_locates_once(data) {
            pcb.teachCorner([15.03, 39.8], "左下角 : ", "设置左下角首器件坐标", "Set Left Bottom Panel X/Y Offset")
            var popup = pcb.positionTeach
            waitForRendering(popup.contentItem)
            var y = findChild(popup.teach, "fieldY")
            y.forceActiveFocus()
            y.selectAll()
            locates.clear()
            ;[Qt.Key_1, Qt.Key_3, Qt.Key_9, Qt.Key_Period, Qt.Key_8].forEach(function (k) { keyClick(k) })
            compare(locates.count, 0)
            keyClick(data.key)
            compare(locates.count, 1)
            compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], [15.03, 139.8])
            compare(popup.valueY, 139.8)
            // Leaving the field after Enter, or a field left untouched, moves nothing more.
            findChild(popup.teach, "fieldX").forceActiveFocus()
            findChild(popup.teach, "fieldY").forceActiveFocus()
            findChild(popup.teach, "fieldX").forceActiveFocus()
            compare(locates.count, 1)
            popup.close()
        }

        function test_showing_the_page_closes_the_video_and_names_the_first_component_data() {
            return [{ tag: "imported list", mode: 0, first: "R7" }, { tag: "hand-made list", mode: 1, first: "U3" },
                    { tag: "both", mode: 2, first: "R7" }]
        }
        function test_showing_the_page_closes_the_video_and_names_the_first_component(data) {
            sql("INSERT INTO [OriginalList] ([Designator]) VALUES ('R7'), ('R8')")
            sql("INSERT INTO [ManualList] ([Designator]) VALUES ('U3')")
            editEvent.cdntMode = data.mode
            pcb.visible = false
            videoRequests.clear()
            pcb.visible = true
            wait(100)
            compare(videoRequests.count, 0)
            tryCompare(pcb, "firstDesignator", data.first, 1000)
            compare(imgEvent.cppMsg.srv, "CloseVideo")
            compare(pcb.panelRow, 0)
        }

        function test_fiducial_popup_follows_the_re_centring_reply() {
            sql("INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y], [Type]) VALUES ('PcbFiducial', '1', 1, 20, 30, 'old')")
            pcb.fiducialList.select()
            pcb.teachFiducial(0)
            var popup = pcb.fiducialTeach
            compare(editRequests.signalArguments[0][0], { "editOpt": "getFiducialTemp", "name": "PcbFiducial", "value": "1", "index": "1" })
            compare([popup.valueX, popup.valueY, popup.currentText], [20, 30, "基准点 1-1 : "])
            compare(locates.count, 1)
            popup.recentre()
            compare(editEvent.cppMsg.calculateFiducial, "start")
            compare([editEvent.cppMsg.offset.x, editEvent.cppMsg.offset.y], [20, 30])
            editEvent.qmlMsg = { "calculateFiducial": "end", "offset": Qt.point(20.3141, 29.8762) }
            compare([popup.valueX, popup.valueY], [20.31, 29.88])
            compare(locates.count, 3)
            compare([securityEvent.cppMsg.offset.x, securityEvent.cppMsg.offset.y], [20.31, 29.88])
            popup.saved()
            popup.close()
            compare([Number(pcb.fiducialList.roleData(0, "X")), Number(pcb.fiducialList.roleData(0, "Y"))], [20.31, 29.88])
            compare(imgEvent.cppMsg.srv, "CloseVideo")
        }

        function test_a_library_template_replaces_the_mark_template_at_once() {
            sql("INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y], [Type]) VALUES ('PanelFiducial', '2', 3, 0, 0, 'old')")
            pcb.fiducialList.select()
            pcb.teachFiducial(0)
            var library = pcb.fiducialTeach.library
            waitForRendering(pcb.fiducialTeach.contentItem)
            mouseClick(findChild(pcb.fiducialTeach.contentItem, "libraryButton"))
            verify(library.visible)
            compare([library.fdname, library.fdvalue, library.fdindex], ["PanelFiducial", "2", "3"])
            var names = []
            for (var i = 0; i < library.names.count; ++i)
                names.push(library.names.get(i).name)
            compare(names, ["fiducial_1.0mm.png", "fiducial_1.5mm.png", "fiducial_2.0mm.png"])
            verify(library.choose("fiducial_1.5mm.png"))
            compare(String(one("SELECT [Type] FROM [PCB] WHERE [Name] = 'PanelFiducial'").Type),
                    runpy.callFunc("image.temp_img", ["get-b64", "fiducial_1.5mm.png"]))
            compare(editEvent.cppMsg, { "editOpt": "getFiducialTemp", "name": "PanelFiducial", "value": "2", "index": "3" })
            verify(!library.visible)
            pcb.fiducialTeach.close()
        }

        function test_a_capture_without_a_mark_stores_nothing() {
            sql("INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y], [Type]) VALUES ('PcbFiducial', '1', 1, 0, 0, 'old')")
            var popup = pcb.fiducialTeach
            popup.fdname = "PcbFiducial"
            popup.fdvalue = "1"
            popup.fdindex = "1"
            verify(!popup.capture())
            compare(lastTips(), "截图失败!")
            compare(String(one("SELECT [Type] FROM [PCB] WHERE [Name] = 'PcbFiducial'").Type), "old")
        }

        function test_manual_teach_turns_and_saves_the_part() {
            sql("INSERT INTO [ManualList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation]) VALUES ('U1', 'x', 'missing', 5, 6, -90)")
            manual.manualList.select()
            manual.manualRow = 0
            manual.open()
            compare(lastTips(), "该封装不存在于封装库中!")
            compare([manual.comp._length, manual.comp._width, manual.comp._rotation], [0, 0, -90])
            manual.turn("-45")
            compare(manual.comp._rotation, -135)
            manual.turn("-90")
            manual.turn("-90")
            manual.turn("-90")
            compare(manual.comp._rotation, -45)
            manual.place(7.5, 8.25)
            manual.saved()
            manual.close()
            compare([Number(manual.manualList.roleData(0, "Mid X")), Number(manual.manualList.roleData(0, "Mid Y")),
                     Number(manual.manualList.roleData(0, "Rotation"))], [7.5, 8.25, -45])
        }

        function test_correction_chooses_each_component_once() {
            sql("INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Materiel], [Footprint], [Skip], [Panel]) VALUES "
                + "('R1', 10, 0, 32, 'x', 'R0402', 'False', '1'), ('R2', 0, 10, 0, 'x', 'R0402', 'False', '1')")
            correction.open()
            compare(correction.choices.count, 2)
            verify(correction.choose(0))
            verify(!correction.choose(0))
            compare(lastTips(), "该元件已选择!")
            correction.remove(0)
            verify(correction.choose(0))
            correction.openLaunch(0)
            compare(correction.launch.comp._rotation, 32)
            correction.launch.valueX = 11
            correction.launch.valueY = 1
            correction.launch.saved()
            correction.launch.close()
            compare([correction.chosen.get(0).x, correction.chosen.get(0).originx], ["11.00", "10"])
            verify(correction.correct())
            compare(lastTips(), "校正成功!")
            var moved = one("SELECT [X], [Y] FROM [Component] WHERE [Designator] = 'R2'")
            compare([Number(moved.X), Number(moved.Y)], [1, 11])
            correction.close()
        }

        function components() { return JSON.stringify(editfileDB.query("SELECT * FROM [Component] ORDER BY rowid")) }

        // A component whose place is no number moves nothing and corrects nothing: its row in the
        // list, its teaching and the correction each name it, and the camera is sent nowhere.
        function test_correction_moves_by_stored_numbers_data() {
            return [
                { tag: "X 'abc'", x: "abc", y: "0", told: "X" },
                { tag: "Y ''", x: "10", y: "", told: "Y" },
                { tag: "X 'nan' and Y 'inf'", x: "nan", y: "inf", told: "X, Y" },
                { tag: "X '1_0'", x: "1_0", y: "0", told: "X" }
            ]
        }
        function test_correction_moves_by_stored_numbers(data) {
            sql("INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Materiel], [Footprint], [Skip], [Panel]) VALUES "
                + "('R1', ?, ?, 0, 'x', 'R0402', 'False', '1'), ('R2', 0, 10, 0, 'x', 'R0402', 'False', '1')", [data.x, data.y])
            correction.open()
            var stored = components()
            var moving = "R1 的 " + data.told + " 不是有效数字, 无法移动!"
            correction.locate(correction.choices.get(0))
            compare(lastTips(), moving)
            dialogEvent.qmlMsg = {}
            correction.locate(correction.choices.get(1))
            compare(locates.count, 1, "a row at numbers still sends the camera")
            verify(correction.choose(0))
            verify(correction.choose(1))
            correction.openLaunch(0)
            compare(lastTips(), moving)
            verify(!correction.launch.visible)
            verify(!correction.correct())
            compare(lastTips(), "R1 的 " + data.told + " 不是有效数字, 无法校正!")
            compare(locates.count, 1)
            compare(components(), stored)
            correction.close()
        }

        // A correction that no rigid move of its panel fits is refused with nothing written; the
        // operator reads which entries lie how far off the panel's move, in the warning that shows
        // a list whole.
        function test_a_refused_correction_names_the_entries_off_the_move_data() {
            return [
                { tag: "a board of one panel", panels: 1, named: ["R1: 偏离 0.549 mm", "R2: 偏离 0.549 mm"] },
                { tag: "a board of two panels", panels: 2, named: ["R1 (拼板 1): 偏离 0.549 mm", "R2 (拼板 1): 偏离 0.549 mm"] }
            ]
        }
        function test_a_refused_correction_names_the_entries_off_the_move(data) {
            if (data.panels === 2)
                sql("INSERT INTO [PCB] ([Name], [Value], [X], [Y], [Index], [Type], [Skip]) VALUES ('PanelUnit', '2', '0', '50', '0', '0', 'False')")
            sql("INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Materiel], [Footprint], [Skip], [Panel]) VALUES "
                + "('R1', 10, 0, 0, 'x', 'R0402', 'False', '1'), ('R2', 0, 10, 0, 'x', 'R0402', 'False', '1'), "
                + "('R3', 10, 50, 0, 'x', 'R0402', 'False', ?)", [String(data.panels)])
            correction.open()
            verify(correction.choose(0))
            verify(correction.choose(1))
            correction.openLaunch(0)
            correction.launch.valueX = 11.5
            correction.launch.saved()
            correction.launch.close()
            var stored = components()
            verify(!correction.correct())
            var msg = dialogEvent.qmlMsg
            compare([msg.dialog, msg.opt], ["warning", "open"])
            compare(msg.content, ["校正失败! 以下元件的示教位置与所在拼板的整体移动相差超过 0.2 mm, 请重新示教, 未作任何校正:"]
                                 .concat(data.named).join("\n"))
            compare(components(), stored)
            correction.close()
        }
    }
}
