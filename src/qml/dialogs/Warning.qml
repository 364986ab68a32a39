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
    Text {
        id: messageText
        objectName: "message"
        y: parent.height * 48 / 120
        width: parent.width
        height: parent.height * 24 / 120
        text: "no message !"
        font.pixelSize: 20
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignTop
    }
}
