import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "当前物料信息同步到其他物料": the current material's pick and place parameters copied into the
// materials the operator ticks, column by column in a fixed order.
WindowPopup {
    id: popup
    objectName: "materialCopy"

    property var target: null
    property int sourceRow: -1
    property var ticked: []
    readonly property var columns: ["PickOffsetX", "PickOffsetY", "PickHeight", "PlaceHeightOffset", "MovingSpeed",
                                    "Accuracy", "PickVacuumTime", "PlaceVacuumTime", "PickSpeed", "PlaceSpeed",
                                    "HoldingHeight", "PickRetry"]
    readonly property alias list: list
    signal copied()

    function startRow(model, row) {
        target = model
        sourceRow = row
        var t = []
        for (var r = 0; r < model.rowCount(); ++r)
            t.push(false)
        ticked = t
        open()
    }
    function tick(row, on) {
        var t = ticked.slice()
        t[row] = on
        ticked = t
    }
    function copy() {
        var values = columns.map(function (c) { return target.roleData(sourceRow, c) })
        for (var r = 0; r < ticked.length; ++r) {
            if (!ticked[r])
                continue
            for (var i = 0; i < columns.length; ++i)
                target.setRoleData(r, columns[i], values[i])
        }
        copied()
        close()
    }

    boxWidth: 700
    boxHeight: 760
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        PopupHead { title: qsTr("当前物料信息同步到其他物料"); onCloseClicked: popup.close() }
        Row {
            spacing: 8
            Repeater {
                model: [qsTr("物料名"), qsTr("封装名"), qsTr("选项")]
                Text { width: 200; text: modelData; font.pixelSize: 18; font.bold: true }
            }
        }
        ListView {
            id: list
            objectName: "copyList"
            width: parent.width
            height: 560
            clip: true
            model: popup.ticked.length
            delegate: Row {
                objectName: "copyRow_" + index
                spacing: 8
                height: 40
                Text { width: 200; text: String(popup.target.roleData(index, "Name")); font.pixelSize: 18 }
                Text { width: 200; text: String(popup.target.roleData(index, "Footprint")); font.pixelSize: 18 }
                CheckBox {
                    objectName: "tick"
                    checked: popup.ticked[index] === true
                    onClicked: popup.tick(index, checked)
                }
            }
        }
        Button { objectName: "copyButton"; text: qsTr("数据同步"); onClicked: popup.copy() }
    }
}
