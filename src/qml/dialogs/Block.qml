import QtQuick 2.4
import QtQuick.Controls 2.2
import "../base"

// Shown while the machine works on something the operator must wait for; only the machine closes it.
WindowPopup {
    property alias message: messageText.text
    boxWidth: 320
    boxHeight: 160

    BusyIndicator {
        objectName: "busy"
        x: parent.width * 10 / 320
        width: parent.width * 48 / 320
        height: width
        anchors.verticalCenter: parent.verticalCenter
        running: true
    }
    PopupText {
        id: messageText
        objectName: "message"
        x: parent.width * 70 / 320
        y: parent.height * 10 / 160
        width: parent.width * 240 / 320
        height: parent.height * 140 / 160
        text: "no message"
        font.pixelSize: 24 * sy
        horizontalAlignment: Text.AlignLeft
    }
}
