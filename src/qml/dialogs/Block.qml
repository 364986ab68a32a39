import QtQuick 2.4
import QtQuick.Controls 2.2
import "../base"

// Shown while the machine works on something the operator must wait for; only the machine closes it.
WindowPopup {
    property alias message: messageText.text
    boxWidth: 320
    boxHeight: 160

    BusyIndicator {
        x: 10
        width: 48
        height: 48
        anchors.verticalCenter: parent.verticalCenter
        running: true
    }
    Text {
        id: messageText
        objectName: "message"
        x: 75
        width: 210
        height: 96
        anchors.verticalCenter: parent.verticalCenter
        text: "no message"
        font.pixelSize: 26
        fontSizeMode: Text.Fit
        minimumPixelSize: 8
        wrapMode: Text.WordWrap
        clip: true
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }
}
