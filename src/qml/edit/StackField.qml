import QtQuick 2.12
import QtQuick.Controls 2.2

// One further field of the stack's settings row in the teaching panel (`owner`, the panel):
// shows the row's value and writes a finished, changed value within low .. high.
Row {
    id: box
    property var owner: null
    property string label: ""
    property string column: ""
    property bool reread: false
    property real low: 0
    property real high: 1
    property bool whole: false
    property bool hidden: false
    spacing: 4

    function apply() {
        if (input.acceptableInput)
            box.owner.field(column, input.text, reread)
    }

    Text { width: 130; text: box.label; font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
    TextField {
        id: input
        objectName: "field_" + box.column
        width: 110
        validator: box.whole ? intValidator : doubleValidator
        readonly property string shown: box.hidden || !box.owner ? "" : box.owner.bankValue(box.column)
        text: shown
        onShownChanged: if (!activeFocus) text = shown
        onEditingFinished: { box.apply(); text = shown }
        // Hidden (the page changed) is left, as by Tab: the typed value is written.
        onVisibleChanged: if (!visible && activeFocus) focus = false
        IntValidator { id: intValidator; bottom: box.low; top: box.high }
        DoubleValidator { id: doubleValidator; bottom: box.low; top: box.high; notation: DoubleValidator.StandardNotation }
    }
}
