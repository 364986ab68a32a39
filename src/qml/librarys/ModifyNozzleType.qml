import QtQuick 2.12
import "../edit"

// "修改吸嘴型号" of the footprint library: the ticked nozzle types go to the row's "NozzleTypes".
NozzleTypeChooser {
    property var target: null
    property int targetRow: -1
    objectName: "modifyNozzleType"
    tickHeader: qsTr("勾选")
    function startRow(model, row) {
        target = model
        targetRow = row
        start(model.roleData(row, "NozzleTypes"))
    }
    onSaved: target.setRoleData(targetRow, "NozzleTypes", text)
}
