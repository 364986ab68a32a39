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
        x: 10
        width: 32
        height: 32
        anchors.verticalCenter: parent.verticalCenter
        source: "../base/dialogs/alert.png"
    }
    Text {
        id: messageText
        objectName: "message"
        width: 210
        height: 40
        anchors.centerIn: parent
        text: "no message"
        font.pixelSize: 26
        fontSizeMode: Text.Fit
        minimumPixelSize: 8
        wrapMode: Text.WordWrap
        clip: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
