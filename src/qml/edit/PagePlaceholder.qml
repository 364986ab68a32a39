import QtQuick 2.4

// Stands in for a sub-page of the job-file frame that has no page of its own: its place and its name.
Item {
    property string title: ""
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: "#f4f8fc"
        border.color: "#9fb3c8"
        radius: 10
    }
    Text {
        anchors.centerIn: parent
        text: parent.title
        color: "#9fb3c8"
        font.pixelSize: 32
    }
}
