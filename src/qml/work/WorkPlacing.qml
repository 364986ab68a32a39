import QtQuick 2.4
import QtQuick.Controls 2.2
import "qrc:/base"

// Components whose placement was interrupted (a crash or an abort during the place motion): only the
// operator can see whether their parts are on the board. Either answer lets the run decide again; a
// popup closed without an answer is asked again at the next decision.
WindowPopup {
    id: popup
    objectName: "workPlacing"
    property string message: ""
    // The tables behind the page changed.
    signal reread()

    boxWidth: 560
    boxHeight: 260
    boxColor: "#e2eaf5"
    boxRadius: 20

    function settle(answer) {
        runpy.callFunc("database.work_strategy", ["settle-placing", workEvent.currentFile, answer])
        popup.reread()
        securityEvent.lamp = "Green"
        workEvent.pause = false
        popup.close()
    }

    PopupText {
        objectName: "message"
        x: 20 * popup.sx
        y: 20 * popup.sy
        width: parent.width - 40 * popup.sx
        height: 150 * popup.sy
        font.pixelSize: 22 * popup.sy
        color: "red"
        text: popup.message
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - height - 20 * popup.sy
        height: 50 * popup.sy
        spacing: 40 * popup.sx
        Button {
            objectName: "placedButton"
            width: 140 * popup.sx
            height: parent.height
            font.pixelSize: 20 * popup.sy
            text: qsTr("已贴装")
            onClicked: popup.settle("done")
        }
        Button {
            objectName: "placeAgainButton"
            width: 140 * popup.sx
            height: parent.height
            font.pixelSize: 20 * popup.sy
            text: qsTr("重新贴装")
            onClicked: popup.settle("again")
        }
    }
}
