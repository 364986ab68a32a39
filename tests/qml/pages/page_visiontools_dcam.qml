import QtQuick 2.4
import QtTest 1.2
import "qrc:/tools"

// The platform-camera page: its opening 50 ms after showing (head list, the scale copy, the air pump,
// the nozzle height, the algorithm list) and what hiding undoes, one "InitHead" per change of the head
// text, the head requests (none with no head enabled) and the algorithm test.
Item {
    id: root
    width: 1920
    height: 1080

    property var tools: []
    property var security: []
    property var video: []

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

    Component { id: dcamPage; PageDcamTest { width: 1660; height: 900; visible: false } }

    TestCase {
        name: "PageDcamTest"
        when: windowShown

        function show() {
            var page = createTemporaryObject(dcamPage, root)
            page.visible = true
            tryVerify(function () { return securityEvent.airPum }, 1000)
            return page
        }
        function child(page, name) {
            var c = findChild(page, name)
            verify(c, name)
            return c
        }
        function initHeads() { return root.security.filter(function (m) { return m.srv === "InitHead" }).length }

        function init() {
            root.tools = []
            root.security = []
            root.video = []
            dbEvent.head1Enable = true
            dbEvent.head2Enable = true
            securityEvent.airPum = false
            toolsEvent.dcamScale = 0
        }

        // The found centre as the operator reads it: two numbers, not the type's own text.
        function test_the_centre_shows_as_numbers_data() {
            return [{ tag: "origin", point: Qt.point(0, 0), text: "center:0.00, 0.00" },
                    { tag: "signed", point: Qt.point(12.5, -6.75), text: "center:12.50, -6.75" }]
        }
        function test_the_centre_shows_as_numbers(data) {
            var page = show()
            toolsEvent.center = data.point
            compare(child(page, "centerLabel").text, data.text)
            toolsEvent.center = Qt.point(0, 0)
        }

        function test_opening_fills_and_copies() {
            dbEvent.dcamScale = 0.8
            dbEvent.shootingHeightBase = -31
            var page = show()
            compare(page.heads, ["Head1", "Head2"])
            compare(page.chl, 1)
            compare(toolsEvent.dcamScale, 0.8)
            compare(child(page, "nozzleHeight").text, "-30.20")
            compare(page.algorithms[0], "ROI")
            verify(page.algorithms.indexOf("Threshold") > 0, String(page.algorithms))
            compare(initHeads(), 1)
        }

        function test_thickness_recomputes_the_height_only_when_edited() {
            dbEvent.shootingHeightBase = -31
            var page = show()
            dbEvent.shootingHeightBase = -30
            compare(child(page, "nozzleHeight").text, "-30.20")
            var thickness = child(page, "thickness")
            thickness.text = "0.5"
            thickness.editingFinished()
            compare(child(page, "nozzleHeight").text, "-29.50")
        }

        function test_hiding_undoes_the_opening() {
            var page = show()
            root.security = []
            page.visible = false
            compare(root.security, [{ "srv": "InitHead" }])
            compare(root.video, [{ "srv": "CloseVideo", "cam": "Dcam" }])
            verify(!securityEvent.airPum)
        }

        function test_hidden_before_the_opening_starts_nothing() {
            var page = createTemporaryObject(dcamPage, root)
            page.visible = true
            wait(10)
            page.visible = false
            wait(150)
            verify(!securityEvent.airPum)
            compare(page.heads, [])
        }

        function test_head_change_initialises_once_and_sets_the_channel() {
            var page = show()
            root.security = []
            var box = child(page, "headBox")
            box.currentIndex = 1
            compare(page.chl, 2)
            compare(root.security, [{ "srv": "InitHead" }])
        }

        function test_head_requests_data() {
            return [
                { tag: "suck", name: "suck", msg: { "dcamTest": "valve", "valve": "Suck", "chl": 2 } },
                { tag: "blow", name: "blow", msg: { "dcamTest": "valve", "valve": "Blow", "chl": 2 } },
                { tag: "close", name: "close", msg: { "dcamTest": "valve", "valve": "Close", "chl": 2 } },
                { tag: "move", name: "move2Dcam", msg: { "dcamTest": "move2Dcam", "chl": 2 } },
                { tag: "up", name: "up", msg: { "dcamTest": "setHeight", "height": -5, "chl": 2 } },
                { tag: "down", name: "down", msg: { "dcamTest": "setHeight", "height": "-12.5", "chl": 2 } },
                { tag: "angle", name: "calAngle", msg: { "dcamTest": "calAngle", "chl": 2 } }
            ]
        }
        function test_head_requests(data) {
            dbEvent.head1Enable = false
            var page = show()
            compare(page.chl, 2)
            child(page, "nozzleHeight").text = "-12.5"
            root.tools = []
            mouseClick(child(page, data.name))
            compare(root.tools, [data.msg])
        }

        function test_no_head_enabled_sends_nothing() {
            dbEvent.head1Enable = false
            dbEvent.head2Enable = false
            var page = show()
            compare(page.heads, [])
            compare(page.chl, 1)
            root.tools = []
            for (var name of ["suck", "blow", "close", "move2Dcam", "up", "down", "calAngle"])
                mouseClick(child(page, name))
            compare(root.tools, [])
            compare(initHeads(), 0)
        }

        function test_algorithm_test_scale_and_save() {
            dbEvent.dcamScale = 0.8
            var page = show()
            var box = child(page, "algoBox")
            box.currentIndex = box.model.indexOf("Threshold")
            root.tools = []
            mouseClick(child(page, "testAlgorithm"))
            mouseClick(child(page, "saveImg"))
            compare(root.tools, [{ "dcamTest": "testAlgorithm", "way": "Threshold" }, { "dcamTest": "saveImg" }])
            var scale = child(page, "scale")
            scale.text = "1.25"
            scale.editingFinished()
            compare(toolsEvent.dcamScale, 1.25)
            compare(dbEvent.dcamScale, 0.8)
        }

        function test_result_labels() {
            var page = show()
            toolsEvent.angle = 1.234
            toolsEvent.length = 2.4
            toolsEvent.width = 1.6
            compare(child(page, "angleLabel").text, "angle:1.23")
            compare(child(page, "lengthLabel").text, "length:2.40")
            compare(child(page, "widthLabel").text, "width:1.60")
        }
    }
}
