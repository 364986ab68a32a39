import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "settingpage.js" as Page

// The vibration feeders' pick points, their angle, pick delay and the part each one holds.
Item {
    id: page
    objectName: "pageVibrationFeeder"

    readonly property var model: settingDB.model("VibrationFeeder")
    readonly property alias feederTable: feederTable
    readonly property alias teach: teach
    readonly property alias chooser: chooser
    readonly property int row: feederTable.currentRow

    function reselect() {
        if (!visible || row < 0)
            return
        settingEvent.vibrationFeederMaterial = String(model.roleData(row, "Materiel"))
        teach.revision++
        teach.post()
    }
    onVisibleChanged: if (visible) reselect()

    Row {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 20
        SettingTable {
            id: feederTable
            width: 820
            height: parent.height
            model: page.model
            columns: [{ role: "Name", title: qsTr("料栈名"), width: 200 }, { role: "X", title: "X", width: 110 },
                      { role: "Y", title: "Y", width: 110 }, { role: "Rotation", title: qsTr("角度"), width: 100 },
                      { role: "PickDelay", title: qsTr("取料延时"), width: 110 },
                      { role: "Materiel", title: qsTr("物料名"), width: 160 }]
            onSelected: page.reselect()
        }
        Column {
            spacing: 14
            CameraTeach {
                id: teach
                model: page.model
                row: page.row
                table: "VibrationFeeder"
            }
            RowField {
                label: qsTr("角度 :")
                model: page.model
                row: page.row
                column: "Rotation"
                revision: teach.revision
            }
            RowField {
                label: qsTr("取料延时 :")
                model: page.model
                row: page.row
                column: "PickDelay"
                revision: teach.revision
            }
            Row {
                spacing: 8
                Text { text: qsTr("物料名 :"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                Button {
                    objectName: "material"
                    width: 240
                    text: settingEvent.dbSync ? settingEvent.vibrationFeederMaterial : "---"
                    onClicked: {
                        if (page.row < 0)
                            return
                        chooser.row = page.row
                        chooser.open()
                    }
                }
            }
        }
    }
    ChooseVibrationFeederMaterial { id: chooser }
}
