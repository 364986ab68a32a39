import QtQuick 2.12
import "board.js" as Board

// Teaches the board corners, the corner panels' first components and a panel's first component;
// "保存" stores the pair by `typeName` (nothing while a point never taught has been given no place).
EditTeachPopup {
    id: popup
    objectName: "editPcbPositionTeach"
    // The PCB page's panel table and its selected row, for "Set Panel Origin".
    property var panelModel: null
    property int panelRow: -1

    // X and Y fields, then the board's angle to update or the corner panel whose first row is recorded.
    readonly property var targets: ({
        "Set PCB Origin": ["pcbLeftBottomX", "pcbLeftBottomY", true],
        "Set PCB Angle": ["pcbRightBottomX", "pcbRightBottomY", true],
        "Set Left Top Panel X/Y Offset": ["panelLeftTopX", "panelLeftTopY", "LeftTop"],
        "Set Left Bottom Panel X/Y Offset": ["panelLeftBottomX", "panelLeftBottomY", "LeftBottom"],
        "Set Right Bottom Panel X/Y Offset": ["panelRightBottomX", "panelRightBottomY", "RightBottom"]
    })

    function save() {
        if (unplaced)
            return // still never taught: nothing to store
        var target = targets[typeName]
        if (target) {
            editEvent[target[0]] = valueX
            editEvent[target[1]] = valueY
            if (target[2] === true)
                Board.updateAngle(runpy, editEvent)
            else
                Board.recordTaught(runpy, editEvent.currentFile, target[2])
        } else if (typeName === "Set Panel Origin" && panelModel && panelRow >= 0) {
            panelModel.setRoleData(panelRow, "X", valueX.toFixed(2))
            panelModel.setRoleData(panelRow, "Y", valueY.toFixed(2))
            Board.recordTaught(runpy, editEvent.currentFile, panelModel.roleData(panelRow, "Value"))
        }
    }
    onSaved: save()
}
