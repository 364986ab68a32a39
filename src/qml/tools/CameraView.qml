import QtQuick 2.12
import QtQuick.Controls 2.2

// The live picture of one image-queue channel with a centre cross, shown while visible, and a button
// that toggles it between normal and full screen.
Item {
    id: view
    property string channel: "DcamPreview"
    property bool enlarged: false
    property real normalWidth: 480
    width: enlarged ? 720 : normalWidth
    height: width * 3 / 4

    Rectangle { anchors.fill: parent; color: "#2b3440" }
    Image {
        objectName: "live"
        anchors.fill: parent
        cache: false
        fillMode: Image.PreserveAspectFit
        source: view.visible ? imgEvent.filter(imgEvent.queue, view.channel) : ""
    }
    Rectangle { width: 1; height: parent.height; x: Math.floor(parent.width / 2); color: "red" }
    Rectangle { width: parent.width; height: 1; y: Math.floor(parent.height / 2); color: "red" }
    Button {
        objectName: "fullScreen"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: view.enlarged ? "－" : "＋"
        onClicked: view.enlarged = !view.enlarged
    }
}
