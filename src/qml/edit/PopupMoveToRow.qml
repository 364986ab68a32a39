import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "移动到指定行": a row number from 1; below the list goes to the first row, beyond it to the last.
WindowPopup {
    id: popup
    objectName: "moveToRow"

    property alias field: field
    signal move(int number)

    // The 0-based row a typed number means in a list of `count` rows.
    function target(text, count) { return Math.max(0, Math.min(count - 1, (parseInt(text, 10) || 0) - 1)) }

    boxWidth: 420
    boxHeight: 220
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1
    onAboutToShow: field.text = "1"

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16
        PopupHead { title: qsTr("移动到指定行"); onCloseClicked: popup.close() }
        Row {
            spacing: 16
            TextField {
                id: field
                objectName: "rowField"
                width: 200
                font.pixelSize: 22
                validator: RegExpValidator { regExp: /^-?\d{0,7}$/ }
            }
            Button { objectName: "moveButton"; text: qsTr("移动"); font.pixelSize: 22; onClicked: popup.move(parseInt(field.text, 10) || 0) }
        }
    }
}
