import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "settingpage.js" as Page

// The bulk feeders: the point the search starts from, its region, the template and the part, the
// largest count and the search's limits V1 to V3. A field stores only values in its range.
Item {
    id: page
    objectName: "pageBulkBank"

    readonly property var model: settingDB.model("BulkBank")
    readonly property alias bulkTable: bulkTable
    readonly property alias teach: teach
    readonly property alias materialChooser: materialChooser
    readonly property alias modelChooser: modelChooser
    readonly property int row: bulkTable.currentRow

    function reselect() {
        if (!visible || row < 0)
            return
        settingEvent.bulkMaterial = String(model.roleData(row, "Material"))
        settingEvent.bulkModel = String(model.roleData(row, "Bulk"))
        teach.revision++
        teach.post()
    }
    function openChooser(chooser) {
        if (row < 0)
            return
        chooser.row = row
        chooser.open()
    }
    onVisibleChanged: {
        if (!visible)
            return
        model.select()
        reselect()
    }

    Row {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 20
        SettingTable {
            id: bulkTable
            width: 860
            height: parent.height
            model: page.model
            columns: [{ role: "Name", title: qsTr("名称"), width: 90 }, { role: "X", title: "X", width: 70 },
                      { role: "Y", title: "Y", width: 70 }, { role: "RoiX", title: "RoiX", width: 60 },
                      { role: "RoiY", title: "RoiY", width: 60 }, { role: "Bulk", title: qsTr("模板"), width: 90 },
                      { role: "Max", title: qsTr("最大值"), width: 60 }, { role: "Material", title: qsTr("物料"), width: 100 },
                      { role: "Rotation", title: qsTr("角度"), width: 60 }, { role: "V1", title: "V1", width: 60 },
                      { role: "V2", title: "V2", width: 60 }, { role: "V3", title: "V3", width: 60 }]
            onSelected: page.reselect()
        }
        Column {
            spacing: 12
            CameraTeach {
                id: teach
                model: page.model
                row: page.row
                table: "BulkBank"
                enlarge: "ignore"
            }
            Row {
                spacing: 10
                Button {
                    objectName: "enlarge"
                    text: teach.enlarged ? qsTr("缩小") : qsTr("放大")
                    onClicked: teach.enlarged = !teach.enlarged
                }
                Text { text: qsTr("模板: "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                Button {
                    objectName: "bulkModel"
                    width: 180
                    text: settingEvent.dbSync ? settingEvent.bulkModel : "---"
                    onClicked: page.openChooser(modelChooser)
                }
                Text { text: qsTr("物料名: "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                Button {
                    objectName: "material"
                    width: 180
                    text: settingEvent.dbSync ? settingEvent.bulkMaterial : "---"
                    onClicked: page.openChooser(materialChooser)
                }
            }
            Grid {
                columns: 2
                spacing: 10
                RowField { label: "RoiX: "; model: page.model; row: page.row; column: "RoiX"; pattern: /^\d+$/; min: 100; max: 1400; revision: teach.revision }
                RowField { label: "RoiY: "; model: page.model; row: page.row; column: "RoiY"; pattern: /^\d+$/; min: 100; max: 1400; revision: teach.revision }
                RowField { label: qsTr("最大值: "); model: page.model; row: page.row; column: "Max"; pattern: /^\d+$/; min: 1; max: 100; revision: teach.revision }
                RowField { label: qsTr("角度: "); model: page.model; row: page.row; column: "Rotation"; pattern: Page.numberPattern; min: -180; max: 180; revision: teach.revision }
                RowField { label: "V1: "; model: page.model; row: page.row; column: "V1"; pattern: /^\d+(\.\d+)?$/; revision: teach.revision }
                RowField { label: "V2: "; model: page.model; row: page.row; column: "V2"; pattern: /^\d+(\.\d+)?$/; revision: teach.revision }
                RowField { label: "V3: "; model: page.model; row: page.row; column: "V3"; pattern: /^\d+(\.\d+)?$/; revision: teach.revision }
            }
        }
    }
    ChooseBulkMaterial { id: materialChooser }
    ChooseBulkModel { id: modelChooser }
}
