import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "../edit"

// "选择料栈" for a row of the material library: the row's stack marked, a click writes the chosen
// stack to the row and closes.
WindowPopup {
    id: chooser
    objectName: "chooseStack"

    property var target: null
    property int targetRow: -1
    property string current: ""
    readonly property alias grid: grid

    function startRow(model, row) {
        target = model
        targetRow = row
        current = String(model.roleData(row, "Stack") || "")
        open()
    }

    boxWidth: 1660
    boxHeight: 700
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        PopupHead { title: chooser.current; onCloseClicked: chooser.close() }
        Text { text: qsTr("选择料栈"); font.pixelSize: 20 }
        StackGrid {
            id: grid
            current: chooser.current
            cell: 44
            onPicked: {
                chooser.target.setRoleData(chooser.targetRow, "Stack", name)
                chooser.close()
            }
        }
    }
}
