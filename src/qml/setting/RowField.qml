import QtQuick 2.12
import QtQuick.Controls 2.2

// A labelled field of one column of the selected row. It shows the stored value ("---" while no
// row is selected) and stores every edit at once, but only a text that the pattern and the range
// accept: the texts passed through while typing ("", "-", "3.") and stray texts never reach the row.
// Without a pattern every edit is stored.
Row {
    id: field
    property string label: ""
    property var model: null
    property int row: -1
    property string column: ""
    property var pattern: null          // a RegExp, or null for free text
    property var min: undefined
    property var max: undefined
    property int fieldWidth: 140
    property int revision: 0            // bumped by the page when the row is read again
    readonly property alias input: input
    readonly property bool hasRow: model !== null && model !== undefined && row >= 0
    readonly property string stored: hasRow ? storedText(row, column, revision) : "---"
    signal finished()

    function storedText(r, c, unused) { return String(model.roleData(r, c)) }
    onStoredChanged: if (!input.activeFocus) input.text = stored

    function acceptable(text) {
        if (pattern && !pattern.test(text))
            return false
        if ((min !== undefined && Number(text) < min) || (max !== undefined && Number(text) > max))
            return false
        return true
    }

    spacing: 6
    Text {
        text: field.label
        font.pixelSize: 20
        anchors.verticalCenter: parent.verticalCenter
    }
    TextField {
        id: input
        objectName: "field_" + field.column
        width: field.fieldWidth
        font.pixelSize: 20
        enabled: field.hasRow && field.enabled
        Component.onCompleted: text = field.stored
        onTextEdited: {
            if (field.acceptable(text) && field.model.setRoleData(field.row, field.column, text))
                field.revision++
        }
        onEditingFinished: {
            text = field.stored
            field.finished()
        }
    }
}
