import QtQuick 2.4
import QtTest 1.2
import "qrc:/tools"
import "slidertouch.js" as Touch

// The vision pick-and-place page: its opening 200 ms after showing and what hiding undoes, the pick and
// place requests with their range and number checks, the head list, the height slider and its reset
// on "clearHeight", and the taught pair's "Locate" requests.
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

    Component { id: pickPage; PagePickPlaceTest { width: 1660; height: 900; visible: false } }

    TestCase {
        id: test
        name: "PagePickPlaceTest"
        when: windowShown

        function show() {
            var page = createTemporaryObject(pickPage, root)
            page.visible = true
            tryVerify(function () { return securityEvent.airPum }, 1000)
            return page
        }
        function child(page, name) {
            var c = findChild(page, name)
            verify(c, name)
            return c
        }
        function sent(key) { return root.tools.filter(function (m) { return m[key] !== undefined }) }

        function init() {
            root.tools = []
            root.security = []
            root.video = []
            root.dialogs = []
            securityEvent.airPum = false
            dbEvent.pickHeightBase = -15
            dbEvent.placeHeightBase = -16
        }

        function test_opening() {
            var page = show()
            compare(page.algorithms[0], "ROI")
            compare(child(page, "algoBox").currentIndex, 0)
            var locates = root.security.filter(function (m) { return m.srv === "Locate" })
            compare(locates.length, 1)
            compare(locates[0].offset, Qt.point(0, 0))
            compare(locates[0].speed, 100)
            verify(locates[0].cancel === undefined)
            compare(child(page, "pickHeight").text, "-15")
            compare(child(page, "placeHeight").text, "-16")
            compare(page.heightSlider.value, -5)
        }

        function test_hidden_before_the_opening_starts_nothing() {
            var page = createTemporaryObject(pickPage, root)
            page.visible = true
            wait(50)
            page.visible = false
            wait(300)
            verify(!securityEvent.airPum)
            compare(root.security.filter(function (m) { return m.srv === "Locate" }), [])
        }

        function test_hiding() {
            var page = show()
            page.heightSlider.value = 2
            root.security = []
            page.visible = false
            compare(root.security, [{ "srv": "InitHead" }])
            compare(root.video, [{ "srv": "CloseVideo", "cam": "Ucam" }])
            verify(!securityEvent.airPum)
            compare(page.heightSlider.value, -5)
        }

        function test_pick_request() {
            var page = show()
            child(page, "teach").arrow("right")
            child(page, "scanHeight").currentIndex = 4
            child(page, "scanRange").currentIndex = 1
            child(page, "targetRotation").text = "90"
            root.tools = []
            mouseClick(child(page, "pick"))
            compare(sent("pickTest"), [{
                "pickTest": "start", "chl": 1, "offset": Qt.point(0.03, 0), "thickness": 0.5, "targetRotation": "90",
                "pickHeight": "-15", "pickSpeed": 100, "movingSpeed": 100, "holdingHeight": "-5", "align": "3DSensor",
                "ccd": "Middle;Range=90;", "dcam": "ROI"
            }])
        }

        function test_place_request() {
            var page = show()
            child(page, "headBox").currentIndex = 1
            root.tools = []
            mouseClick(child(page, "place"))
            compare(sent("placeTest"), [{
                "placeTest": "start", "chl": 2, "offset": Qt.point(0, 0), "placeSpeed": 100, "movingSpeed": 100,
                "placeHeight": "-16", "holdingHeight": "-5"
            }])
        }

        function test_heights_refused_data() {
            return [
                { tag: "pick 41", button: "pick", field: "pickHeight", text: "41", tips: "取料高度范围请设置在±40内!" },
                { tag: "pick -40.5", button: "pick", field: "pickHeight", text: "-40.5", tips: "取料高度范围请设置在±40内!" },
                { tag: "pick empty", button: "pick", field: "pickHeight", text: "", tips: "取料高度范围请设置在±40内!" },
                { tag: "pick sign only", button: "pick", field: "pickHeight", text: "-", tips: "取料高度范围请设置在±40内!" },
                { tag: "pick holding", button: "pick", field: "holdingHeight", text: "50", tips: "持料高度范围请设置在±40内!" },
                { tag: "place 41", button: "place", field: "placeHeight", text: "41", tips: "贴料高度范围请设置在±40内!" },
                { tag: "place empty", button: "place", field: "placeHeight", text: "", tips: "贴料高度范围请设置在±40内!" },
                { tag: "place holding", button: "place", field: "holdingHeight", text: "x", tips: "持料高度范围请设置在±40内!" }
            ]
        }
        function test_heights_refused(data) {
            var page = show()
            child(page, data.field).text = data.text
            root.tools = []
            mouseClick(child(page, data.button))
            compare(root.tools, [])
            compare(root.dialogs, [{ "dialog": "tips", "content": data.tips }])
        }

        function test_head_list_and_slider() {
            var page = show()
            root.tools = []
            root.security = []
            child(page, "headBox").currentIndex = 1
            compare(page.chl, 2)
            compare(root.security, [{ "srv": "InitHead" }])
            page.heightSlider.value = -10
            var heights = sent("head")
            compare(heights[heights.length - 1], { "head": "setHeight", "chl": 2, "height": -10 })
            compare(child(page, "heightText").text, "-10.00")
        }

        // The height slider drives the nozzle: a press on its track sends nothing; a drag of the
        // handle and a wheel turn move it.
        function test_the_height_slider_moves_only_by_its_handle() {
            var page = show()
            var s = page.heightSlider
            root.tools = []
            Touch.touchTrack(test, s)
            compare(s.value, -5)
            compare(sent("head"), [])

            Touch.dragHandle(test, s, -50)
            fuzzyCompare(s.value + 5, Touch.draggedBy(s, -50), 2 * s.stepSize)
            var heights = sent("head")
            verify(heights.length >= 1)
            compare(heights[heights.length - 1], { "head": "setHeight", "chl": 1, "height": s.value })
            var moved = s.value
            root.tools = []
            mouseWheel(s, s.width / 2, s.height / 2, 0, 120)
            fuzzyCompare(s.value, moved + s.stepSize, 1e-9)
            compare(sent("head"), [{ "head": "setHeight", "chl": 1, "height": s.value }])
        }

        function test_clear_height_sets_the_slider_to_zero_once() {
            var page = show()
            page.heightSlider.value = -3
            root.tools = []
            toolsEvent.qmlMsg = { "clearHeight": "start" }
            compare(page.heightSlider.value, 0)
            compare(sent("head"), [{ "head": "setHeight", "chl": 1, "height": 0 }])
            toolsEvent.qmlMsg = { "clearHeight": "start" }
            compare(sent("head").length, 1)
            toolsEvent.qmlMsg = { "other": 1 }
            compare(page.heightSlider.value, 0)
        }

        function test_taught_pair_posts_locate_with_cancel() {
            var page = show()
            root.security = []
            child(page, "teach").arrow("up")
            compare(root.security, [{ "srv": "Locate", "offset": Qt.point(0, 0.03), "speed": 100, "cancel": true }])
            compare(page.valueY, 0.03)
        }

        function test_buttons() {
            var page = show()
            root.tools = []
            root.security = []
            mouseClick(child(page, "initHead"))
            mouseClick(child(page, "replace"))
            compare(root.security, [{ "srv": "InitHead" }])
            compare(sent("pickplace"), [{ "pickplace": "replace" }])
        }
    }
}
