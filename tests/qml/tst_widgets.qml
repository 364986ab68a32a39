import QtQuick 2.4
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/base"

Item {
    id: root
    width: 1920
    height: 1080

    property var trace: []

    CcdImage { id: ccd }
    ConfirmBox {
        id: confirm
        onClicked: root.trace.push("clicked")
        onClosed: root.trace.push("closed")
    }
    PopUpSaveFile {
        id: question
        property bool fail: false
        onClick1ed: { root.trace.push("1"); if (fail) throw new Error("page handler failed") }
        onClick2ed: root.trace.push("2")
    }
    InputBox {
        id: input
        onInputEnded: root.trace.push("ended:" + text)
    }
    ESlider {
        id: slider
        y: 400
        width: 400
        from: 0
        to: 100
        stepSize: 5
        value: 50
        property int changes: 0
        onValueChanged: changes++
    }
    ColorSelector { id: colors; x: 600; y: 300 }
    SensorInfo { id: sensorInfo }
    TrayInfo { id: trayInfo }

    TestCase {
        name: "Widgets"
        when: windowShown

        function init() { root.trace = [] }

        function test_ccd_scale_data() {
            return [
                { tag: "299", l: 299, w: 10, scale: 0.4 }, { tag: "300", l: 300, w: 10, scale: 0.2 },
                { tag: "599", l: 10, w: 599, scale: 0.2 }, { tag: "600", l: 600, w: 10, scale: 0.1 },
                { tag: "1199", l: 1199, w: 1199, scale: 0.1 }, { tag: "1200", l: 1200, w: 10, scale: 0.05 },
                { tag: "2399", l: 2399, w: 10, scale: 0.05 }, { tag: "2400", l: 10, w: 2400, scale: 0.025 }
            ]
        }

        // The scale sizes what is drawn inside the picture; the picture itself keeps its 120 pixels on
        // screen: the shadowed scale is the drawing's, not the item's transform.
        function test_ccd_scale(data) {
            ccd.compLength = data.l
            ccd.compWidth = data.w
            ccd.compRotation = 0
            ccd.state = "CompOK"
            compare(ccd.scale, data.scale)
            var part = findChild(ccd, "part")
            compare([part.width, part.height], [data.l * data.scale, data.w * data.scale])
            // On screen: the picture 120 pixels square, the part as many pixels as drawn.
            var from = ccd.mapToItem(root, 0, 0), to = ccd.mapToItem(root, ccd.width, ccd.height)
            compare([to.x - from.x, to.y - from.y], [120, 120])
            fuzzyCompare(part.mapToItem(root, part.width, 0).x - part.mapToItem(root, 0, 0).x, part.width, 1e-9)
        }

        function test_ccd_state_data() {
            return [
                { tag: "NoComp", state: "NoComp", part: false, circle: false, color: "" },
                { tag: "CompOK", state: "CompOK", part: true, circle: false, color: "#008000" },
                { tag: "CompErr", state: "CompErr", part: true, circle: false, color: "#ff0000" },
                { tag: "cir", state: "cir", part: false, circle: true, color: "#008000" },
                { tag: "not_cir", state: "not_cir", part: false, circle: true, color: "#ff0000" }
            ]
        }

        function test_ccd_state(data) {
            ccd.compLength = 160
            ccd.compWidth = 80
            ccd.compX = 10
            ccd.compY = 20
            ccd.compRotation = 30
            ccd.state = data.state
            var part = findChild(ccd, "part"), circle = findChild(ccd, "circle")
            compare(part.visible, data.part)
            compare(circle.visible, data.circle)
            compare(findChild(ccd, "rotationText").visible, data.part)
            compare(findChild(ccd, "lengthText").visible, data.part)
            compare(findChild(ccd, "radiusText").visible, data.circle)
            compare(findChild(ccd, "caption").visible, true)
            if (data.part) {
                compare(part.color.toString(), data.color)
                compare(part.rotation, -30)
                compare(part.width, 160 * 0.4)
                compare(part.x + part.width / 2, 60 + 10 * 0.4)
                compare(part.y + part.height / 2, 60 - 20 * 0.4)
                compare(findChild(ccd, "lengthText").text, "L:1.6")
                compare(findChild(ccd, "widthText").text, "W:0.8")
                compare(findChild(ccd, "rotationText").text, "30°")
            }
            if (data.circle)
                compare(circle.color.toString(), data.color)
        }

        // The button reports, then the box closes: a page acting in both handlers acts twice.
        function test_confirm_box() {
            confirm.open()
            mouseClick(findChild(confirm.contentItem, "button"))
            tryCompare(confirm, "visible", false)
            compare(root.trace, ["clicked", "closed"])
            root.trace = []
            confirm.open()
            mouseClick(findChild(confirm.contentItem, "closeIcon"))
            tryCompare(confirm, "visible", false)
            compare(root.trace, ["closed"])
            confirm.open()
            mouseClick(confirm.contentItem, 10, 10)
            verify(confirm.visible)
            confirm.close()
        }

        function test_question_closes_after_either_button_data() {
            return [
                { tag: "first", button: "button1", fail: false, trace: ["1"] },
                { tag: "second", button: "button2", fail: false, trace: ["2"] },
                { tag: "handler fails", button: "button1", fail: true, trace: ["1"] }
            ]
        }

        function test_question_closes_after_either_button(data) {
            question.fail = data.fail
            question.open()
            if (data.fail)
                ignoreWarning(new RegExp("page handler failed"))
            mouseClick(findChild(question.contentItem, data.button))
            tryCompare(question, "visible", false)
            compare(root.trace, data.trace)
        }

        function test_input_enter_reports_text() {
            input.inputStart("R0402")
            var form = input.form
            verify(form !== null)
            tryCompare(form, "visible", true)
            compare(form.text, "R0402")
            form.text = "C0603"
            keyClick(Qt.Key_Return)
            tryCompare(input, "form", null)
            compare(root.trace, ["ended:C0603"])
        }

        function test_input_press_beside_closes_without_report() {
            input.inputStart("first")
            var form = input.form
            tryCompare(form, "visible", true)
            mouseClick(form.contentItem, 10, 10)
            tryCompare(input, "form", null)
            compare(root.trace, [])
            input.inputStart("second")
            verify(input.form !== form)
            compare(input.form.text, "second")
            input.form.close()
            tryCompare(input, "form", null)
        }

        function test_slider_wheel_steps() {
            slider.value = 50
            slider.changes = 0
            mouseWheel(slider, 200, 12, 0, -120)
            compare(slider.value, 45)
            compare(slider.changes, 1)
            mouseWheel(slider, 200, 12, 0, 120)
            compare(slider.value, 50)
        }

        function test_color_ring() {
            compare(colors.curColor, "rgb(0,255,128)")
            compare(colors.setColor, "0,255,128")
            compare(colors.colorAt(0), [255, 0, 0])
            compare(colors.colorAt(36), [255, 128, 0])
            compare(colors.colorAt(288), [0, 0, 255])
            compare(colors.colorAt(324), [128, 0, 128])
            var spy = signalSpy.createObject(root, { target: colors, signalName: "colorChanged" })
            // Right-hand side of the ring: red (the first move only enters the area).
            mouseMove(colors, colors.width - colors.circleWidth / 2, colors.height / 2 + 1)
            spy.clear()
            mouseMove(colors, colors.width - colors.circleWidth / 2, colors.height / 2)
            compare(colors.curColor, "rgb(255,0,0)")
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "rgb(255,0,0)")
            // The white middle picks nothing.
            mouseMove(colors, colors.width / 2, colors.height / 2)
            compare(spy.count, 1)
            spy.destroy()
        }

        function test_help_pictures_close_on_click_data() {
            return [{ tag: "sensor", popup: sensorInfo }, { tag: "tray", popup: trayInfo }]
        }

        function test_help_pictures_close_on_click(data) {
            data.popup.open()
            tryCompare(data.popup, "visible", true)
            wait(100)
            verify(data.popup.visible)
            mouseClick(data.popup.contentItem, 960, 540)
            tryCompare(data.popup, "visible", false)
        }

        function sized(w, h) {
            root.Window.window.width = w
            root.Window.window.height = h
            root.width = w
            root.height = h
            tryCompare(sensorInfo.contentItem, "width", w)
        }

        // The drawn rectangle of a label in the 1024 x 560 (tray) or 512 x 400 (sensor half) units of its picture.
        function drawn(label, picture, units) {
            var p = label.mapToItem(picture, 0, 0)
            var left = p.x
            if (label.horizontalAlignment === Text.AlignRight)
                left += label.width - label.contentWidth
            var k = units / picture.width
            return { x: left * k, y: p.y * k, right: (left + label.contentWidth) * k,
                     bottom: (p.y + label.contentHeight) * k }
        }

        function help_labels_data() {
            return [{ tag: "1920x1080", w: 1920, h: 1080 }, { tag: "1280x720", w: 1280, h: 720 }]
        }

        function test_sensor_labels_clear_of_the_bars_data() { return help_labels_data() }

        // The names of the three scan heights stand right of the bar at x 342..360, inside the picture.
        function test_sensor_labels_clear_of_the_bars(data) {
            sized(data.w, data.h)
            sensorInfo.open()
            tryCompare(sensorInfo, "opened", true)
            var picture = findChild(sensorInfo.contentItem, "topLabel").parent
            ;["topLabel", "middleLabel", "bottomLabel"].forEach(function (n) {
                var r = drawn(findChild(sensorInfo.contentItem, n), picture, 512)
                verify(r.x >= 364 && r.right <= 510, n + " at " + JSON.stringify(r))
            })
            sensorInfo.close()
            sized(1920, 1080)
        }

        function test_tray_labels_clear_of_the_dots_data() { return help_labels_data() }

        // No point name touches a leader dot (radius 9, white rim 3), and each stays in the picture.
        function test_tray_labels_clear_of_the_dots(data) {
            sized(data.w, data.h)
            trayInfo.open()
            tryCompare(trayInfo, "opened", true)
            var dots = [[196, 116], [276, 144], [748, 416], [828, 444]]
            var picture = trayInfo.box
            ;["topLeft", "topFirst", "topSecond", "bottomRight", "bottomFirst", "bottomSecond"].forEach(function (n) {
                var r = drawn(findChild(trayInfo.contentItem, n), picture, 1024)
                verify(r.x >= 0 && r.right <= 1024 && r.y >= 0 && r.bottom <= 560, n + " at " + JSON.stringify(r))
                dots.forEach(function (d) {
                    var dx = Math.max(r.x - d[0], 0, d[0] - r.right)
                    var dy = Math.max(r.y - d[1], 0, d[1] - r.bottom)
                    verify(Math.sqrt(dx * dx + dy * dy) >= 12 + 4, n + " " + JSON.stringify(r) + " touches the dot at " + d)
                })
            })
            trayInfo.close()
            sized(1920, 1080)
        }

        Component { id: signalSpy; SignalSpy {} }
    }
}
