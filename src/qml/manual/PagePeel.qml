import QtQuick 2.4
import QtQuick.Controls 2.3
import "../base"

// The peeler page: a stack is chosen on the picture of its bank (an invisible slider lies over
// each bank, 1 .. 29 from the left on the left bank, from the right on the right bank); releasing
// the slider peels that stack once, the button peels the shown stack again.
Item {
    id: page
    property string stack: "L-08"
    width: 1500
    height: 900

    function nameOf(side, number) {
        var n = Math.round(number)
        return side + "-" + (n < 10 ? "0" : "") + n
    }
    function peel(name) {
        page.stack = name
        manualEvent.cppMsg = { "peel": "start", "name": name }
    }

    component Bank: Image {
        property string side: "L"
        property alias slider: bankSlider
        width: 870
        height: 160
        source: "stackBank.png"
        ESlider {
            id: bankSlider
            objectName: "slider"
            anchors.fill: parent
            opacity: 0
            from: side === "L" ? 1 : 29
            to: side === "L" ? 29 : 1
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: 14
            onPressedChanged: {
                if (!pressed)
                    page.peel(page.nameOf(side, value))
            }
        }
    }

    Column {
        spacing: 24
        Text { text: qsTr("左料站"); font.pixelSize: 24; color: "#1f3550" }
        Bank { objectName: "leftBank"; side: "L" }
        Text { text: qsTr("右料站"); font.pixelSize: 24; color: "#1f3550" }
        Bank { objectName: "rightBank"; side: "R" }
        Row {
            spacing: 30
            Text {
                objectName: "shownStack"
                width: 200; height: 70
                text: page.stack
                font.pixelSize: 36
                font.bold: true
                color: "#c30d23"
                verticalAlignment: Text.AlignVCenter
            }
            Button {
                objectName: "peelButton"
                text: qsTr("剥料")
                font.pixelSize: 24
                width: 200; height: 70
                onClicked: page.peel(page.stack)
            }
        }
    }
}
