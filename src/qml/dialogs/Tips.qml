import QtQuick 2.4
import "../base"

WindowPopup {
    property alias message: messageText.text
    boxWidth: 320
    boxHeight: 160
    closeOnPress: true

    DialogHeading {
        height: parent.height * 32 / 160
        color: "cornflowerblue"
        text: qsTr("提示")
    }
    PopupText {
        id: messageText
        objectName: "message"
        x: parent.width * 10 / 320
        y: parent.height * 44 / 160
        width: parent.width * 300 / 320
        height: parent.height * 108 / 160
        text: "no message"
        font.pixelSize: 20 * sy
        verticalAlignment: Text.AlignTop
    }
}
