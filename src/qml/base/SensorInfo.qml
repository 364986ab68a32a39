import QtQuick 2.4

// Explains the line-sensor scan: the angle range on the left, the three scan heights on the right.
WindowPopup {
    boxWidth: 1024
    boxHeight: 400
    boxTop: -1
    boxColor: "transparent"
    closeOnPress: true

    Image {
        id: quadrature
        width: parent.width / 2
        height: parent.height
        source: "universal/editquadrature.png"
        Text {
            x: parent.width * 249 / 512
            anchors.bottom: parent.bottom
            anchors.bottomMargin: parent.height * 14 / 400
            text: qsTr("range_θ")
            font.pixelSize: 22
        }
    }
    Image {
        id: sensor
        x: parent.width / 2
        width: parent.width / 2
        height: parent.height
        source: "universal/editsensor.png"
        Text {
            anchors.right: parent.right
            anchors.rightMargin: parent.width * 40 / 512
            y: parent.height * 101 / 400
            text: qsTr("top_xxx")
            font.pixelSize: 22
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: parent.width * 40 / 512
            anchors.bottom: parent.bottom
            anchors.bottomMargin: parent.height * 107 / 400
            text: qsTr("middle")
            font.pixelSize: 22
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: parent.width * 83 / 512
            anchors.bottom: parent.bottom
            anchors.bottomMargin: parent.height * 28 / 400
            text: qsTr("bottom_xxx")
            font.pixelSize: 22
        }
    }
}
