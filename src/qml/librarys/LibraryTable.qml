import QtQuick 2.12
import QtQuick.Controls 2.2

// A library table: one line of titles and one line per row of `model`. Each entry of `columns`
// is { role, title, kind } with kind "text" (a field that writes a changed text when editing
// finishes), "choice" (plain text, changed through the row menu) or "combo" (a drop-down of
// `options` that writes a changed choice). A press selects the row; a right click or a
// press-and-hold also asks for the row menu. written(row, role, ok) follows every write tried.
ListView {
    id: table

    property var columns: []
    property real cellWidth: 160
    property int currentRow: -1
    signal menuRequested(int row)
    signal written(int row, string role, bool ok)

    function shown(value) { return value === undefined || value === null ? "" : String(value) }
    function write(row, role, text) {
        if (text === shown(model.roleData(row, role)))
            return false
        var ok = model.setRoleData(row, role, text)
        written(row, role, ok)
        return ok
    }

    clip: true
    contentWidth: columns.length * cellWidth
    flickableDirection: Flickable.HorizontalAndVerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    headerPositioning: ListView.OverlayHeader
    // Rows scroll by nature; columns beyond the right edge keep their bar in sight.
    ScrollBar.vertical: ScrollBar {}
    ScrollBar.horizontal: ScrollBar { policy: table.contentWidth > table.width + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

    header: Row {
        z: 2
        Repeater {
            model: table.columns
            delegate: Rectangle {
                width: table.cellWidth
                height: 44
                color: "#c8d4e0"
                border.width: 1
                border.color: "#a0a8b0"
                // A long title takes two lines before it shrinks, inside its own cell.
                Text {
                    anchors.fill: parent
                    anchors.margins: 4
                    text: modelData.title
                    font.pixelSize: 18
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 11
                }
            }
        }
    }

    delegate: Rectangle {
        id: line
        readonly property int row: index
        readonly property var values: model
        objectName: "row" + index
        width: table.contentWidth
        height: 44
        color: table.currentRow === index ? "#ffe9a8" : (index % 2 ? "white" : "#f3f6f9")

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: table.currentRow = line.row
            onClicked: if (mouse.button === Qt.RightButton) table.menuRequested(line.row)
            onPressAndHold: table.menuRequested(line.row)
        }
        Row {
            Repeater {
                model: table.columns
                delegate: Loader {
                    readonly property var column: modelData
                    readonly property int row: line.row
                    readonly property string value: table.shown(line.values[column.role])
                    objectName: column.role
                    width: table.cellWidth
                    height: line.height
                    sourceComponent: column.kind === "text" ? textCell : column.kind === "combo" ? comboCell : plainCell
                }
            }
        }
    }

    // A loaded cell reads its column, row and value from its loader (`parent`), which is null
    // while the cell is made and after it is dropped.
    Component {
        id: plainCell
        Text {
            text: parent ? parent.value : ""
            font.pixelSize: 18
            leftPadding: 6
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
    Component {
        id: textCell
        TextField {
            text: parent ? parent.value : ""
            selectByMouse: true
            onActiveFocusChanged: if (activeFocus && parent) table.currentRow = parent.row
            onEditingFinished: {
                if (!parent)
                    return
                table.write(parent.row, parent.column.role, text)
                text = Qt.binding(function () { return parent ? parent.value : "" })
            }
        }
    }
    Component {
        id: comboCell
        ComboBox {
            model: parent ? parent.column.options : []
            currentIndex: parent ? model.indexOf(parent.value) : -1
            onActivated: {
                table.currentRow = parent.row
                table.write(parent.row, parent.column.role, currentText)
                currentIndex = Qt.binding(function () { return parent ? model.indexOf(parent.value) : -1 })
            }
        }
    }
}
