import QtQuick 2.4

// The frame of a tool page whose tool is still to come: its title only.
Rectangle {
    property string title
    color: "white"
    border.color: "#9fb3c8"
    radius: 8
    Text {
        objectName: "title"
        x: 20
        y: 16
        text: parent.title
        font.pixelSize: 28
        color: "#1f3550"
    }
}
