import QtQuick 2.12
import "../edit"

// "修改3D扫描参数" of the footprint library: an empty choice clears the row's "3DSensor".
ScanChooser {
    property var target: null
    property int targetRow: -1
    objectName: "modify3DSensor"
    clearWhenEmpty: true
    function startRow(model, row) {
        target = model
        targetRow = row
        start(model.roleData(row, "3DSensor"))
    }
    onSaved: target.setRoleData(targetRow, "3DSensor", text)
}
