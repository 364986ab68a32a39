import QtQuick 2.12
import "../edit"

// "修改相机参数" of the footprint library: no algorithm clears the row's "Camera".
CameraChooser {
    property var target: null
    property int targetRow: -1
    objectName: "modifyCamera"
    clearWhenEmpty: true
    function startRow(model, row) {
        target = model
        targetRow = row
        start(model.roleData(row, "Camera"))
    }
    onSaved: target.setRoleData(targetRow, "Camera", text)
}
