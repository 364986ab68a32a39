import QtQuick 2.4
import QtQuick.Controls 2.3
import "../base"

// The head page: both heads' valves, rotation and height, the needle, the head reset and the
// nozzle change. While it is shown the safety service reads the vacuum every 100 ms and the air
// pump runs; each visibility change returns every control to rest (sending what changed) and has
// the heads initialised.
Item {
    id: page
    width: 1500
    height: 900

    function send(msg) { manualEvent.cppMsg = msg }

    // Started when the page is shown; stopped when it is hidden, so a quick hide never turns the
    // readings and the pump on behind it.
    Timer {
        id: airTimer
        objectName: "airTimer"
        interval: 50
        onTriggered: {
            if (!page.visible)
                return
            securityEvent.refresh = 100
            securityEvent.airPum = true
        }
    }

    onVisibleChanged: {
        if (visible) {
            airTimer.restart()
        } else {
            airTimer.stop()
            securityEvent.refresh = 0
            securityEvent.airPum = false
        }
        head1.reset()
        head2.reset()
        needleSlider.value = 0
        securityEvent.cppMsg = { "srv": "InitHead" }
    }

    Row {
        id: heads
        spacing: 30
        HeadPanel {
            id: head1
            objectName: "head1"
            chl: 1
            caption: qsTr("贴头1")
            enabled: dbEvent.head1Enable
            pressure: securityEvent.p1
        }
        HeadPanel {
            id: head2
            objectName: "head2"
            chl: 2
            caption: qsTr("贴头2")
            enabled: dbEvent.head2Enable
            pressure: securityEvent.p2
        }
    }

    Rectangle {
        id: needlePanel
        anchors.top: heads.bottom
        anchors.topMargin: 30
        width: 1430
        height: 110
        radius: 10
        color: "#ffffff"
        border.color: "#9fb3c8"

        Row {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 20
            Button {
                objectName: "needleUp"
                text: "▲"
                font.pixelSize: 24
                width: 80; height: 60
                onClicked: page.send({ "head": "needleIn" })
            }
            Button {
                objectName: "needleDown"
                text: "▼"
                font.pixelSize: 24
                width: 80; height: 60
                onClicked: page.send({ "head": "needleOut", "height": dbEvent.needleHigh })
            }
            LabeledSlider {
                id: needleSlider
                objectName: "needle"
                caption: qsTr("拉针测试 :")
                sliderWidth: 700
                handleOnly: true
                from: -33; to: 4; stepSize: 0.01
                value: 0
                onValueChanged: {
                    if (page.visible)
                        page.send({ "head": "needleDown", "height": value })
                }
            }
        }
    }

    Row {
        anchors.top: needlePanel.bottom
        anchors.topMargin: 30
        spacing: 30
        Button {
            objectName: "buttonInitHead"
            text: qsTr("贴头复位")
            font.pixelSize: 24
            width: 220; height: 70
            onClicked: {
                securityEvent.cppMsg = { "srv": "InitHead" }
                head1.showRest()
                head2.showRest()
            }
        }
        Button {
            objectName: "buttonReplace"
            text: qsTr("更换吸嘴")
            font.pixelSize: 24
            width: 220; height: 70
            onClicked: page.send({ "head": "replace" })
        }
    }

    // The nozzle-bank step test: one button per stage of putting a nozzle into the bank's first
    // place and taking it again. Kept on the page, never shown.
    Column {
        objectName: "stepPanel"
        visible: false
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 10
        Repeater {
            model: [["putmove1", "putdown1", "putmove2", "putdown2", "putmove3"], ["putup"],
                    ["pickmove1", "pickdown1", "pickmove2", "pickdown2", "pickmove3"]]
            Row {
                spacing: 10
                Repeater {
                    model: modelData
                    Button {
                        objectName: "step_" + modelData
                        text: modelData
                        width: 130; height: 50
                        onClicked: page.send({ "test": modelData })
                    }
                }
            }
        }
    }
}
