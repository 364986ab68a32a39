import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base/rolecolor.js" as RoleColor

// A list of the working copy: one line of titles and one line per row of `model`. Each entry of
// `columns` is { role, title, kind, width } with kind "id" (the row number from 1), "plain", "text"
// (a field that writes a changed text when editing finishes), "combo" (a drop-down of `options`),
// "check" (a box for "True"/"False"), "button" (clicked(row, role)) or "color" (an empty cell in the
// colour of the row's mark). A press makes the row current; a right click or press-and-hold asks for
// the row menu. written(row, role, ok) follows every write tried. A row made current by the page
// (browsing, moving, adding) is brought to the middle of the view; a row chosen in the view stays
// where it is. The rows of a model with a "RoleColor" column are coloured by it, every kind of cell
// alike: a control's own background takes its cell's colour.
ListView {
    id: table

    property var columns: []
    property int currentRow: -1
    property bool locked: false       // no edits, no right-click menu (a press and hold still asks)
    property string indicatorRole: "" // the header that carries the sort indicator
    signal menuRequested(int row, bool held)
    signal written(int row, string role, bool ok)
    signal headerClicked(string role)
    signal cellClicked(int row, string role)
    signal cellDoubleClicked(int row, string role)

    // A row pressed, or a cell of it taken for editing, is in sight already: centring it would move
    // other rows under the pointer, so the second press of a double click, and the typing after it,
    // would land on another row.
    property bool choosing: false
    function choose(row) {
        choosing = true
        currentRow = row
        choosing = false
    }
    // Counts the times the rows were read again or reordered: an edit opened before then is dropped,
    // for its row number may now hold another row, and the operator is told what was not saved.
    property int reading: 0
    Connections {
        target: table.model
        ignoreUnknownSignals: true
        function onModelAboutToBeReset() { table.reading++ }
        function onLayoutAboutToBeChanged() { table.reading++ }
    }
    function shown(value) { return value === undefined || value === null ? "" : String(value) }
    function dropped(column, text) {
        dialogEvent.qmlMsg = { "dialog": "tips",
                               "content": qsTr("列表已重新读取, %1 的输入“%2”未保存, 请重新输入!").arg(column.title).arg(text) }
    }
    function write(row, role, text) {
        if (!model || text === shown(model.roleData(row, role)))
            return false
        var ok = model.setRoleData(row, role, text)
        written(row, role, ok)
        return ok
    }
    // Whether the rows carry colour marks: a list without the column is never asked for it.
    readonly property bool colored: !!model && !!model.roleList && model.roleList().indexOf("RoleColor") >= 0

    clip: true
    contentWidth: columns.reduce(function (sum, c) { return sum + (c.width || 140) }, 0)
    flickableDirection: Flickable.HorizontalAndVerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    headerPositioning: ListView.OverlayHeader
    onCurrentRowChanged: if (!choosing && currentRow >= 0 && currentRow < count) positionViewAtIndex(currentRow, ListView.Center)
    // Rows scroll by nature; columns beyond the right edge keep their bar in sight.
    ScrollBar.vertical: ScrollBar {}
    ScrollBar.horizontal: ScrollBar { policy: table.contentWidth > table.width + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

    header: Row {
        z: 2
        Repeater {
            model: table.columns
            delegate: Rectangle {
                objectName: "head_" + modelData.role
                width: modelData.width || 140
                height: 44
                color: "#c8d4e0"
                border.width: 1
                border.color: "#a0a8b0"
                Text {
                    anchors.centerIn: parent
                    text: modelData.title + (table.indicatorRole === modelData.role ? " ▲" : "")
                    font.pixelSize: 18
                    font.bold: true
                }
                MouseArea { anchors.fill: parent; onClicked: table.headerClicked(modelData.role) }
            }
        }
    }

    delegate: Rectangle {
        id: line
        readonly property int row: index
        readonly property var values: model
        readonly property string marks: table.colored ? table.shown(values.RoleColor) : ""
        objectName: "row" + index
        width: table.contentWidth
        height: 44
        color: table.currentRow === index ? "#ffe9a8" : RoleColor.rowColor(marks) || (index % 2 ? "white" : "#f3f6f9")

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: table.choose(line.row)
            onClicked: if (mouse.button === Qt.RightButton && !table.locked) table.menuRequested(line.row, false)
            onPressAndHold: table.menuRequested(line.row, true)
        }
        Row {
            Repeater {
                model: table.columns
                delegate: Loader {
                    readonly property var column: modelData
                    readonly property int row: line.row
                    readonly property string value: column.kind === "id" ? String(line.row + 1)
                                                    : column.kind === "color" ? "" : table.shown(line.values[column.role])
                    // The cell's colour, "" for none.
                    readonly property string tint: column.kind === "color" ? RoleColor.markColor(line.marks)
                                                                           : RoleColor.cellColor(line.marks, column.role)
                    objectName: column.role
                    width: column.width || 140
                    height: line.height
                    enabled: !table.locked || column.kind === "plain" || column.kind === "id"
                    sourceComponent: ({ "text": textCell, "combo": comboCell, "check": checkCell,
                                        "button": buttonCell })[column.kind] || plainCell
                    Rectangle {
                        objectName: "tint"
                        anchors.fill: parent
                        z: -1
                        visible: parent.tint !== ""
                        color: parent.tint || "transparent"
                    }
                }
            }
        }
    }

    // A loaded cell reads its column, row, value and colour from its loader (`parent`), which is
    // null while the cell is made and after it is dropped. The controls' backgrounds are the style's
    // own but for their colour, which is the cell's while it has one: drawn beneath them, it would be
    // hidden.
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
            id: field
            property int openedIn: -1
            property bool typed: false
            readonly property string tint: parent ? parent.tint : ""
            text: parent ? parent.value : ""
            selectByMouse: true
            background: Rectangle {
                implicitWidth: 200
                implicitHeight: 40
                border.width: field.activeFocus ? 2 : 1
                color: field.tint || field.palette.base
                border.color: field.activeFocus ? field.palette.highlight : field.palette.mid
            }
            onActiveFocusChanged: {
                if (activeFocus && parent) {
                    openedIn = table.reading
                    typed = false
                    table.choose(parent.row)
                }
            }
            onTextEdited: typed = true
            // Hidden (the page changed) is left, as by Tab or a press elsewhere: the focus goes, and
            // with it what was typed is written, before the page shown again reads the list again.
            onVisibleChanged: if (!visible && activeFocus) focus = false
            onEditingFinished: {
                if (!parent)
                    return
                if (openedIn === table.reading)
                    table.write(parent.row, parent.column.role, text)
                else if (typed)
                    table.dropped(parent.column, text)
                // What is typed from now on is an edit of the row the field shows now.
                openedIn = table.reading
                typed = false
                text = Qt.binding(function () { return parent ? parent.value : "" })
            }
        }
    }
    Component {
        id: comboCell
        ComboBox {
            id: box
            readonly property string tint: parent ? parent.tint : ""
            model: parent ? parent.column.options : []
            background: Rectangle {
                implicitWidth: 140
                implicitHeight: 40
                color: box.down ? box.palette.mid : box.tint || box.palette.button
                border.color: box.palette.highlight
                border.width: !box.editable && box.visualFocus ? 2 : 0
            }
            currentIndex: parent ? model.indexOf(parent.value) : -1
            onActivated: {
                table.choose(parent.row)
                table.write(parent.row, parent.column.role, currentText)
                currentIndex = Qt.binding(function () { return parent ? model.indexOf(parent.value) : -1 })
            }
        }
    }
    Component {
        id: checkCell
        CheckBox {
            checked: parent ? parent.value === "True" : false
            onToggled: {
                table.choose(parent.row)
                table.write(parent.row, parent.column.role, checked ? "True" : "False")
                checked = Qt.binding(function () { return parent ? parent.value === "True" : false })
            }
        }
    }
    Component {
        id: buttonCell
        Button {
            id: button
            readonly property string tint: parent ? parent.tint : ""
            text: parent ? (parent.column.label || parent.value) : ""
            background: Rectangle {
                implicitWidth: 100
                implicitHeight: 40
                color: button.down ? button.palette.mid : button.tint || button.palette.button
                border.color: button.palette.highlight
                border.width: button.visualFocus ? 2 : 0
            }
            onClicked: {
                table.choose(parent.row)
                table.cellClicked(parent.row, parent.column.role)
            }
            onDoubleClicked: {
                table.choose(parent.row)
                table.cellDoubleClicked(parent.row, parent.column.role)
            }
        }
    }
}
