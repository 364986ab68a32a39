import QtQuick 2.12
import QtQuick.Controls 2.2

// The table of a settings page: a header and one line per row of a settings table model. A click
// selects the row and emits selected(row), also while the settings are locked: choosing a row only
// moves the gantry to it.
Rectangle {
    id: table
    objectName: "settingTable"

    property var model: null
    property var columns: []            // [{ role, title, width }]
    property int currentRow: -1
    readonly property alias list: rows
    signal selected(int row)

    function select(row) {
        currentRow = row
        selected(row)
    }

    color: "white"
    border.color: "#c4d2e0"
    implicitWidth: columns.reduce(function (w, c) { return w + c.width }, 0) + 20

    Row {
        id: header
        x: 10
        y: 6
        Repeater {
            model: table.columns
            Text {
                width: modelData.width
                height: 40
                text: modelData.title
                font.pixelSize: 18
                font.bold: true
                rightPadding: 6
                // A long title takes two lines before it shrinks: a narrow column keeps it whole.
                fontSizeMode: Text.Fit
                wrapMode: Text.Wrap
                minimumPixelSize: 9
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
    ListView {
        id: rows
        objectName: "rows"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 6 }
        clip: true
        model: table.model
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: line
            objectName: "row_" + index
            readonly property var cells: model
            width: rows.width
            height: 38
            color: index === table.currentRow ? "#9cc3ea" : (index % 2 ? "#ffffff" : "#f3f6f9")
            Row {
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: table.columns
                    Text {
                        width: modelData.width
                        text: line.cells[modelData.role] === undefined ? "" : String(line.cells[modelData.role])
                        font.pixelSize: 17
                        elide: Text.ElideRight
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: table.select(index)
            }
        }
    }
}
