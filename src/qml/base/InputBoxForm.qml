import QtQuick 2.4

// A one-line entry: Enter or Return reports `inputEnded` and closes; a press beside the line
// closes without it.
WindowPopup {
    id: form
    property alias text: input.text
    signal inputEnded()

    boxWidth: 320
    boxHeight: 120
    boxColor: "white"
    boxRadius: 5
    boxBorder: 1
    closeOnPress: true
    focus: true

    onOpened: input.forceActiveFocus()

    TextInput {
        id: input
        objectName: "input"
        width: parent.width
        height: parent.height * 32 / 120
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Text Input")
        font.pixelSize: 24 * form.sy
        clip: true
        selectByMouse: true
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        onAccepted: {
            form.inputEnded()
            form.close()
        }
    }
}
