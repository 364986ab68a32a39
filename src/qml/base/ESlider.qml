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
        color: control.pressed ? control.handlePressColor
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

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: {
            if (wheel.angleDelta.y < 0)
                control.decrease()
            else
                control.increase()
        }
    }
}
