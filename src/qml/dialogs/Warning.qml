import QtQuick 2.4
import "../base"

WindowPopup {
    property alias message: messageText.text
    boxWidth: 320
    boxHeight: 120
    closeOnPress: true

    DialogHeading {
        height: parent.height * 32 / 120
        color: "orange"
        text: qsTr("警告")
    }
    PopupText {
        id: messageText
        objectName: "message"
        x: parent.width * 10 / 320
        y: parent.height * 40 / 120
        width: parent.width * 300 / 320
        height: parent.height * 72 / 120
        text: "no message !"
        font.pixelSize: 20 * sy
        verticalAlignment: Text.AlignTop
    }
}
