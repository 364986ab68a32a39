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
    Repeater {
        model: [
            { text: qsTr("左上角"), x: 220, y: 8, right: false },
            { text: qsTr("第一个点"), x: 20, y: 100, right: true },
            { text: qsTr("第二个点"), x: 0, y: 154, right: false },
            { text: qsTr("右下角"), x: 703, y: 513, right: false },
            { text: qsTr("第一个点"), x: 892, y: 366, right: false },
            { text: qsTr("第二个点"), x: 892, y: 421, right: false }
        ]
        Text {
            x: picture.width * modelData.x / 1024
            y: picture.height * modelData.y / 560
            width: modelData.right ? picture.width * 160 / 1024 : implicitWidth
            horizontalAlignment: modelData.right ? Text.AlignRight : Text.AlignLeft
            text: modelData.text
            font.bold: true
            font.pixelSize: 22
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height * 33 / 560
        text: qsTr("当前模板为4行7列")
        font.bold: true
        font.pixelSize: 22
    }
}
