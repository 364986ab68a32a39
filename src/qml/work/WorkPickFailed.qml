import QtQuick 2.4
import QtQuick.Controls 2.2
import "qrc:/base"

// A pick that failed during a run: skip the component or its stack, go on, or end the run. The
// skip buttons leave the run paused, so it goes on only when the operator starts it again.
WindowPopup {
    id: popup
    objectName: "workPickFailed"
    property string message: "no message !"
    property int row: -1
    // The tables behind the page changed.
    signal reread()

    boxWidth: 560
    boxHeight: 300
    boxColor: "#e2eaf5"
    boxRadius: 20

    function runLog(type) {
        runpy.callFunc("database.loginput_opt", [dbEvent.logWrite, workEvent.currentFile, type, "Key", "", ""])
    }
    function skip(verb) {
        securityEvent.lamp = "Yellow"
        runpy.callFunc("database.work_strategy", [verb, workEvent.currentFile, popup.row])
        popup.reread()
        popup.close()
    }
    function goOn() {
        securityEvent.lamp = "Green"
        workEvent.pause = false
        runLog(workEvent.stepMode ? "Step" : "Run")
        popup.close()
    }
    function abort() {
        securityEvent.lamp = "Yellow"
        workEvent.pause = true
        workEvent.stepMode = false
        workEvent.workState = "init"
        popup.close()
    }

    Rectangle {
        width: parent.width
        height: 50 * popup.sy
        color: "#c30d23"
        radius: 20
        Text {
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: 24 * popup.sy
            text: qsTr("警告")
        }
        Image {
            objectName: "closeMark"
            width: parent.height
            height: parent.height
            anchors.right: parent.right
            source: "qrc:/base/main/close.png"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    securityEvent.beep = false
                    popup.close()
                }
            }
        }
    }
    PopupText {
        objectName: "message"
        x: 20 * popup.sx
        y: 60 * popup.sy
        width: parent.width - 40 * popup.sx
        height: 140 * popup.sy
        color: "red"
        font.pixelSize: 22 * popup.sy
        text: popup.message
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - height - 20 * popup.sy
        height: 56 * popup.sy
        spacing: 12 * popup.sx
        Button {
            objectName: "skipCompButton"
            height: parent.height
            font.pixelSize: 20 * popup.sy
            text: qsTr("跳过元件")
            onClicked: popup.skip("skip-comp")
        }
        Button {
            objectName: "skipStackButton"
            height: parent.height
            font.pixelSize: 20 * popup.sy
            text: qsTr("跳过料栈")
            onClicked: popup.skip("skip-stack")
        }
        Button {
            objectName: "continueButton"
            height: parent.height
            font.pixelSize: 20 * popup.sy
            text: qsTr("继续")
            onClicked: popup.goOn()
        }
        Button {
            objectName: "abortButton"
            height: parent.height
            font.pixelSize: 20 * popup.sy
            text: qsTr("终止")
            onClicked: popup.abort()
        }
    }
}
