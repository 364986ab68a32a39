import QtQuick 2.4
import QtTest 1.2
import "qrc:/tools"

// The top-camera page: the taught position, "确认位置", the focus field and the scale button; the
// template list refilled on showing; the bulk test request; the bulk-bank popups (a save stores the
// texts exactly, a failed save says so and stays open; an export fills the fields and chooses the
// template, a missing row changes nothing).
Item {
    id: root
    width: 1920
    height: 1080

    property var tools: []
    property var security: []
    property var video: []
    property var dialogs: []

    Connections {
        target: toolsEvent
        function onCppMsgChanged(msg) { root.tools.push(msg) }
    }
    Connections {
        target: securityEvent
        function onCppMsgChanged(msg) { root.security.push(msg) }
    }
    Connections {
        target: imgEvent
        function onCppMsgChanged(msg) { root.video.push(msg) }
    }
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(msg) { root.dialogs.push(msg) }
    }

    Component { id: ucamPage; PageUcamTest { width: 1660; height: 900; visible: false } }

    TestCase {
        name: "PageUcamTest"
        when: windowShown

        function show() {
            var page = createTemporaryObject(ucamPage, root)
            page.visible = true
            return page
        }
        function child(item, name) {
            var c = findChild(item, name)
            verify(c, name)
            return c
        }
        function fill(page, values) {
            for (var k in values)
                child(page, k).text = values[k]
        }
        function row(name) {
            var rows = settingDB.query("SELECT * FROM [BulkBank] WHERE [Name] = ?", [name])
            return rows.length > 0 ? rows[0] : null
        }

        function init() {
            root.tools = []
            root.security = []
            root.video = []
            root.dialogs = []
        }

        function test_position_confirm_and_scale() {
            var page = show()
            var teach = child(page, "teach")
            teach.arrow("right")
            teach.arrow("up")
            compare(root.security[root.security.length - 1], { "srv": "Locate", "offset": Qt.point(0.03, 0.03) })
            mouseClick(child(page, "confirm"))
            compare(toolsEvent.pickPos, Qt.point(0.03, 0.03))
            mouseClick(child(page, "scale"))
            compare(root.tools, [{ "ucamscale": "calculate" }])
            var focus = child(page, "focus")
            focus.text = "42"
            focus.editingFinished()
            compare(imgEvent.ucamFocus, 42)
        }

        function test_hiding_closes_the_camera() {
            var page = show()
            page.visible = false
            compare(root.video, [{ "srv": "CloseVideo", "cam": "Ucam" }])
        }

        // The picture shown before the camera's video is on is one left from earlier: it is marked
        // as still, and a move of the camera, however asked for, turns the video on, so the picture
        // follows the camera. "关闭" makes it still again, until the next move.
        function test_a_move_shows_the_live_picture_data() {
            // Each move n goes somewhere else.
            return [{ tag: "an arrow", move: function (teach, n) { teach.arrow("up") } },
                    { tag: "a click on the picture", move: function (teach, n) { teach.click(10, 10) } },
                    { tag: "a slider", move: function (teach, n) { teach.slide("Y", 40 + n) } },
                    { tag: "a typed value", move: function (teach, n) { teach.typed("X", String(12.5 + n)); teach.typingDone() } }]
        }
        function test_a_move_shows_the_live_picture(data) {
            var page = show()
            var mark = child(page, "stillMark")
            var opening = { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" }
            verify(mark.visible)
            data.move(child(page, "teach"), 0)
            verify(root.security.length > 0, "the camera moves")
            compare(root.video, [opening])
            verify(!mark.visible)
            data.move(child(page, "teach"), 1)
            compare(root.video, [opening], "the video is turned on once")
            mouseClick(child(page, "shut"))
            verify(mark.visible)
            data.move(child(page, "teach"), 2)
            compare(root.video, [opening, { "srv": "CloseVideo", "cam": "Ucam" }, opening])
            verify(!mark.visible)
        }

        function test_templates_refilled_on_showing() {
            var page = show()
            var before = page.templates.length
            verify(before > 0, "the install directory holds bulk templates")
            compare(child(page, "templateBox").currentIndex, -1)
            var names = runpy.callFunc("image.temp_img", ["get-list", "", ".bulk"])
            compare(page.templates, names.map(function (n) { return n.substring(0, n.length - 5) }))
            page.visible = false
            page.visible = true
            compare(page.templates.length, before)
        }

        function test_bulk_test_request() {
            var page = show()
            child(page, "templateBox").currentIndex = 0
            fill(page, { "max": "4", "roiX": "1200", "roiY": "1000", "v1": "0.5", "v2": "", "v3": "3" })
            mouseClick(child(page, "bulkTest"))
            compare(root.tools, [{ "bulkTest": "start", "bulk": page.templates[0], "max": "4", "roix": "1200",
                                   "roiy": "1000", "v1": "0.5", "v2": "", "v3": "3" }])
        }

        function test_save_stores_the_texts_exactly() {
            var page = show()
            var box = child(page, "templateBox")
            box.model = ["it's \"quoted\""]
            box.currentIndex = 0
            fill(page, { "max": "7", "roiX": "1300", "roiY": "900", "v1": "0.6", "v2": "", "v3": "" })
            var other = row("Bulk06")
            mouseClick(child(page, "saveBulk"))
            var popup = page.importPopup
            tryVerify(function () { return popup.opened }, 1000)
            popup.names.currentIndex = 4
            mouseClick(child(popup.contentItem, "action"))
            tryVerify(function () { return !popup.visible }, 1000)
            var saved = row("Bulk05")
            compare(saved.Bulk, "it's \"quoted\"")
            compare(String(saved.RoiX), "1300")
            compare(String(saved.RoiY), "900")
            compare(String(saved.Max), "7")
            compare(String(saved.V1), "0.6")
            compare(String(saved.V2), "")
            compare(row("Bulk06"), other)
            compare(root.dialogs, [])
        }

        function test_failed_save_says_so_and_stays_open() {
            var page = show()
            verify(settingDB.execBound("ALTER TABLE [BulkBank] RENAME TO [BulkBankAway]"))
            mouseClick(child(page, "saveBulk"))
            var popup = page.importPopup
            tryVerify(function () { return popup.opened }, 1000)
            mouseClick(child(popup.contentItem, "action"))
            compare(root.dialogs, [{ "dialog": "tips", "content": "保存失败!" }])
            verify(popup.visible)
            mouseClick(child(popup.contentItem, "closeButton"))
            tryVerify(function () { return !popup.visible }, 1000)
            verify(settingDB.execBound("ALTER TABLE [BulkBankAway] RENAME TO [BulkBank]"))
        }

        // Nothing is written when the row is missing or a field holds what its validator refuses.
        function test_refused_save_data() {
            return [{ tag: "no such row", values: {}, missing: true, tips: "保存失败!" },
                    { tag: "RoiX below its range", values: { "roiX": "50" }, missing: false, tips: "输入无效!" },
                    { tag: "V1 above its range", values: { "v1": "1.5" }, missing: false, tips: "输入无效!" },
                    { tag: "maximum empty", values: { "max": "" }, missing: false, tips: "输入无效!" }]
        }
        function test_refused_save(data) {
            var page = show()
            child(page, "templateBox").currentIndex = 0
            fill(page, { "max": "5", "roiX": "1000", "roiY": "1000", "v1": "0.5", "v2": "", "v3": "" })
            fill(page, data.values)
            var before = row("Bulk07")
            if (data.missing)
                verify(settingDB.execBound("DELETE FROM [BulkBank] WHERE [Name] = ?", ["Bulk07"]))
            mouseClick(child(page, "saveBulk"))
            var popup = page.importPopup
            tryVerify(function () { return popup.opened }, 1000)
            popup.names.currentIndex = 6
            mouseClick(child(popup.contentItem, "action"))
            compare(root.dialogs, [{ "dialog": "tips", "content": data.tips }])
            verify(popup.visible)
            compare(row("Bulk07"), data.missing ? null : before)
            mouseClick(child(popup.contentItem, "closeButton"))
            tryVerify(function () { return !popup.visible }, 1000)
            if (data.missing)
                verify(settingDB.execBound("INSERT INTO [BulkBank] ([Name], [X], [Y], [RoiX], [RoiY], [Bulk], [Max], [Material], [Rotation], [V1], [V2], [V3]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                           [before.Name, before.X, before.Y, before.RoiX, before.RoiY, before.Bulk, before.Max,
                                            before.Material, before.Rotation, before.V1, before.V2, before.V3]))
        }

        function test_export_fills_the_fields() {
            var page = show()
            var box = child(page, "templateBox")
            verify(page.templates.length > 0)
            var name = page.templates[page.templates.length - 1]
            verify(settingDB.execBound("UPDATE [BulkBank] SET [Bulk] = ?, [RoiX] = ?, [RoiY] = ?, [Max] = ?, [V1] = ?, [V2] = ?, [V3] = ? WHERE [Name] = ?",
                                       [name, 1111, 999, 3, 0.7, 12, 20, "Bulk09"]))
            mouseClick(child(page, "exportBulk"))
            var popup = page.exportPopup
            tryVerify(function () { return popup.opened }, 1000)
            popup.names.currentIndex = 8
            mouseClick(child(popup.contentItem, "action"))
            tryVerify(function () { return !popup.visible }, 1000)
            compare(box.currentText, name)
            compare(child(page, "roiX").text, "1111")
            compare(child(page, "roiY").text, "999")
            compare(child(page, "max").text, "3")
            compare(child(page, "v1").text, "0.7")
            compare(child(page, "v2").text, "12")
            compare(child(page, "v3").text, "20")
        }

        function test_export_of_a_template_not_listed_selects_none() {
            var page = show()
            child(page, "templateBox").currentIndex = 0
            verify(settingDB.execBound("UPDATE [BulkBank] SET [Bulk] = ? WHERE [Name] = ?", ["gone", "Bulk10"]))
            mouseClick(child(page, "exportBulk"))
            var popup = page.exportPopup
            tryVerify(function () { return popup.opened }, 1000)
            popup.names.currentIndex = 9
            mouseClick(child(popup.contentItem, "action"))
            compare(child(page, "templateBox").currentIndex, -1)
        }

        function test_export_of_a_missing_row_changes_nothing() {
            var page = show()
            verify(settingDB.execBound("DELETE FROM [BulkBank] WHERE [Name] = ?", ["Bulk11"]))
            fill(page, { "roiX": "1234" })
            mouseClick(child(page, "exportBulk"))
            var popup = page.exportPopup
            tryVerify(function () { return popup.opened }, 1000)
            popup.names.currentIndex = 10
            mouseClick(child(popup.contentItem, "action"))
            verify(popup.visible)
            compare(child(page, "roiX").text, "1234")
            popup.close()
        }
    }
}
