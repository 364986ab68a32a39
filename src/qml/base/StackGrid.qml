import QtQuick 2.12
import "libformat.js" as Format

// The numbered stack buttons of every kind, one line per group and thirty buttons a row, each
// named after its stack ("Tray45"). `colorOf(name)` colours a button; by default the `current`
// stack is marked and the others are plain. A click emits picked(name).
Column {
    id: grid

    property string current: ""
    property color plainColor: "white"
    property color markColor: "lightslategray"
    property var colorOf: function (name) { return name === grid.current ? grid.markColor : grid.plainColor }
    property real cell: 44
    signal picked(string name)

    // The button of a stack name, or null for a name no button stands for.
    function buttonOf(name) {
        var at = Format.stackCell(name)
        if (!at)
            return null
        return groups.itemAt(at.group).rowsOf.itemAt(at.row).buttonsOf.itemAt(at.column)
    }

    spacing: 8
    Repeater {
        id: groups
        model: Format.stackGroups
        delegate: Row {
            readonly property var group: modelData
            readonly property alias rowsOf: rows
            spacing: 6
            Text {
                width: 150
                text: qsTr(group.label)
                font.pixelSize: 20
                wrapMode: Text.WordWrap
            }
            Column {
                spacing: 4
                Repeater {
                    id: rows
                    model: Math.ceil(group.count / group.perRow)
                    delegate: Row {
                        readonly property int rowIndex: index
                        readonly property alias buttonsOf: buttons
                        spacing: 4
                        Repeater {
                            id: buttons
                            model: Math.min(group.perRow, group.count - rowIndex * group.perRow)
                            delegate: Rectangle {
                                readonly property int number: rowIndex * group.perRow + index + 1
                                readonly property int row: rowIndex
                                readonly property string stack: Format.stackName(group.word, number)
                                objectName: stack
                                width: grid.cell
                                height: grid.cell
                                radius: 4
                                border.width: 1
                                color: grid.colorOf(stack)
                                Text {
                                    anchors.centerIn: parent
                                    text: Format.twoDigits(parent.number)
                                    font.pixelSize: 18
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: grid.picked(parent.stack)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
