import QtQuick 2.4

// The coloured strip across the top of a dialog box with its title.
Rectangle {
    property alias text: label.text
    width: parent.width
    radius: 10
    Text {
        id: label
        anchors.fill: parent
        font.pixelSize: 24
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
