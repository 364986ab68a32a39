import QtQuick 2.4
import QtQuick.Controls 2.3
import "../base"

// The peeler page: a click on a drawn slot of a bank's picture chooses that stack (1 .. 29 from the
// left on the left bank, from the right on the right bank), which is marked and named below;
// "剥料" peels the chosen stack once.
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
        id: bank
        property string side: "L"
        width: 870
        height: 160
        source: "stackBank.png"
        // One click area over each slot of the drawing: 29 slots 24 px wide, 29.7 px apart from x 8.
        Repeater {
            model: 29
            Rectangle {
                readonly property int number: bank.side === "L" ? index + 1 : 29 - index
                readonly property string stackName: page.nameOf(bank.side, number)
                objectName: "slot" + number
                x: 6 + index * 29.7
                y: 16
                width: 28
                height: 118
                radius: 5
                color: "transparent"
                border.width: 3
                border.color: page.stack === stackName ? "#c30d23" : "transparent"
                MouseArea { anchors.fill: parent; onClicked: page.stack = parent.stackName }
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
