import QtQuick 2.4

// A colour ring: moving the pointer over it picks the colour under the handle.
Item {
    id: selector
    width: 350
    height: width

    property int circleWidth: 40
    property string curColor: "rgb(0,255,128)"
    property string setColor: "0,255,128"
    signal colorChanged(string newColor)

    readonly property real outerRadius: Math.min(width, height) / 2
    readonly property real ringMiddle: outerRadius - circleWidth / 2

    // The ring's colour at an angle, clockwise from the right, in five equal segments.
    function colorAt(degrees) {
        var d = ((degrees % 360) + 360) % 360
        var segment = Math.min(4, Math.floor(d / 72))
        var f = (d - segment * 72) / 72
        var rgb
        switch (segment) {
        case 0: rgb = [255, 255 * f, 0]; break
        case 1: rgb = [255 * (1 - f), 255, 0]; break
        case 2: rgb = [0, 255, 255 * f]; break
        case 3: rgb = [0, 255 * (1 - f), 255]; break
        default: rgb = [255 * f, 0, 255 * (1 - f)]; break
        }
        return rgb.map(function (v) { return Math.round(v) })
    }

    function pick(degrees) {
        var rad = degrees * Math.PI / 180
        handle.x = width / 2 + ringMiddle * Math.cos(rad) - handle.width / 2
        handle.y = height / 2 + ringMiddle * Math.sin(rad) - handle.height / 2
        var rgb = colorAt(degrees)
        setColor = rgb.join(",")
        curColor = "rgb(" + setColor + ")"
        chosen.color = Qt.rgba(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, 1)
    }

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            var cx = width / 2, cy = height / 2
            ctx.reset()
            for (var a = 0; a < 360; ++a) {
                var rgb = selector.colorAt(a)
                ctx.beginPath()
                ctx.moveTo(cx, cy)
                ctx.arc(cx, cy, selector.outerRadius, a * Math.PI / 180, (a + 1.5) * Math.PI / 180, false)
                ctx.closePath()
                ctx.fillStyle = "rgb(" + rgb.join(",") + ")"
                ctx.fill()
            }
            ctx.beginPath()
            ctx.arc(cx, cy, selector.outerRadius - selector.circleWidth, 0, 2 * Math.PI, false)
            ctx.fillStyle = "white"
            ctx.fill()
        }
    }

    Rectangle {
        id: handle
        width: selector.circleWidth
        height: width
        radius: width / 2
        color: "lightblue"
        Rectangle {
            id: chosen
            width: parent.width * 0.6
            height: width
            radius: width / 2
            anchors.centerIn: parent
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onPositionChanged: {
            var dx = mouse.x - selector.width / 2
            var dy = mouse.y - selector.height / 2
            var r = Math.sqrt(dx * dx + dy * dy)
            if (r > selector.outerRadius || r < selector.outerRadius - selector.circleWidth)
                return
            var degrees = Math.atan2(dy, dx) * 180 / Math.PI
            selector.pick(degrees)
            selector.colorChanged(selector.curColor)
        }
    }

    Component.onCompleted: pick(180)
}
