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
    Text {
        id: messageText
        objectName: "message"
        y: parent.height * 48 / 160
        width: parent.width
        height: parent.height - y
        text: "no message"
        font.pixelSize: 20
        fontSizeMode: Text.Fit
        minimumPixelSize: 8
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignTop
    }
}
