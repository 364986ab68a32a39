import QtQuick 2.12

// A part's outline over the camera preview, centred and turned by -`_rotation`, with a yellow mark
// at the middle of its left edge (the part's orientation).
Rectangle {
    id: comp
    objectName: "comp"
    property real _length: 0
    property real _width: 0
    property real _rotation: 0
    property bool enlarged: false
    property color edge: "yellow"
    anchors.centerIn: parent
    width: _length
    height: _width
    visible: _length > 0 && _width > 0
    color: "transparent"
    border.color: edge
    border.width: 2
    rotation: -_rotation
    scale: enlarged ? 900 / 480 : 1
    Rectangle {
        objectName: "orientationMark"
        width: comp._length / 8
        height: comp._width * 0.2
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        color: "yellow"
    }
}
