import QtQuick 2.4
import QtQuick.Controls 2.3
import "../base"

// One head's controls: its vacuum reading, valve switch, rotation and height. Every change of a
// control's value, the operator's or a reset's, goes to the manual machine.
Rectangle {
    id: panel
    property int chl: 1
    property int pressure: 0
    property alias valveControl: valveSwitch
    property alias rotationControl: rotationSlider
    property alias heightControl: heightSlider
    property string caption: ""

    implicitWidth: 760
    implicitHeight: 330
    radius: 10
    color: enabled ? "#ffffff" : "#e6ebf0"
    border.color: "#9fb3c8"
    opacity: enabled ? 1 : 0.6

    // While `quiet`, the controls only show: nothing goes to the manual machine.
    property bool quiet: false
    function send(msg) {
        if (!quiet)
            manualEvent.cppMsg = msg
    }

    // The controls back to their rest positions, in the order the page resets them.
    function reset() {
        heightSlider.value = -dbEvent.pickHeightBase
        rotationSlider.value = 0
        valveSwitch.value = 0
    }
    // What a head reset leaves (height 0, not turned, valve closed), shown without sending.
    function showRest() {
        quiet = true
        reset()
        quiet = false
    }

    Text {
        x: 20; y: 12
        text: panel.caption
        font.pixelSize: 26
        font.bold: true
        color: "#c30d23"
    }

    // The vacuum reading on a scale from -100 to 100; it only shows.
    Item {
        objectName: "dial"
        x: 20; y: 60
        width: 200; height: 120
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 180; height: 180
            radius: 90
            color: "#f4f8fc"
            border.color: "#9fb3c8"
            border.width: 3
            Rectangle {
                width: 4; height: 80
                color: "#c30d23"
                x: parent.width / 2 - 2
                y: parent.height / 2 - height
                transformOrigin: Item.Bottom
                rotation: Math.max(-100, Math.min(100, panel.pressure)) * 0.9
            }
        }
    }
    Text {
        x: 20; y: 250
        text: qsTr("气压值:") + " " + panel.pressure
        font.pixelSize: 22
        color: "#1f3550"
    }

    Column {
        x: 250; y: 60
        spacing: 24

        Row {
            spacing: 12
            height: 44
            Text { text: qsTr("吸气"); font.pixelSize: 22; color: "#1f3550"; height: 44; verticalAlignment: Text.AlignVCenter }
            ESlider {
                id: valveSwitch
                objectName: "valve"
                width: 120; height: 44
                from: -1; to: 1; stepSize: 1
                snapMode: Slider.SnapAlways
                value: 0
                onValueChanged: {
                    var opt = value < 0 ? "Suck" : value > 0 ? "Blow" : "Close"
                    panel.send({ "valve": opt, "chl": panel.chl })
                }
            }
            Text { text: qsTr("吹气"); font.pixelSize: 22; color: "#1f3550"; height: 44; verticalAlignment: Text.AlignVCenter }
        }
        LabeledSlider {
            id: rotationSlider
            objectName: "rotation"
            caption: qsTr("旋转测试:")
            sliderWidth: 230
            handleOnly: true
            from: -180; to: 180; stepSize: 0.1
            value: 0
            onValueChanged: panel.send({ "head": "setRotation", "chl": panel.chl, "rotation": value })
        }
        LabeledSlider {
            id: heightSlider
            objectName: "height"
            caption: qsTr("升降测试:")
            sliderWidth: 230
            handleOnly: true
            from: -4; to: 35; stepSize: 0.01
            onValueChanged: panel.send({ "head": "setHeight", "chl": panel.chl, "height": value + dbEvent.pickHeightBase })
        }
    }
}
