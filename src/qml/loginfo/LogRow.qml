import QtQuick 2.9

// One line of a log list: its cells side by side, striped, and marked when chosen.
Rectangle {
    id: line
    property var cells: []
    property var widths: []
    property bool chosen: false
    property bool stripe: false
    property bool heading: false
    height: 40
    color: heading ? "#dbe5f0" : chosen ? "#b8d4f0" : (stripe ? "#eef3f8" : "white")
    Row {
        Repeater {
            model: line.cells
            Text {
                width: line.widths[index]
                height: line.height
                leftPadding: 6
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font.pixelSize: 20
                font.bold: line.heading
                text: modelData
            }
        }
    }
}
