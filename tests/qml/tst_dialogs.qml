import QtQuick 2.4
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/dialogs"

Item {
    id: root
    width: 1920
    height: 1080

    Dialogs { id: hub }

    TestCase {
        name: "Dialogs"
        when: windowShown

        readonly property var popupNames: ["tips", "warning", "alert", "block", "logInfo", "saveFile",
                                           "scanNozzleInfo"]

        function popup(name) { return hub[name] }

        function send(msg) { dialogEvent.qmlMsg = msg }

        function openPopups() {
            return popupNames.filter(function (n) { return popup(n).visible })
        }

        function init() {
            popupNames.forEach(function (n) { popup(n).close() })
            tryCompare(hub.tips, "visible", false)
            hub.logInfo.logInfo.text = ""
            dialogEvent.infoDialog = 0
            editEvent.fileSaved = false
            runpy.reset()
        }

        // Each request kind opens or closes its own popup and no other.
        function test_request_data() {
            return [
                { tag: "tips", msgs: [{ dialog: "tips", content: "hello" }], open: ["tips"], popup: "tips", text: "hello" },
                { tag: "tips close", msgs: [{ dialog: "tips", content: "a" }, { dialog: "tips", opt: "close" }], open: [] },
                { tag: "tips keeps text without content",
                  msgs: [{ dialog: "tips", content: "kept" }, { dialog: "tips", opt: "close" }, { dialog: "tips" }],
                  open: ["tips"], popup: "tips", text: "kept" },
                { tag: "warning", msgs: [{ dialog: "warning", opt: "open", content: "cover" }], open: ["warning"],
                  popup: "warning", text: "cover" },
                { tag: "warning close", msgs: [{ dialog: "warning", opt: "open", content: "x" },
                                               { dialog: "warning", opt: "close" }], open: [] },
                { tag: "warning without opt", msgs: [{ dialog: "warning", content: "x" }], open: [] },
                { tag: "block", msgs: [{ dialog: "block", opt: "open", content: "wait" }], open: ["block"],
                  popup: "block", text: "wait" },
                { tag: "block close", msgs: [{ dialog: "block", opt: "open", content: "w" }, { dialog: "block", opt: "close" }],
                  open: [] },
                { tag: "block unknown opt", msgs: [{ dialog: "block", opt: "show", content: "w" }], open: [] },
                { tag: "alert", msgs: [{ dialog: "alert", opt: "open", content: "fire" }], open: ["alert"],
                  popup: "alert", text: "fire" },
                { tag: "alert close", msgs: [{ dialog: "alert", opt: "open", content: "f" }, { dialog: "alert", opt: "close" }],
                  open: [] },
                { tag: "scan", msgs: [{ dialog: "scan" }], open: ["scanNozzleInfo"] },
                { tag: "save", msgs: [{ dialog: "save" }], open: ["saveFile"] },
                { tag: "error", msgs: [{ dialog: "error", content: "boom" }], open: [] },
                { tag: "no dialog key", msgs: [{ content: "orphan", opt: "open" }], open: [] },
                { tag: "empty map", msgs: [{}], open: [] },
                { tag: "unknown kind", msgs: [{ dialog: "toast", opt: "open" }], open: [] }
            ]
        }

        function test_request(data) {
            data.msgs.forEach(send)
            tryVerify(function () { return JSON.stringify(openPopups()) === JSON.stringify(data.open) }, 1000,
                      "open popups " + JSON.stringify(openPopups()))
            if (data.popup)
                compare(popup(data.popup).message, data.text)
            compare(dialogEvent.infoDialog, 0)
        }

        function test_info_appends() {
            send({ dialog: "info", content: "first" })
            tryCompare(hub.logInfo, "visible", true)
            compare(dialogEvent.infoDialog, 1)
            send({ dialog: "info", content: "second" })
            compare(dialogEvent.infoDialog, 1)
            var area = hub.logInfo.logInfo
            compare(area.getText(0, area.length).split("\u2029").join("\n"), "first\nsecond")

            mouseClick(findChild(hub.logInfo.contentItem, "closeLog"))
            tryCompare(hub.logInfo, "visible", false)
            compare(dialogEvent.infoDialog, 0)
            compare(area.length, 0)
        }

        function test_info_reopens_after_close() {
            send({ dialog: "info", content: "one" })
            tryCompare(hub.logInfo, "visible", true)
            hub.logInfo.close()
            compare(dialogEvent.infoDialog, 0)
            send({ dialog: "info", content: "two" })
            tryCompare(hub.logInfo, "visible", true)
            compare(dialogEvent.infoDialog, 1)
            // Closing other than by its button keeps the text.
            verify(hub.logInfo.logInfo.text.indexOf("one") >= 0)
        }

        // Which popups a press beside their box closes; the others wait for the machine or a button.
        function test_press_data() {
            return [
                { tag: "tips", msg: { dialog: "tips", content: "t" }, popup: "tips", closes: true },
                { tag: "warning", msg: { dialog: "warning", opt: "open", content: "w" }, popup: "warning", closes: true },
                { tag: "scan", msg: { dialog: "scan" }, popup: "scanNozzleInfo", closes: true },
                { tag: "alert", msg: { dialog: "alert", opt: "open", content: "a" }, popup: "alert", closes: false },
                { tag: "block", msg: { dialog: "block", opt: "open", content: "b" }, popup: "block", closes: false },
                { tag: "save", msg: { dialog: "save" }, popup: "saveFile", closes: false }
            ]
        }

        function test_press(data) {
            send(data.msg)
            tryCompare(popup(data.popup), "visible", true)
            mouseClick(popup(data.popup).contentItem, 20, 20)
            wait(50)
            compare(popup(data.popup).visible, !data.closes)
        }

        function test_save_data() {
            return [
                { tag: "yes, saved", button: "yesButton", result: "ok", saved: true, tips: false, calls: 1 },
                { tag: "yes, save failed", button: "yesButton", result: "RunPy::callFunc failed to execute function: file.edit_backup",
                  saved: false, tips: "保存失败!", calls: 1, stays: true },
                { tag: "yes, the job file changed since", button: "yesButton", result: "changed",
                  saved: false, tips: "文件已在编辑之外被修改, 不能保存!", calls: 1, stays: true },
                { tag: "no", button: "noButton", result: "ok", saved: true, tips: false, calls: 0 }
            ]
        }

        function test_save(data) {
            runpy.setResult("file.edit_backup", data.result)
            send({ dialog: "save" })
            tryCompare(hub.saveFile, "visible", true)
            mouseClick(findChild(hub.saveFile.contentItem, data.button))
            // A failed save keeps the question open until a save succeeds or the answer is "否".
            if (data.stays) {
                tryCompare(hub.tips, "visible", true)
                compare(hub.saveFile.visible, true)
            } else {
                tryCompare(hub.saveFile, "visible", false)
            }
            compare(editEvent.fileSaved, data.saved)
            compare(runpy.calls.length, data.calls)
            if (data.calls) {
                compare(runpy.calls[0].name, "file.edit_backup")
                compare(runpy.calls[0].args, ["save"])
            }
            compare(hub.tips.visible, data.tips !== false)
            if (data.tips)
                compare(hub.tips.message, data.tips)
        }

        // A text far longer than a box holds: it wraps, shrinks and is cut inside its area, at the
        // design size and in a smaller window.
        readonly property string longText: "气压不足，请检查气泵与气管是否连接正常，然后重新启动机器。" +
            "/home/pi/Desktop/rurud/a_very_long_file_name_without_any_place_to_break_it.job " +
            "Socket initialization failed, the machine is not connected. ".repeat(20)

        function sized(w, h) {
            root.Window.window.width = w
            root.Window.window.height = h
            root.width = w
            root.height = h
            tryCompare(hub.tips.contentItem, "width", w)
        }

        function cleanup() { sized(1920, 1080) }

        // The rectangle of `item` in the coordinates of `popup`'s box.
        function inBox(popup, item) {
            var p = item.mapToItem(popup.box, 0, 0)
            return { x: p.x, y: p.y, right: p.x + item.width, bottom: p.y + item.height }
        }

        function verifyInside(popup, item, what) {
            var r = inBox(popup, item)
            var slack = 0.5
            verify(r.x >= -slack && r.y >= -slack && r.right <= popup.box.width + slack
                   && r.bottom <= popup.box.height + slack,
                   what + " at " + JSON.stringify(r) + " outside the box " + popup.box.width + " x " + popup.box.height)
        }

        function test_long_text_data() {
            var rows = []
            var sizes = [[1920, 1080], [1280, 720]]
            var kinds = [{ popup: "tips", msg: { dialog: "tips" } },
                         { popup: "alert", msg: { dialog: "alert", opt: "open" } },
                         { popup: "block", msg: { dialog: "block", opt: "open" } }]
            sizes.forEach(function (s) {
                kinds.forEach(function (k) {
                    rows.push({ tag: k.popup + " " + s[0] + "x" + s[1], w: s[0], h: s[1], popup: k.popup, msg: k.msg })
                })
            })
            return rows
        }

        function test_long_text(data) {
            sized(data.w, data.h)
            var msg = JSON.parse(JSON.stringify(data.msg))
            msg.content = longText
            send(msg)
            var popup = hub[data.popup]
            tryCompare(popup, "visible", true)
            var text = findChild(popup.contentItem, "message")
            verifyInside(popup, text, "message area")
            verify(text.lineCount > 1, "wrapped into " + text.lineCount + " lines")
            verify(text.contentWidth <= text.width + 0.5, "text " + text.contentWidth + " wide in " + text.width)
            verify(text.contentHeight <= text.height + 0.5, "text " + text.contentHeight + " high in " + text.height)
            verify(text.truncated, "the rest is cut with an ellipsis")
        }

        // A refusal of the Run as the run writes it: two groups of five names and the count of the
        // others, and the way out for the five of them beside the design.
        function runRefusal(name) {
            var names = [], beside = []
            for (var i = 1; i <= 10; ++i)
                names.push(name(i) + " (拼板 " + (i + 2) + ")")
            beside = names.slice(5)
            return "以下元件的贴装坐标或角度不是有效数字, 无法运行:\n" + names.slice(0, 5).join(", ") + ", 另有 12 个\n"
                + "以下元件不在电路板上或超出行程, 无法运行:\n" + names.slice(5).join(", ") + ", 另有 37 个\n"
                + "其中以下元件在设计范围之外: 若位置无误, 请在\"坐标列表\"的实时画面上移动确认, 或用\"校正\"确认:\n"
                + beside.join(", ") + ", 另有 30 个"
        }
        // The rectangle of the popup's box on the window, as drawn (the box is shrunk in a small window).
        function onWindow(popup) {
            var b = popup.box
            var from = b.mapToItem(popup.contentItem, 0, 0), to = b.mapToItem(popup.contentItem, b.width, b.height)
            return { x: from.x, y: from.y, right: to.x, bottom: to.y }
        }

        // A refusal of `count` lines, one component a line.
        function refusalLines(count) {
            var lines = []
            for (var i = 1; i <= count; ++i)
                lines.push("C" + (1000 + i) + " (拼板 2) 在底边之下")
            return lines.join("\n")
        }

        // A warning is read whole at the dialogs' size: its box grows with the text, within the
        // window as drawn, and its text is drawn at the dialogs' size whatever the window's; a text
        // longer than the window scrolls.
        function test_warning_shows_its_text_whole_data() {
            var rows = []
            var texts = [
                { tag: "the Run's refusal", text: runRefusal(function (i) { return "C" + (1000 + i) }) },
                { tag: "the Run's refusal, names of 40 characters",
                  text: runRefusal(function (i) { return "CONNECTOR_BOARD_EDGE_POWER_INPUT_J" + (100000 + i) }) },
                { tag: "a text longer than the window", text: longText.repeat(6), scrolls: true }
            ]
            texts.forEach(function (t) {
                [[1920, 1080], [1280, 720]].forEach(function (s) {
                    rows.push({ tag: t.tag + " " + s[0] + "x" + s[1], w: s[0], h: s[1], text: t.text, scrolls: !!t.scrolls })
                })
            })
            // Taller than the window less its edges from 22 lines at 1280 x 720, from 18 at 800 x 600.
            ;[20, 21, 22, 23].forEach(function (n) {
                rows.push({ tag: n + " lines 1280x720", w: 1280, h: 720, text: refusalLines(n), scrolls: n >= 22 })
                rows.push({ tag: n + " lines 800x600", w: 800, h: 600, text: refusalLines(n), scrolls: true })
            })
            return rows
        }
        function test_warning_shows_its_text_whole(data) {
            sized(data.w, data.h)
            send({ dialog: "warning", opt: "open", content: data.text })
            tryCompare(hub.warning, "opened", true)
            var text = findChild(hub.warning.contentItem, "message")
            var view = findChild(hub.warning.contentItem, "messageView")
            compare(text.text, data.text)
            var box = onWindow(hub.warning)
            verify(box.x >= 0 && box.y >= 0 && box.right <= data.w + 0.5 && box.bottom <= data.h + 0.5,
                   "the box " + JSON.stringify(box) + " in a window of " + data.w + " x " + data.h)
            compare(text.fontInfo.pixelSize, 20)
            var top = text.mapToItem(null, 0, 0), below = text.mapToItem(null, 0, text.fontInfo.pixelSize)
            fuzzyCompare(below.y - top.y, 20, 0.01, "the text drawn 20 px high")
            verify(!text.truncated)
            verifyInside(hub.warning, view, "the text")
            verify(text.contentWidth <= view.width + 0.5, "lines " + text.contentWidth + " wide in " + view.width)
            if (!data.scrolls) {
                verify(hub.warning.box.width > 320 && hub.warning.box.height > 120, "the box grew")
                compare(view.height, text.height, "every line in view")
                return
            }
            verify(view.height < text.height, "the text runs beyond the window")
            mouseWheel(view, view.width / 2, view.height / 2, 0, -120 * 40)
            tryVerify(function () { return view.atYEnd }, 3000, "scrolled to the last line")
            verify(hub.warning.visible, "scrolling does not press the warning away")
        }

        // A warning of two short lines keeps a readable size instead of shrinking to fit one line.
        function test_short_text_size_data() {
            return [
                { tag: "alert", popup: "alert", msg: { dialog: "alert", opt: "open" }, px: 20 },
                { tag: "warning", popup: "warning", msg: { dialog: "warning", opt: "open" }, px: 16 },
                { tag: "tips", popup: "tips", msg: { dialog: "tips" }, px: 16 },
                { tag: "block", popup: "block", msg: { dialog: "block", opt: "open" }, px: 20 }
            ]
        }

        function test_short_text_size(data) {
            var msg = JSON.parse(JSON.stringify(data.msg))
            msg.content = "机器未连接，请检查网线与电源。"
            send(msg)
            var popup = hub[data.popup]
            tryCompare(popup, "visible", true)
            var text = findChild(popup.contentItem, "message")
            verify(!text.truncated)
            verify(text.fontInfo.pixelSize >= data.px, "drawn at " + text.fontInfo.pixelSize + " px")
        }

        // Every part of every dialog lies inside its box, at both sizes.
        function test_children_inside_box_data() {
            return [{ tag: "1920x1080", w: 1920, h: 1080 }, { tag: "1280x720", w: 1280, h: 720 }]
        }

        function test_children_inside_box(data) {
            sized(data.w, data.h)
            popupNames.forEach(function (n) {
                var p = popup(n)
                p.open()
                tryCompare(p, "opened", true)
                for (var i = 0; i < p.box.children.length; ++i) {
                    var child = p.box.children[i]
                    if (child.visible && child.width > 0)
                        verifyInside(p, child, n + " child " + i + " (" + child + ")")
                }
                p.close()
            })
        }

        function test_log_wraps_long_lines() {
            sized(1280, 720)
            send({ dialog: "info", content: longText })
            tryCompare(hub.logInfo, "visible", true)
            var flick = findChild(hub.logInfo.contentItem, "logFlick")
            var area = hub.logInfo.logInfo
            verifyInside(hub.logInfo, flick, "log area")
            verify(area.width <= flick.width + 0.5, "log text " + area.width + " wide in " + flick.width)
            verify(area.contentWidth <= flick.width + 0.5)
            verify(area.lineCount > 3)
        }

        function test_scan_shows_enabled_heads() {
            dbEvent.head1Enable = true
            dbEvent.head2Enable = false
            dbEvent.nozzleHead1 = "N08"
            dbEvent.nozzleRadiusH1 = 0.4
            dbEvent.nozzleRadiusV1 = 0.35
            send({ dialog: "scan" })
            tryCompare(hub.scanNozzleInfo, "visible", true)
            var line1 = findChild(hub.scanNozzleInfo.contentItem, "head1Line")
            var line2 = findChild(hub.scanNozzleInfo.contentItem, "head2Line")
            compare(line1.text, " 贴头1 --N08  H:0.4 V:0.35")
            verify(line1.visible)
            verify(!line2.visible)
        }

        // The popup closes 3 s after it opened; a second request while open does not restart that
        // (a restarted timer would close it no sooner than 3 s after the second request).
        function test_scan_closes_itself() {
            send({ dialog: "scan" })
            tryCompare(hub.scanNozzleInfo, "visible", true)
            var opened = Date.now()
            wait(2000)
            send({ dialog: "scan" })
            var second = Date.now() - opened
            verify(hub.scanNozzleInfo.visible)
            tryCompare(hub.scanNozzleInfo, "visible", false, 10000)
            var closed = Date.now() - opened
            verify(closed >= 2900, "closed after " + closed + " ms")
            verify(closed < second + 3000, "closed after " + closed + " ms, second request at " + second)
        }
    }
}
