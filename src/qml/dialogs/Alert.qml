import QtQuick 2.4
import "../base"

// Stays until the machine closes it: presses are swallowed.
WindowPopup {
    property alias message: messageText.text
    boxWidth: 320
    boxHeight: 160

    DialogHeading {
        height: parent.height * 32 / 160
        color: "orangered"
        text: qsTr("警报")
    }
    Image {
        objectName: "icon"
        x: parent.width * 10 / 320
        y: parent.height * 76 / 160
        width: parent.width * 40 / 320
        height: width
        source: "../base/dialogs/alert.png"
    }
    PopupText {
        id: messageText
        objectName: "message"
        x: parent.width * 58 / 320
        y: parent.height * 40 / 160
        width: parent.width * 252 / 320
        height: parent.height * 112 / 160
        text: "no message"
        font.pixelSize: 24 * sy
    }
}
