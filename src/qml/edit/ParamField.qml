import QtQuick 2.12
import QtQuick.Controls 2.2

// One number of the current material on the materials page (`owner`): "---" without a current
// material, a finished value within low .. high written when it differs from the stored one.
Row {
    id: box
    property var owner: null
    property string label: ""
    property string column: ""
    property real low: 0
    property real high: 1
    property bool whole: false
    spacing: 6

    Text { width: 140; text: box.label; font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
    TextField {
        objectName: "param_" + box.column
        width: 150
        enabled: box.owner !== null && box.owner.rowValid
        validator: box.whole ? intValidator : doubleValidator
        readonly property string shown: box.owner ? box.owner.shown(box.column) : "---"
        text: shown
        onShownChanged: if (!activeFocus) text = shown
        onEditingFinished: {
            if (acceptableInput)
                box.owner.write(box.column, text)
            text = shown
        }
        IntValidator { id: intValidator; bottom: box.low; top: box.high }
        DoubleValidator { id: doubleValidator; bottom: box.low; top: box.high; notation: DoubleValidator.StandardNotation }
    }
}
