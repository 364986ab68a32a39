import QtQuick 2.4
import QtQuick.Controls 2.3

// The program's slider: a bar-shaped handle in the machine's red and one step per wheel turn.
Slider {
    id: control
    property color handleNormalColor: "#c30d23"
    property color handleHoverColor: Qt.lighter(handleNormalColor)
    property color handlePressColor: Qt.darker(handleNormalColor)

    implicitWidth: horizontal ? 200 : 24
    implicitHeight: horizontal ? 24 : 200
    padding: horizontal ? height / 4 : width / 4

    handle: Rectangle {
        width: control.horizontal ? control.height / 2 : control.width
        height: control.horizontal ? control.height : control.width / 2
        x: control.horizontal ? control.leftPadding + control.visualPosition * (control.availableWidth - width)
                              : (control.width - width) / 2
        y: control.horizontal ? (control.height - height) / 2
                              : control.topPadding + control.visualPosition * (control.availableHeight - height)
        radius: width / 3
        border.width: 1
        color: control.pressed || control.dragging ? control.handlePressColor
                               : control.hovered ? control.handleHoverColor : control.handleNormalColor
    }

    background: Rectangle {
        implicitWidth: control.horizontal ? 480 : 20
        implicitHeight: control.horizontal ? 20 : 480
        width: control.horizontal ? control.availableWidth : 20
        height: control.horizontal ? 20 : control.availableHeight
        x: control.horizontal ? control.leftPadding : control.leftPadding + (control.availableWidth - width) / 2
        y: control.horizontal ? control.topPadding + (control.availableHeight - height) / 2 : control.topPadding
        radius: width / 3
        color: "#f4f8fc"
        border.color: "#CCEEFF"
        transform: Scale {
            xScale: control.horizontal && control.mirrored ? -1 : 1
            origin.x: control.availableWidth / 2
        }
    }

    // Whether only a drag of the handle or the wheel changes the value. The track then ignores
    // presses: a slider that drives a nozzle or the needle would otherwise send it to the pressed
    // point at once, and on a touch screen a stray touch is a crash into a board or a feeder.
    property bool handleOnly: false
    readonly property bool dragging: touch.dragging

    // The value the slider shows after moving the handle by `pixels` along the track from where
    // it stood at `start`, on the slider's steps.
    function dragged(start, pixels) {
        var extent = horizontal ? availableWidth - handle.width : availableHeight - handle.height
        if (extent <= 0)
            return start
        var v = start + (horizontal ? pixels : -pixels) / extent * (to - from)
        if (stepSize > 0) {
            var decimals = Math.max(0, Math.ceil(-Math.log10(stepSize) - 1e-9))
            v = Number((from + Math.round((v - from) / stepSize) * stepSize).toFixed(decimals))
        }
        return v
    }

    MouseArea {
        id: touch
        property bool dragging: false
        property point start
        property real startValue: 0
        anchors.fill: parent
        acceptedButtons: control.handleOnly ? Qt.LeftButton : Qt.NoButton
        preventStealing: true
        onPressed: {
            var h = control.handle
            dragging = h.contains(mapToItem(h, mouse.x, mouse.y))
            start = Qt.point(mouse.x, mouse.y)
            startValue = control.value
        }
        onPositionChanged: {
            if (dragging)
                control.value = control.dragged(startValue, control.horizontal ? mouse.x - start.x : mouse.y - start.y)
        }
        onReleased: dragging = false
        onCanceled: dragging = false
        onWheel: {
            if (wheel.angleDelta.y < 0)
                control.decrease()
            else
                control.increase()
        }
    }
}
