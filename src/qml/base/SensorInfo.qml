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
            font.pixelSize: parent.height * 22 / 400
        }
    }
    Image {
        id: sensor
        x: parent.width / 2
        width: parent.width / 2
        height: parent.height
        source: "universal/editsensor.png"
        // Each height's name stands right of the end of its dashed line, clear of the bars.
        Repeater {
            model: [
                { name: "topLabel", text: qsTr("top_xxx"), line: 115 },
                { name: "middleLabel", text: qsTr("middle"), line: 297 },
                { name: "bottomLabel", text: qsTr("bottom_xxx"), line: 358 }
            ]
            Text {
                objectName: modelData.name
                x: sensor.width * 378 / 512
                width: sensor.width * 126 / 512
                height: sensor.height * 30 / 400
                y: sensor.height * modelData.line / 400 - height / 2
                text: modelData.text
                font.pixelSize: sensor.height * 22 / 400
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
