import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "../edit"

// Chooses one of a few fixed `values` for column `column` of a material row; its title is the
// row's current value. A refused write shows "修改失败!"; the chooser closes either way.
WindowPopup {
    id: chooser

    property string header: ""
    property var values: []
    property string column: ""
    property var target: null
    property int targetRow: -1
    property string title: ""

    function startRow(model, row) {
        target = model
        targetRow = row
        title = String(model.roleData(row, column))
        open()
    }
    function choose(value) {
        if (!target.setRoleData(targetRow, column, value))
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("修改失败!") }
        close()
    }

    boxWidth: 360
    boxHeight: 120 + values.length * 48
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        PopupHead { title: chooser.title; onCloseClicked: chooser.close() }
        Text { text: chooser.header; font.pixelSize: 20; font.bold: true }
        Repeater {
            model: chooser.values
            delegate: Button {
                objectName: "value_" + modelData
                width: parent.width
                text: modelData
                onClicked: chooser.choose(modelData)
            }
        }
    }
}
