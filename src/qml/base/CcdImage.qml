import QtQuick 2.4

// A part held on a nozzle as the alignment measured it, drawn over millimetre squares.
// Lengths are hundredths of a millimetre; `scale` is pixels per hundredth.
Item {
    id: ccd
    width: 120
    height: 120
    clip: true

    property string name: "head"
    property int compLength: 160
    property int compWidth: 80
    property int compX: 0
    property int compY: 0
    property int compRotation: 0
    property int cirRadius: 80
    property string state: "NoComp"
    readonly property int largerSide: Math.max(compLength, compWidth)
    property real scale: largerSide < 300 ? 0.4 : largerSide < 600 ? 0.2 : largerSide < 1200 ? 0.1
                         : largerSide < 2400 ? 0.05 : 0.025
    readonly property bool circleShown: state === "cir" || state === "not_cir"
    readonly property bool partShown: state !== "NoComp" && !circleShown
    readonly property real centreX: width / 2 + compX * scale
    readonly property real centreY: height / 2 - compY * scale

    Rectangle {
        anchors.fill: parent
        color: "white"
    }
    Rectangle {
        width: parent.width
        height: 1
        y: Math.floor(parent.height / 2)
        color: "black"
    }
    Rectangle {
        width: 1
        height: parent.height
        x: Math.floor(parent.width / 2)
        color: "black"
    }
    Repeater {
        model: [100, 200, 300, 1000, 2000, 3000]
        Rectangle {
            width: modelData * ccd.scale
            height: width
            x: (ccd.width - width) / 2
            y: (ccd.height - height) / 2
            color: "transparent"
            border.color: "red"
            border.width: 1
        }
    }
    Rectangle {
        id: part
        objectName: "part"
        visible: ccd.partShown
        width: ccd.compLength * ccd.scale
        height: ccd.compWidth * ccd.scale
        x: ccd.centreX - width / 2
        y: ccd.centreY - height / 2
        rotation: -ccd.compRotation
        opacity: 0.7
        antialiasing: true
        color: ccd.state === "CompErr" ? "red" : "green"
        Rectangle {
            objectName: "marker"
            width: parent.width / 8
            height: parent.height * 0.6
            anchors.verticalCenter: parent.verticalCenter
            color: "yellow"
            antialiasing: true
        }
    }
    Rectangle {
        id: circle
        objectName: "circle"
        visible: ccd.circleShown
        width: ccd.cirRadius * ccd.scale
        height: width
        radius: width / 2
        x: ccd.centreX - width / 2
        y: ccd.centreY - height / 2
        opacity: 0.7
        antialiasing: true
        color: ccd.state === "not_cir" ? "red" : "green"
    }
    Text {
        objectName: "caption"
        x: ccd.width * 5 / 120
        text: ccd.name
        font.pixelSize: 12
    }
    Text {
        objectName: "rotationText"
        visible: ccd.partShown
        x: ccd.width * 5 / 120
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ccd.height * 4 / 120
        text: ccd.compRotation + "°"
        font.pixelSize: 12
    }
    Text {
        objectName: "lengthText"
        visible: ccd.partShown
        anchors.right: parent.right
        anchors.rightMargin: ccd.width * 5 / 120
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ccd.height * 17 / 120
        text: "L:" + Math.max(ccd.compLength, ccd.compWidth) / 100
        font.pixelSize: 12
    }
    Text {
        objectName: "widthText"
        visible: ccd.partShown
        anchors.right: parent.right
        anchors.rightMargin: ccd.width * 5 / 120
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ccd.height * 3 / 120
        text: "W:" + Math.min(ccd.compLength, ccd.compWidth) / 100
        font.pixelSize: 12
    }
    Text {
        objectName: "radiusText"
        visible: ccd.circleShown
        anchors.right: parent.right
        anchors.rightMargin: ccd.width * 5 / 120
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ccd.height * 3 / 120
        text: "R:" + ccd.cirRadius / 100
        font.pixelSize: 12
    }
}
