import QtQuick 2.4

// Explains which tray points the operator teaches: two at the top-left pocket, two at the bottom-right.
WindowPopup {
    boxWidth: 1024
    boxHeight: 560
    boxTop: -1
    boxColor: "transparent"
    closeOnPress: true

    Image {
        id: picture
        anchors.fill: parent
        source: "universal/trayInfo.png"
    }
    // Places in the picture's 1024 x 560 drawing: each point's name ends short of the free end of
    // its leader line (right-aligned names end at x), well clear of the dot at the other end.
    Repeater {
        model: [
            { name: "topLeft", text: qsTr("左上角"), x: 220, y: 8, right: false },
            { name: "topFirst", text: qsTr("第一个点"), x: 104, y: 98, right: true },
            { name: "topSecond", text: qsTr("第二个点"), x: 20, y: 172, right: false },
            { name: "bottomRight", text: qsTr("右下角"), x: 703, y: 513, right: false },
            { name: "bottomFirst", text: qsTr("第一个点"), x: 896, y: 364, right: false },
            { name: "bottomSecond", text: qsTr("第二个点"), x: 896, y: 419, right: false }
        ]
        Text {
            objectName: modelData.name
            x: picture.width * modelData.x / 1024 - (modelData.right ? width : 0)
            y: picture.height * modelData.y / 560
            text: modelData.text
            font.bold: true
            font.pixelSize: picture.height * 22 / 560
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height * 30 / 560
        text: qsTr("当前模板为4行7列")
        font.bold: true
        font.pixelSize: picture.height * 22 / 560
    }
}
