import QtQuick 2.4
import QtTest 1.2
import "qrc:/tools"

// The head-test page: its buttons and what they set or send, the measurement panels, the exclusion
// of the needle and head run-ins, and the clean-up when it is hidden. The tools machine stays
// closed: only the page's writes are looked at.
Item {
    id: root
    width: 1920
    height: 1080

    property var tools: []
    property var video: []
    property var security: []

    Connections {
        target: toolsEvent
        function onCppMsgChanged(msg) { root.tools.push(msg) }
    }
    Connections {
        target: imgEvent
        function onCppMsgChanged(msg) { root.video.push(msg) }
    }
    Connections {
        target: securityEvent
        function onCppMsgChanged(msg) { root.security.push(msg) }
    }

    Component { id: headPage; PageHeadTest { width: 1660; height: 820 } }

    TestCase {
        name: "PageHeadTest"
        when: windowShown

        property Item page

        function button(panel, name) {
            var p = panel === "" ? page : findChild(page, panel)
            var b = findChild(p, name)
            verify(b, panel + "/" + name)
            return b
        }
        function click(panel, name) { mouseClick(button(panel, name)) }
        function panel(name) { return findChild(page, name) }

        function init() {
            page = createTemporaryObject(headPage, root)
            waitForRendering(page)
            root.tools = []
            root.video = []
            root.security = []
            toolsEvent.moveOpt = "Stop"
            toolsEvent.nzlAge1 = false
            toolsEvent.nzlAge2 = false
            toolsEvent.needleAge = false
            toolsEvent.peelAge = false
        }

        function test_gantry_buttons_data() {
            return [{ tag: "X", name: "moveX", opt: "X" }, { tag: "Y", name: "moveY", opt: "Y" },
                    { tag: "XY", name: "moveXY", opt: "XY" }, { tag: "Stop", name: "moveStop", opt: "Stop" }]
        }
        function test_gantry_buttons(data) {
            toolsEvent.moveOpt = data.opt === "Stop" ? "X" : "Stop"
            click("gantryPanel", data.name)
            compare(toolsEvent.moveOpt, data.opt)
        }

        function test_head_init_and_peeler_buttons() {
            click("gantryPanel", "initHead")
            compare(root.security, [{ "srv": "InitHead" }])
            click("gantryPanel", "peelStart")
            verify(toolsEvent.peelAge)
            click("gantryPanel", "peelStop")
            verify(!toolsEvent.peelAge)
        }

        function test_camera_panels_close_the_other_camera_first() {
            click("ucamPanel", "open")
            click("ucamPanel", "close")
            click("dcamPanel", "open")
            click("dcamPanel", "close")
            compare(root.video, [{ "srv": "CloseVideo", "cam": "Dcam" },
                                 { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" },
                                 { "srv": "CloseVideo", "cam": "Ucam" },
                                 { "srv": "CloseVideo", "cam": "Ucam" },
                                 { "srv": "OpenVideo", "cam": "Dcam", "chl": "DcamPreview" },
                                 { "srv": "CloseVideo", "cam": "Dcam" }])
        }

        function test_head_panel_buttons_data() {
            return [{ tag: "head 1", chl: 1 }, { tag: "head 2", chl: 2 }]
        }
        function test_head_panel_buttons(data) {
            var name = "head" + data.chl + "Panel"
            var flag = "nzlAge" + data.chl
            click(name, "start")
            verify(toolsEvent[flag])
            verify(!toolsEvent["nzlAge" + (3 - data.chl)])
            click(name, "stop")
            verify(!toolsEvent[flag])
            click(name, "reset")
            compare(root.tools, [{ "nozzle": "reset", "chl": data.chl }])
        }

        function test_counters_and_measurement_views() {
            toolsEvent.nzlHghRight1 = 4
            toolsEvent.nzlHghWrong1 = 1
            toolsEvent.nzlCcdRight2 = 7
            toolsEvent.nzlCcdWrong2 = 2
            toolsEvent.needleRight = 9
            toolsEvent.needleWrong = 3
            compare(findChild(panel("head1Panel"), "heightCount").text, "高度 4 / 1")
            compare(findChild(panel("head2Panel"), "angleCount").text, "角度 7 / 2")
            compare(findChild(panel("needlePanel"), "needleCount").text, "高度 9 / 3")

            var ccd1 = findChild(panel("head1Panel"), "ccd")
            var ccd2 = findChild(panel("head2Panel"), "ccd")
            toolsEvent.qmlMsg = { "ccd1": "start", "opt": "update", "data": { "state": "CompOK", "sizeH": 82,
                                  "sizeV": 80, "rotation": 2, "centerDeviationX": 3, "centerDeviationY": -4 } }
            compare([ccd1.state, ccd1.compLength, ccd1.compWidth, ccd1.compX, ccd1.compY, ccd1.compRotation],
                    ["CompOK", 82, 80, 3, -4, 2])
            compare(ccd2.state, "NoComp")
            toolsEvent.qmlMsg = { "ccd2": "start", "opt": "update", "data": { "state": "CompErr", "sizeH": 120,
                                  "sizeV": 60, "rotation": 0, "centerDeviationX": 0, "centerDeviationY": 0 } }
            compare(ccd2.state, "CompErr")
            toolsEvent.qmlMsg = { "ccd1": "start", "opt": "clear" }
            compare(ccd1.state, "NoComp")
            compare(ccd2.state, "CompErr")
        }

        function test_needle_start_zeroes_its_counters_and_excludes_the_heads() {
            toolsEvent.needleRight = 5
            toolsEvent.needleWrong = 2
            click("needlePanel", "start")
            compare([toolsEvent.needleRight, toolsEvent.needleWrong, toolsEvent.needleAge], [0, 0, true])
            verify(!panel("head1Panel").enabled && !panel("head2Panel").enabled)
            click("needlePanel", "stop")
            verify(!toolsEvent.needleAge)
            verify(panel("head1Panel").enabled && panel("head2Panel").enabled)
        }

        function test_a_started_head_excludes_the_needle() {
            click("head2Panel", "start")
            verify(!panel("needlePanel").enabled)
            verify(panel("head1Panel").enabled)
            click("head1Panel", "start")
            click("head2Panel", "stop")
            verify(!panel("needlePanel").enabled)
            click("head1Panel", "reset")
            verify(panel("needlePanel").enabled)
        }

        function test_hiding_switches_everything_off() {
            click("gantryPanel", "moveXY")
            click("gantryPanel", "peelStart")
            click("head1Panel", "start")
            click("head2Panel", "start")
            root.video = []
            root.security = []
            page.visible = false
            compare(toolsEvent.moveOpt, "Stop")
            compare([toolsEvent.nzlAge1, toolsEvent.nzlAge2, toolsEvent.needleAge, toolsEvent.peelAge],
                    [false, false, false, false])
            compare(root.video, [{ "srv": "CloseVideo" }])
            compare(root.security, [{ "srv": "InitHead" }])
            page.visible = true
            verify(panel("needlePanel").enabled)
        }
    }
}
