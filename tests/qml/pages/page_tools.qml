import QtQuick 2.4
import QtTest 1.2
import "qrc:/tools"

// The tools form with its tabs and the machine's open and close, the scope page's requests and
// chart, and the lamp page.
Item {
    id: root
    width: 1920
    height: 1080

    property var machineMsgs: []
    property var scopeMsgs: []

    Connections {
        target: toolsEvent
        function onCppMsgChanged(msg) {
            if (msg.machine !== undefined)
                root.machineMsgs.push(msg.machine)
            if (msg.ccdScope !== undefined)
                root.scopeMsgs.push(msg)
        }
    }

    PageToolsForm { id: form; visible: false }
    PageCcdScope { id: scope; visible: false; width: 1400; height: 900 }
    Component { id: lampPage; PageLampTest { width: 1000; height: 600 } }

    SignalSpy { id: lampSpy; target: securityEvent; signalName: "lampChanged" }

    TestCase {
        name: "PageTools"
        when: windowShown

        readonly property var tabTable: [
            { tab: "tabCcd", value: "ccdInit", label: "CCD" }, { tab: "tabUcam", value: "ucamInit", label: "上相机测试" },
            { tab: "tabDcam", value: "dcamInit", label: "下相机测试" }, { tab: "tabLamp", value: "lampInit", label: "三色灯测试" },
            { tab: "tabHead", value: "headInit", label: "贴装头测试" }, { tab: "tabNozzle", value: "nozzleInit", label: "吸嘴库测试" },
            { tab: "tabPickPlace", value: "pickPlaceInit", label: "视觉机械手" }]

        function visiblePages() {
            var area = findChild(form, "pageArea")
            var out = []
            for (var i = 0; i < area.children.length; ++i)
                if (area.children[i].visible)
                    out.push(area.children[i].objectName)
            return out
        }

        function initTestCase() {
            verify(simulator.start())
            compare(toolsEvent.currentPage, "ccdInit")
        }
        function init() {
            root.machineMsgs = []
            root.scopeMsgs = []
        }
        function cleanup() {
            form.visible = false
            scope.visible = false
            wait(60)
        }

        function test_a_tabs_and_one_visible_page() {
            form.visible = true
            waitForRendering(form)
            compare(visiblePages(), ["ccdInit"])
            for (var i = 0; i < tabTable.length; ++i) {
                var row = tabTable[i]
                var tab = findChild(form, row.tab)
                verify(tab, row.tab)
                compare(tab.label, row.label, row.tab)
                mouseClick(tab)
                compare(toolsEvent.currentPage, row.value)
                compare(visiblePages(), [row.value])
                for (var j = 0; j < tabTable.length; ++j)
                    compare(findChild(form, tabTable[j].tab).pressed, i === j, tabTable[j].tab)
            }
        }

        function test_b_open_after_50_ms_close_at_hide_and_no_open_or_close_on_a_tab_change() {
            toolsEvent.currentPage = "lampInit"
            form.visible = true
            compare(root.machineMsgs, [])
            tryCompare(root, "machineMsgs", ["open"], 1000)
            mouseClick(findChild(form, "tabNozzle"))
            mouseClick(findChild(form, "tabLamp"))
            wait(100)
            compare(root.machineMsgs, ["open"])
            form.visible = false
            compare(root.machineMsgs, ["open", "close"])
            // Shown again: the last tab, and one open.
            form.visible = true
            compare(visiblePages(), ["lampInit"])
            tryCompare(root, "machineMsgs", ["open", "close", "open"], 1000)
        }

        function test_c_a_form_hidden_within_50_ms_sends_no_late_open() {
            form.visible = true
            form.visible = false
            wait(150)
            compare(root.machineMsgs, ["close"])
        }

        function test_scope_asks_the_exposure_50_ms_after_showing_and_on_a_choice() {
            scope.visible = true
            compare(root.scopeMsgs.length, 0)
            tryCompare(root.scopeMsgs, "length", 1, 1000)
            compare(root.scopeMsgs[0], { "ccdScope": "getExp", "chl": "1" })
            var nozzle = findChild(scope, "nozzle")
            nozzle.currentIndex = 1
            nozzle.activated(1)
            compare(root.scopeMsgs[1], { "ccdScope": "getExp", "chl": "2" })
            // A page hidden before its 50 ms asks nothing.
            scope.visible = false
            scope.visible = true
            scope.visible = false
            wait(120)
            compare(root.scopeMsgs.length, 2)
            nozzle.currentIndex = 0
        }

        function test_scope_exposure_field_data() {
            return [
                { tag: "within", typed: "1234", sent: "1234" },
                { tag: "upper bound", typed: "2000", sent: "2000" },
                { tag: "zero", typed: "0", sent: "0" },
                { tag: "above 2000", typed: "2500", sent: "" },
                { tag: "no sign taken", typed: "-5", sent: "5" }
            ]
        }
        function test_scope_exposure_field(data) {
            scope.visible = true
            tryCompare(root.scopeMsgs, "length", 1, 1000)
            root.scopeMsgs = []
            var field = findChild(scope, "exposure")
            mouseClick(field)
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < data.typed.length; ++i)
                keyClick(data.typed.charAt(i))
            keyClick(Qt.Key_Return)
            if (data.sent !== "")
                compare(root.scopeMsgs, [{ "ccdScope": "setExp", "chl": "1", "exp": data.sent }])
            else
                compare(root.scopeMsgs, [])
        }

        function test_scope_shows_the_exposure_reply_and_asks_for_a_read_out() {
            scope.visible = true
            toolsEvent.qmlMsg = { "ccdScope": "exposure", "exp": 777 }
            compare(scope.exposureText, "777")
            root.scopeMsgs = []
            mouseClick(findChild(scope, "measure"))
            compare(root.scopeMsgs.filter(function (m) { return m.ccdScope === "updateChart" }),
                    [{ "ccdScope": "updateChart", "chl": "1" }])
        }

        function readOut(f) {
            var data = {}
            // Keys in no particular order: the page draws them in index order.
            for (var i = 1099; i >= 0; --i)
                data[String(i)] = f(i)
            return { "updateChart": "start", "data": data }
        }

        function test_scope_a_second_read_out_replaces_the_first() {
            var series = scope.series
            toolsEvent.qmlMsg = readOut(function (i) { return (i * 3) % 3316 })
            compare(series.count, 1100)
            toolsEvent.qmlMsg = readOut(function (i) { return 3315 - i })
            compare(series.count, 1100)
            for (var i = 0; i < 1100; i += 137) {
                compare(series.at(i).x, i)
                compare(series.at(i).y, 3315 - i)
            }
            compare(series.at(1099).y, 2216)
            var chart = findChild(scope, "chart")
            compare(chart.title, "CCD ADC Value")
            compare(chart.animationOptions, 0)
            var ax = series.axisX, ay = series.axisY
            compare([ax.min, ax.max, ax.tickCount], [0, 1100, 12])
            compare([ay.min, ay.max, ay.tickCount], [0, 3500, 8])
        }

        function test_lamp_buttons_set_the_lamp_on_every_press_and_the_picture_follows_only_them() {
            var page = createTemporaryObject(lampPage, root)
            waitForRendering(page)
            var lenses = ["lensRed", "lensYellow", "lensGreen"]
            lenses.forEach(function (n) { verify(!findChild(page, n).lit, n) })
            lampSpy.clear()
            mouseClick(findChild(page, "red"))
            mouseClick(findChild(page, "red"))
            compare(lampSpy.count, 2)
            compare(securityEvent.lamp, "Red")
            verify(findChild(page, "lensRed").lit)
            securityEvent.lamp = "Green"
            verify(findChild(page, "lensRed").lit)
            verify(!findChild(page, "lensGreen").lit)
            mouseClick(findChild(page, "yellow"))
            compare(securityEvent.lamp, "Yellow")
            verify(findChild(page, "lensYellow").lit && !findChild(page, "lensRed").lit)
            mouseClick(findChild(page, "green"))
            compare(securityEvent.lamp, "Green")
            compare(findChild(page, "title").text, "三色灯测试")
            compare(findChild(page, "instruction").text, "单击相应的按钮,三色灯显示相应的颜色")
        }

        function cleanupTestCase() { simulator.stop() }
    }
}
