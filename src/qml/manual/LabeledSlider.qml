import QtQuick 2.4
import "../base"

// A caption, the program's slider and its value with a fixed number of decimals.
Row {
    id: row
    property alias caption: label.text
    property alias slider: slider
    property alias value: slider.value
    property alias from: slider.from
    property alias to: slider.to
    property alias stepSize: slider.stepSize
    property alias handleOnly: slider.handleOnly
    property int decimals: 2
    property int sliderWidth: 420
    property int captionWidth: 140
    spacing: 12
    height: 44

    Text {
        id: label
        width: row.captionWidth
        height: parent.height
        font.pixelSize: 22
        color: "#1f3550"
        verticalAlignment: Text.AlignVCenter
    }
    ESlider {
        id: slider
        objectName: "slider"
        width: row.sliderWidth
        height: parent.height
    }
    Text {
        objectName: "shown"
        width: 90
        height: parent.height
        text: slider.value.toFixed(row.decimals)
        font.pixelSize: 22
        color: "#1f3550"
        verticalAlignment: Text.AlignVCenter
    }
}
