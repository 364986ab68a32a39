import QtQuick 2.4

// The coloured strip across the top of a dialog box with its title; the title is sized with the strip.
Rectangle {
    property alias text: label.text
    width: parent.width
    radius: 10
    Text {
        id: label
        anchors.fill: parent
        font.pixelSize: parent.height * 3 / 4
        fontSizeMode: Text.Fit
        minimumPixelSize: 8
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
