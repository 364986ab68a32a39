import QtQuick 2.12
import QtTest 1.2
import "qrc:/base"
import "qrc:/edit"
import "qrc:/base/libformat.js" as Format

// The footprint parameter strings: parsed and composed by one module, shown and saved by the
// nozzle, scan and camera choosers as the job editor and the footprint library use them; the add
// popup and the parameter editor of a footprint; the stack grid's mark; the nozzle types a job uses.
Item {
    id: root
    width: 1920
    height: 1080

    property var tips: []
    property var saved: []

    NozzleTypeChooser { id: nozzles; onSaved: root.saved.push(text) }
    ScanChooser { id: scanJob; onSaved: root.saved.push(text) }
    ScanChooser { id: scanLib; clearWhenEmpty: true; onSaved: root.saved.push(text) }
    CameraChooser { id: cameraJob; onSaved: root.saved.push(text) }
    CameraChooser { id: cameraLib; clearWhenEmpty: true; onSaved: root.saved.push(text) }
    PopupAddFootprint { id: addFootprint }
    PopupFootprintParams { id: params }
    PopupNozzleTypesInUse { id: inUse }
    StackGrid { id: grid }

    Connections {
        target: dialogEvent
        function onQmlMsgChanged(m) { if (m.dialog === "tips") root.tips.push(m.content) }
    }

    TestCase {
        name: "LibraryChoosers"
        when: windowShown

        function initTestCase() {
            // The type of an empty slot, as machines with a nozzle bank have it.
            verify(libraryDB.execBound("INSERT INTO [NozzleLib] ([Name], [Diameter], [DiameterDeviation]) VALUES (?, 0, 0)",
                                       ["Empty"]))
        }
        function init() {
            root.tips = []
            root.saved = []
        }
        // Views make their lines at the next polish: wait for the item before clicking it.
        function named(parent, name) {
            tryVerify(function () { return findChild(parent, name) !== null }, 3000, name)
            return findChild(parent, name)
        }
        function clickNamed(parent, name) {
            waitForRendering(named(parent, name))
            mouseClick(named(parent, name))
        }
        // The chooser's line of a nozzle type, as its list shows it now.
        function nozzleLine(name) {
            var view = findChild(nozzles.contentItem, "nozzleList")
            waitForRendering(view)
            var found = null
            tryVerify(function () {
                for (var i = 0; i < view.count && !found; ++i) {
                    var line = view.itemAtIndex(i)
                    if (line && line.objectName === "nozzle_" + name)
                        found = line
                }
                return found !== null
            }, 3000, name)
            return found
        }
        function ticked(chooser) {
            var out = []
            for (var i = 0; i < chooser.entries.count; ++i)
                if (chooser.entries.get(i).ticked)
                    out.push(chooser.entries.get(i).name)
            return out
        }
        function footprintRow(name) {
            return libraryDB.query("SELECT * FROM [FootprintLib] WHERE [Name] = ?", [name])
        }

        // ---- the module ----

        function test_format_round_trip_data() {
            return [
                { tag: "nozzles", run: function () { return Format.composeNozzleTypes(Format.nozzleTypes("CN040;CN065;")) },
                  want: "CN040;CN065;" },
                { tag: "nozzles without the last ;", run: function () { return Format.nozzleTypes("CN040;CN065").join(",") },
                  want: "CN040,CN065" },
                { tag: "empty never offered", run: function () { return Format.offeredNozzles(["CN040", "Empty", "CN065"]).join(",") },
                  want: "CN040,CN065" },
                { tag: "scan", run: function () { var s = Format.scan("@Middle;Range=90;"); return Format.composeScan(s.height, s.range) },
                  want: "@Middle;Range=90;" },
                { tag: "scan without @", run: function () { return JSON.stringify(Format.scan("Middle;Range=90;")) },
                  want: JSON.stringify({ "height": "", "range": "" }) },
                { tag: "scan, unknown height", run: function () { return JSON.stringify(Format.scan("@Top=9;Range=45;")) },
                  want: JSON.stringify({ "height": "", "range": "Range=45" }) },
                { tag: "scan cleared", run: function () { return Format.composeScan("", "Range=45", true) }, want: "" },
                { tag: "scan composed", run: function () { return Format.composeScan("", "Range=45", false) }, want: "@;Range=45;" },
                { tag: "camera", run: function () { return Format.cameraAlgorithm("@Threshold;P1=50;P2=10;P3=5;") }, want: "Threshold" },
                { tag: "camera without @", run: function () { return Format.cameraAlgorithm("Threshold;P1=0;") }, want: "" },
                { tag: "camera, empty field is 0", run: function () { return Format.composeCamera("Edge", "", "45", "", false) },
                  want: "@Edge;P1=0;P2=45;P3=0;" },
                { tag: "camera cleared", run: function () { return Format.composeCamera("", "1", "45", "12", true) }, want: "" }
            ]
        }
        function test_format_round_trip(data) {
            compare(data.run(), data.want)
        }

        function test_stack_cells_data() {
            return [
                { tag: "LeftStack01", name: "LeftStack01", want: { "group": 0, "number": 1, "row": 0, "column": 0 } },
                { tag: "Tray45", name: "Tray45", want: { "group": 3, "number": 45, "row": 1, "column": 14 } },
                { tag: "Bulk95", name: "Bulk95", want: { "group": 4, "number": 95, "row": 3, "column": 4 } },
                { tag: "Bulk9 (one digit)", name: "Bulk9", want: { "group": 4, "number": 9, "row": 0, "column": 8 } },
                { tag: "RightStack30 out of range", name: "RightStack30", want: null },
                { tag: "Tray00", name: "Tray00", want: null },
                { tag: "prefix before the word", name: "xTray05", want: null },
                { tag: "empty", name: "", want: null }
            ]
        }
        function test_stack_cells(data) {
            compare(JSON.stringify(Format.stackCell(data.name)), JSON.stringify(data.want))
        }

        // ---- the stack grid ----

        function test_the_grid_marks_the_current_stack_data() {
            return [
                { tag: "Tray45", current: "Tray45", row: 1 },
                { tag: "Bulk95", current: "Bulk95", row: 3 },
                { tag: "VibrationFeeder30", current: "VibrationFeeder30", row: 0 },
                { tag: "unknown", current: "Feeder7", row: -1 },
                { tag: "out of range", current: "LeftStack30", row: -1 }
            ]
        }
        function test_the_grid_marks_the_current_stack(data) {
            grid.current = data.current
            var marked = []
            for (var g = 0; g < Format.stackGroups.length; ++g)
                for (var n = 1; n <= Format.stackGroups[g].count; ++n) {
                    var name = Format.stackName(Format.stackGroups[g].word, n)
                    if (Qt.colorEqual(findChild(grid, name).color, grid.markColor))
                        marked.push(name)
                }
            compare(marked, data.row < 0 ? [] : [data.current])
            if (data.row >= 0)
                compare(grid.buttonOf(data.current).row, data.row)
            else
                compare(grid.buttonOf(data.current), null)
        }

        function test_the_grid_has_every_stack_once() {
            compare(findChild(grid, "LeftStack29").stack, "LeftStack29")
            compare(findChild(grid, "LeftStack30"), null)
            compare(findChild(grid, "Tray90").row, 2)
            compare(findChild(grid, "Bulk99").row, 3)
            compare(findChild(grid, "Bulk100"), null)
            var picked = []
            grid.picked.connect(function (n) { picked.push(n) })
            clickNamed(grid, "Tray31")
            compare(picked, ["Tray31"])
        }

        // ---- nozzle types ----

        function test_the_nozzle_chooser_ticks_the_given_types() {
            nozzles.start("CN040;CN065;")
            tryCompare(nozzles, "opened", true)
            compare(ticked(nozzles), ["CN040", "CN065"])
            var offered = []
            for (var i = 0; i < nozzles.entries.count; ++i)
                offered.push(nozzles.entries.get(i).name)
            compare(offered.indexOf("Empty"), -1)
            compare(offered.length, 6)
            clickNamed(nozzleLine("CN065"), "tick")
            clickNamed(nozzles.contentItem, "saveButton")
            tryCompare(nozzles, "visible", false)
            compare(root.saved, ["CN040;"])
        }

        function test_nothing_ticked_keeps_the_nozzle_chooser_open() {
            nozzles.start("CN040;")
            tryCompare(nozzles, "opened", true)
            clickNamed(nozzleLine("CN040"), "tick")
            clickNamed(nozzles.contentItem, "saveButton")
            compare(root.tips, ["吸嘴型号不能为空!"])
            compare(root.saved, [])
            compare(nozzles.visible, true)
            nozzles.close()
            tryCompare(nozzles, "visible", false)
        }

        // ---- scan and camera: the two uses ----

        function test_scan_choosers_data() {
            return [
                { tag: "unchanged, job", chooser: "scanJob", given: "@Middle;Range=90;", shown: ["Middle", "Range=90"],
                  want: "@Middle;Range=90;" },
                { tag: "unchanged, library", chooser: "scanLib", given: "@Middle;Range=90;", shown: ["Middle", "Range=90"],
                  want: "@Middle;Range=90;" },
                { tag: "no @, library clears", chooser: "scanLib", given: "Middle;Range=90;", shown: ["", ""], want: "" },
                { tag: "no @, job composes", chooser: "scanJob", given: "Middle;Range=90;", shown: ["", ""], want: "@;;" },
                { tag: "empty, library", chooser: "scanLib", given: "", shown: ["", ""], want: "" }
            ]
        }
        function test_scan_choosers(data) {
            var chooser = data.chooser === "scanJob" ? scanJob : scanLib
            chooser.start(data.given)
            tryCompare(chooser, "opened", true)
            compare([chooser.heightBox.currentIndex < 0 ? "" : chooser.heightBox.currentText,
                     chooser.rangeBox.currentIndex < 0 ? "" : chooser.rangeBox.currentText], data.shown)
            clickNamed(chooser.contentItem, "saveButton")
            tryCompare(chooser, "visible", false)
            compare(root.saved, [data.want])
        }

        function test_camera_choosers_data() {
            return [
                { tag: "job, known algorithm", chooser: "cameraJob", given: "@ALG;P1=9;P2=99;P3=19;", known: true },
                { tag: "library, known algorithm", chooser: "cameraLib", given: "@ALG;P1=9;P2=99;P3=19;", known: true },
                { tag: "library, no @ clears", chooser: "cameraLib", given: "ALG;P1=9;", known: false, want: "" },
                { tag: "job, no @ composes", chooser: "cameraJob", given: "ALG;P1=9;", known: false, want: "@;P1=0;P2=0;P3=0;" }
            ]
        }
        function test_camera_choosers(data) {
            var chooser = data.chooser === "cameraJob" ? cameraJob : cameraLib
            var algorithms = runpy.callFunc("file.dcam_algo_list", [])
            verify(Array.isArray(algorithms))
            if (data.known && algorithms.length === 0)
                skip("no platform-camera algorithm installed")
            var given = data.given.replace("ALG", data.known ? algorithms[0] : "NoSuchAlgorithm")
            chooser.p1.text = "0"
            chooser.p2.text = "0"
            chooser.p3.text = "0"
            chooser.start(given)
            tryCompare(chooser, "opened", true)
            compare(chooser.algorithm.currentIndex, data.known ? 0 : -1)
            // Not read back from the string: the fields keep their own values.
            compare([chooser.p1.text, chooser.p2.text, chooser.p3.text], ["0", "0", "0"])
            clickNamed(chooser.contentItem, "saveButton")
            tryCompare(chooser, "visible", false)
            compare(root.saved, [data.known ? "@" + algorithms[0] + ";P1=0;P2=0;P3=0;" : data.want])
        }

        function test_the_camera_fields_keep_their_values_and_refuse_too_much() {
            cameraJob.start("@X;P1=1;P2=50;P3=20;")
            tryCompare(cameraJob, "opened", true)
            cameraJob.p1.text = ""
            cameraJob.p2.forceActiveFocus()
            cameraJob.p2.selectAll()
            keyClick(Qt.Key_3)
            keyClick(Qt.Key_0)
            cameraJob.p3.forceActiveFocus()
            cameraJob.p3.selectAll()
            keyClick(Qt.Key_7)
            keyClick(Qt.Key_5)   // 75 is above P3's range and is refused while typing
            compare(cameraJob.p3.text, "7")
            clickNamed(cameraJob.contentItem, "saveButton")
            tryCompare(cameraJob, "visible", false)
            var algorithm = cameraJob.algorithm.currentIndex < 0 ? "" : cameraJob.algorithm.currentText
            compare(root.saved, ["@" + algorithm + ";P1=0;P2=30;P3=7;"])
            cameraJob.start("@Y;P1=200;P2=100;P3=60;")
            tryCompare(cameraJob, "opened", true)
            compare([cameraJob.p1.text, cameraJob.p2.text, cameraJob.p3.text], ["", "30", "7"])
            cameraJob.close()
            tryCompare(cameraJob, "visible", false)
        }

        // ---- add and edit a footprint ----

        function test_the_add_popup_checks_the_name_data() {
            return [
                { tag: "new name", name: "R1206", canSave: true, taken: false },
                { tag: "existing name", name: "R0603", canSave: false, taken: true },
                { tag: "empty name", name: "", canSave: false, taken: false }
            ]
        }
        function test_the_add_popup_checks_the_name(data) {
            addFootprint.start("R0603", ["R0402", "R0603", "C0805"])
            tryCompare(addFootprint, "opened", true)
            compare(addFootprint.fields.name, "R0603")
            addFootprint.fields.nameField.text = data.name
            compare(findChild(addFootprint.contentItem, "saveButton").enabled, data.canSave)
            compare(findChild(addFootprint.contentItem, "takenText").visible, data.taken)
            addFootprint.close()
            tryCompare(addFootprint, "visible", false)
        }

        function test_the_add_popup_appends_with_the_defaults_and_keeps_its_fields() {
            var names = libraryDB.query("SELECT [Name] FROM [FootprintLib];").map(function (r) { return r.Name })
            addFootprint.start("SOD123", names)
            tryCompare(addFootprint, "opened", true)
            clickNamed(addFootprint.contentItem, "saveButton")
            tryCompare(addFootprint, "visible", false)
            compare(root.tips, ["添加成功!"])
            var row = footprintRow("SOD123")
            compare(row.length, 1)
            compare([row[0].Length, row[0].Width, row[0].Thickness, row[0].Deviation, row[0].NozzleTypes,
                     row[0].AligmentMethod, row[0]["3DSensor"], row[0].Camera].map(String),
                    ["1", "0.5", "0.5", "0.05", "CN040;CN065;", "None", "@Top=0.1;Range=45;", "@Threshold;P1=0;P2=0;P3=0;"])
            var all = libraryDB.query("SELECT [Name] FROM [FootprintLib] ORDER BY rowid;")
            compare(all[all.length - 1].Name, "SOD123")
            // The fields stay for the next footprint; only the name follows the material.
            findChild(addFootprint.contentItem, "Length").text = "3.2"
            addFootprint.start("R0805", names)
            tryCompare(addFootprint, "opened", true)
            compare(findChild(addFootprint.contentItem, "Length").text, "3.2")
            compare(addFootprint.fields.name, "R0805")
            addFootprint.close()
            tryCompare(addFootprint, "visible", false)
        }

        function test_the_parameter_editor_updates_its_own_row() {
            verify(libraryDB.execBound("INSERT INTO [FootprintLib] ([Name], [Width]) VALUES (?, 1), (?, 1)",
                                       ["it's", "it"]))
            params.start(footprintRow("it's")[0])
            tryCompare(params, "opened", true)
            compare(params.fields.nameField.enabled, false)
            findChild(params.contentItem, "Width").text = "2.5"
            params.fields.nozzleTypes = "CN100;"
            clickNamed(params.contentItem, "saveButton")
            tryCompare(params, "visible", false)
            compare(root.tips, [])
            compare(String(footprintRow("it's")[0].Width), "2.5")
            compare(String(footprintRow("it's")[0].NozzleTypes), "CN100;")
            compare(String(footprintRow("it")[0].Width), "1")
        }

        function test_a_failed_update_keeps_the_parameter_editor_open_data() {
            return [
                { tag: "refused by the library", name: "R0402",
                  fault: "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.FootprintLib BEGIN SELECT RAISE(ABORT, 'no'); END" },
                { tag: "row gone meanwhile", name: "C0805", fault: "" }
            ]
        }
        function test_a_failed_update_keeps_the_parameter_editor_open(data) {
            var row = footprintRow(data.name)[0]
            params.start(row)
            tryCompare(params, "opened", true)
            if (data.fault !== "")
                verify(libraryDB.execBound(data.fault))
            else
                verify(libraryDB.execBound("UPDATE [FootprintLib] SET [Name] = 'C0805-old' WHERE [Name] = 'C0805'"))
            findChild(params.contentItem, "Width").text = "9"
            clickNamed(params.contentItem, "saveButton")
            compare(root.tips, ["修改失败!"])
            compare(params.visible, true)
            params.close()
            tryCompare(params, "visible", false)
            verify(libraryDB.execBound(data.fault !== "" ? "DROP TRIGGER temp.refuse"
                                       : "UPDATE [FootprintLib] SET [Name] = 'C0805' WHERE [Name] = 'C0805-old'"))
            compare(String(footprintRow(data.name)[0].Width), String(row.Width))
        }

        // ---- the nozzle types a job uses ----

        function test_the_nozzle_types_in_use_are_the_distinct_non_empty_lists() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            verify(String(path).indexOf("/.edit/page.pcb") > 0, path)
            verify(editfileDB.load(path))
            verify(libraryDB.execBound("INSERT INTO [FootprintLib] ([Name], [NozzleTypes]) VALUES ('BARE', '')"))
            verify(editfileDB.execBound(
                "INSERT INTO [Component] ([Designator], [Materiel], [Footprint]) VALUES "
                + "('R1', '10K', 'R0603'), ('R2', '10K', 'R0603'), ('C1', '100nF', 'C0805'), "
                + "('X1', 'x', 'NoSuchFootprint'), ('B1', 'b', 'BARE')"))
            inUse.open()
            tryCompare(inUse, "opened", true)
            compare(inUse.lists.slice().sort(), ["CN040;CN065;", "CN065;CN100;"])
            inUse.close()
            tryCompare(inUse, "visible", false)
        }
    }
}
