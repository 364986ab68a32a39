import QtQuick 2.12
import QtTest 1.2
import "qrc:/setting"

// The encoder, placement-head and platform pages on a private copy of the seeded settings whose
// rows stand in another order ("Scale", "TracePosition", "Ucam" and "Origin" moved to the end), so
// the pages find their rows by name. Requests are read from the Event objects.
Item {
    id: root
    width: 1700
    height: 1000

    property var requests: []
    property var settingMsgs: []
    property var imgMsgs: []

    PageLinearEncoder { id: encoder; anchors.fill: parent; visible: false }
    PagePlacementHead { id: head; anchors.fill: parent; visible: false }
    PagePlatform { id: platform; anchors.fill: parent; visible: false }

    Connections {
        target: securityEvent
        function onCppMsgChanged(m) { root.requests.push(m) }
    }
    Connections {
        target: settingEvent
        function onCppMsgChanged(m) { root.settingMsgs.push(m) }
    }
    Connections {
        target: imgEvent
        function onCppMsgChanged(m) { root.imgMsgs.push(m.srv + " " + m.cam + " " + (m.chl || "")) }
    }

    TestCase {
        name: "PointPages"
        when: windowShown

        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function initTestCase() {
            // Each named row to the end of its table.
            var moves = [["LinerEncoder", "Scale"], ["LinerEncoder", "Origin"], ["PlacementHead", "TracePosition"],
                         ["PlacementHead", "Ucam"], ["Platform", "Origin"]]
            for (var i = 0; i < moves.length; ++i)
                verify(settingDB.execBound("UPDATE [" + moves[i][0] + "] SET rowid = 1000 + ? WHERE [Name] = ?", [i, moves[i][1]]))
            ;["LinerEncoder", "PlacementHead", "Platform"].forEach(function (t) { settingDB.model(t).select() })
        }
        function show(page) {
            ;[encoder, head, platform].forEach(function (p) { p.visible = p === page })
        }
        // Shown, and its camera fields loaded from the settings (a timer after the showing, which a
        // busy machine fires late: a field typed before would be loaded over).
        function showLoaded(page) {
            show(page)
            tryCompare(page.cameraTimer, "running", false, 10000)
        }
        function rowOf(page, name) {
            var m = page.model
            for (var i = 0; i < m.rowCount(); ++i)
                if (String(m.roleData(i, "Name")) === name)
                    return i
            return -1
        }
        function select(page, table, name) {
            var r = rowOf(page, name)
            verify(r >= 0, name)
            mouseClick(findChild(table, "row_" + r))
            return r
        }
        function last() { return root.requests[root.requests.length - 1] }
        function cell(table, name, column) {
            return Number(settingDB.query("SELECT [" + column + "] FROM [" + table + "] WHERE [Name] = ?", [name])[0][column])
        }

        function init() {
            show(null)
            pageEvent.setModify = true
            dbEvent.ucamScale = 1.5
            dbEvent.linScaleX = 100
            dbEvent.linScaleY = 1000
            root.requests = []
            root.settingMsgs = []
            root.imgMsgs = []
        }

        // ---- encoder ----

        function test_encoder_scale_row_moves_to_the_test_offset_which_survives_row_changes() {
            show(encoder)
            verify(rowOf(encoder, "Scale") !== 1)
            select(encoder, encoder.table, "Scale")
            compare(last().offset, Qt.point(0, 0))
            verify(last().table === undefined)
            mouseClick(findChild(encoder.teach, "arrow_up"))
            mouseClick(findChild(encoder.teach, "arrow_right"))
            compare(last().offset, Qt.point(10, 10))
            select(encoder, encoder.table, "Min")
            compare(last(), { srv: "Locate", table: "LinerEncoder", name: "Min" })
            select(encoder, encoder.table, "Scale")
            compare(last().offset, Qt.point(10, 10))
            compare(encoder.scaleX, 10)
        }

        function test_encoder_rows_counts_and_arrows() {
            show(encoder)
            var r = select(encoder, encoder.table, "Max")
            verify(encoder.teach.units === "counts")
            mouseClick(findChild(encoder.teach, "arrow_up"))
            compare(cell("LinerEncoder", "Max", "Y"), 450010)
            mouseClick(findChild(encoder.teach, "arrow_left"))
            compare(cell("LinerEncoder", "Max", "X"), 59990)
            compare(last(), { srv: "Locate", table: "LinerEncoder", name: "Max" })
            compare(r, rowOf(encoder, "Max"))
        }

        // A click on the preview moves an encoder row by the display pixels from the centre, each
        // 1400 / 480 camera pixels of 1.5 hundredths of a mm, times the axis' own counts per mm
        // (linScaleX for X, linScaleY for Y), the other axis unchanged.
        function test_encoder_click_in_counts_data() {
            return [{ tag: "X at 100", scaleX: 100, scaleY: 1000, dx: 48, dy: 0 },
                    { tag: "X at 400", scaleX: 400, scaleY: 1000, dx: 48, dy: 0 },
                    { tag: "Y at 1000", scaleX: 400, scaleY: 1000, dx: 0, dy: 30 },
                    { tag: "both, down and left", scaleX: 250, scaleY: 1000, dx: -20, dy: -16 }]
        }
        function test_encoder_click_in_counts(data) {
            dbEvent.linScaleX = data.scaleX
            dbEvent.linScaleY = data.scaleY
            show(encoder)
            select(encoder, encoder.table, "Min")
            var x = cell("LinerEncoder", "Min", "X")
            var y = cell("LinerEncoder", "Min", "Y")
            var area = findChild(encoder.teach, "clickArea")
            root.requests = []
            mouseClick(area, area.width / 2 + data.dx, area.height / 2 - data.dy)
            var counts = function (pixels, scale) { return pixels * 1400 / 480 * 1.5 * scale / 100 }
            compare(cell("LinerEncoder", "Min", "X"), Number((x + counts(data.dx, data.scaleX)).toFixed(2)))
            compare(cell("LinerEncoder", "Min", "Y"), Number((y + counts(data.dy, data.scaleY)).toFixed(2)))
            compare(root.requests, [{ srv: "Locate", table: "LinerEncoder", name: "Min" }])
        }

        function test_encoder_scale_fields_data() {
            return [{ tag: "accepted", text: "125.5", x: 125.5 }, { tag: "zero", text: "0", x: 100 },
                    { tag: "negative", text: "-1", x: 100 }, { tag: "empty", text: "", x: 100 }]
        }
        function test_encoder_scale_fields(data) {
            show(encoder)
            select(encoder, encoder.table, "Scale")
            var count = root.requests.length
            var f = findChild(encoder, "field_linScaleX")
            verify(f.visible)
            f.forceActiveFocus()
            f.selectAll()
            if (data.text === "")
                keyClick(Qt.Key_Delete)
            else
                typeText(data.text)
            keyClick(Qt.Key_Return)
            compare(dbEvent.linScaleX, data.x)
            compare(root.requests.length, count)  // no move
            dbEvent.linScaleX = 100
            select(encoder, encoder.table, "Min")
            verify(!findChild(encoder, "field_linScaleX").visible || !findChild(encoder, "scaleFields").visible)
        }

        function test_encoder_locked() {
            show(encoder)
            pageEvent.setModify = false
            select(encoder, encoder.table, "Max")
            compare(last().name, "Max")  // selection still moves
            var before = cell("LinerEncoder", "Max", "X")
            mouseClick(findChild(encoder.teach, "arrow_left"))
            var area = findChild(encoder.teach, "clickArea")
            mouseClick(area, 10, 10)
            compare(cell("LinerEncoder", "Max", "X"), before)
            verify(!findChild(encoder.teach, "fieldX").enabled)
            select(encoder, encoder.table, "Scale")
            verify(!findChild(encoder, "field_linScaleX").enabled)
        }

        // ---- placement head and platform ----

        function test_row_roles_data() {
            return [
                { tag: "head, trace position", page: "head", name: "TracePosition", editable: true, sign: 1, marking: true },
                { tag: "head, camera", page: "head", name: "Ucam", editable: false, sign: 0, marking: false },
                { tag: "head, nozzle", page: "head", name: "Head1", editable: true, sign: -1, marking: false },
                { tag: "head, needle", page: "head", name: "Needle", editable: true, sign: -1, marking: false },
                { tag: "platform, origin", page: "platform", name: "Origin", editable: false, sign: 0, marking: false },
                { tag: "platform, dump", page: "platform", name: "Dump", editable: true, sign: 1, marking: false }
            ]
        }
        function test_row_roles(data) {
            var page = data.page === "head" ? head : platform
            var table = data.page === "head" ? "PlacementHead" : "Platform"
            showLoaded(page)
            select(page, page.pointTable, data.name)
            compare(last(), { srv: "Locate", table: table, name: data.name })
            compare(findChild(page.teach, "fieldX").enabled, data.editable)
            compare(findChild(page, "marking").visible, data.marking)
            var before = cell(table, data.name, "X")
            var area = findChild(page.teach, "clickArea")
            mouseClick(area, area.width / 2 + 48, area.height / 2)
            var d = Math.round(48 * 1400 / 480 / 100 * 1.5 * 100) / 100
            fuzzyCompare(cell(table, data.name, "X"), before + data.sign * d, 0.006)
            setCellBack(table, data.name, before)
        }
        function setCellBack(table, name, x) {
            verify(settingDB.execBound("UPDATE [" + table + "] SET [X] = ? WHERE [Name] = ?", [x, name]))
            settingDB.model(table).select()
        }

        function test_marking_only_unlocked() {
            show(head)
            select(head, head.pointTable, "TracePosition")
            pageEvent.setModify = false
            mouseClick(findChild(head, "marking"))
            compare(root.settingMsgs.length, 0)
            pageEvent.setModify = true
            mouseClick(findChild(head, "marking"))
            compare(root.settingMsgs, [{ trace: "start" }])
        }

        function test_apply_assigns_in_order_then_reinitialises_data() {
            return [{ tag: "head", page: "head", cam: "Ucam", chl: "UcamPreview" },
                    { tag: "platform", page: "platform", cam: "Dcam", chl: "Dcam" }]
        }
        function test_apply_assigns_in_order_then_reinitialises(data) {
            var page = data.page === "head" ? head : platform
            var prefix = data.cam.toLowerCase()
            showLoaded(page)
            var order = []
            var spies = ["Name", "Exp", "Focus", "Scale"].map(function (n) {
                var handler = function () { order.push(n + (root.imgMsgs.length > 0 ? " after video" : "")) }
                dbEvent[prefix + n + "Changed"].connect(handler)
                return { n: n, handler: handler }
            })
            var texts = { Name: "sim:" + prefix + "2", Exp: "33", Focus: "44", Scale: "1.25" }
            for (var n in texts) {
                var f = findChild(page, "camera_" + n)
                f.forceActiveFocus()
                f.selectAll()
                typeText(texts[n])
            }
            pageEvent.setModify = false
            mouseClick(findChild(page, "apply"))
            page.apply()
            compare(order, [])
            compare(root.imgMsgs, [])
            pageEvent.setModify = true
            mouseClick(findChild(page, "apply"))
            compare(order, ["Name", "Exp", "Focus", "Scale"])
            compare(root.imgMsgs, ["InitVideo " + data.cam + " " + data.chl])
            compare(dbEvent[prefix + "Scale"], 1.25)
            spies.forEach(function (s) { dbEvent[prefix + s.n + "Changed"].disconnect(s.handler) })
            dbEvent[prefix + "Name"] = "sim:" + prefix
            dbEvent[prefix + "Scale"] = prefix === "ucam" ? 1.5 : 0.8
        }

        function test_camera_scale_above_zero_data() {
            return [{ tag: "zero", text: "0" }, { tag: "negative", text: "-2" }, { tag: "half typed", text: "1." }]
        }
        function test_camera_scale_above_zero(data) {
            showLoaded(head)
            var f = findChild(head, "camera_Scale")
            f.forceActiveFocus()
            f.selectAll()
            typeText(data.text)
            verify(!findChild(head, "apply").enabled)
            head.apply()
            compare(dbEvent.ucamScale, 1.5)
            compare(root.imgMsgs, [])
        }

        function test_a_new_showing_reselects_and_discards_unapplied_edits() {
            showLoaded(platform)
            select(platform, platform.pointTable, "Dump")
            var f = findChild(platform, "camera_Exp")
            f.forceActiveFocus()
            f.selectAll()
            typeText("77")
            root.requests = []
            show(null)
            show(platform)
            compare(root.requests.length, 0)   // 100 ms later
            tryCompare(root.requests, "length", 1, 2000)
            compare(last(), { srv: "Locate", table: "Platform", name: "Dump" })
            compare(f.text, String(dbEvent.dcamExp))
        }

        function test_platform_camera_popup_switches_both_ways() {
            show(platform)
            mouseClick(findChild(platform, "showCamera"))
            tryCompare(platform.cameraPopup, "opened", true)
            compare(root.imgMsgs, ["CloseVideo Ucam ", "OpenVideo Dcam DcamPreview"])
            root.imgMsgs = []
            mouseClick(findChild(platform.cameraPopup.contentItem, "close"))
            tryCompare(platform.cameraPopup, "visible", false)
            compare(root.imgMsgs, ["CloseVideo Dcam ", "OpenVideo Ucam UcamPreview"])
        }

        // Enlarged by the page's own button, a click on the view moves the row by the factor of the
        // normal view: the view is scaled, not the camera's pixels.
        function test_enlarged_head_view() {
            show(head)
            select(head, head.pointTable, "TracePosition")
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)  // two clicks would make a double click
            mouseClick(findChild(head, "enlarge"))
            compare(findChild(head.teach, "live").scale, 3)
            var before = cell("PlacementHead", "TracePosition", "X")
            var area = findChild(head.teach, "clickArea")
            mouseClick(area, area.width / 2 + 48, area.height / 2)
            var d = Math.round(48 * 1400 / 480 / 100 * 1.5 * 100) / 100
            fuzzyCompare(cell("PlacementHead", "TracePosition", "X"), before + d, 0.006)
            setCellBack("PlacementHead", "TracePosition", before)
            mouseClick(findChild(head, "enlarge"))
            compare(findChild(head.teach, "live").scale, 1)
        }
    }
}
