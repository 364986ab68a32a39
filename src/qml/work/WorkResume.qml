import QtQuick 2.4
import QtQuick.Controls 2.2
import "qrc:/base"

// The question whether an unfinished job goes on where it stopped. However it closes, the
// machine's load step is told, so it never waits for an answer that will not come.
WindowPopup {
    id: popup
    objectName: "workResume"
    // The component list and the counters changed.
    signal reread()

    boxWidth: 460
    boxHeight: 180
    boxColor: "#e2eaf5"
    boxRadius: 20

    function restart() {
        runpy.callFunc("database.work_strategy", ["set-over", workEvent.currentFile])
        popup.reread()
        popup.close()
    }

    onClosed: workEvent.cppMsg = { "resume": "close" }

    PopupText {
        objectName: "message"
        x: 20 * popup.sx
        y: 20 * popup.sy
        width: parent.width - 40 * popup.sx
        height: 70 * popup.sy
        font.pixelSize: 22 * popup.sy
        text: qsTr("该文件尚未贴装完成,是否断点续贴?")
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - height - 20 * popup.sy
        height: 50 * popup.sy
        spacing: 40 * popup.sx
        Button {
            objectName: "yesButton"
            width: 120 * popup.sx
            height: parent.height
            font.pixelSize: 20 * popup.sy
            text: qsTr("是")
            onClicked: popup.close()
        }
        Button {
            objectName: "noButton"
            width: 120 * popup.sx
            height: parent.height
            font.pixelSize: 20 * popup.sy
            text: qsTr("否")
            onClicked: popup.restart()
        }
    }
}
