import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "settingpage.js" as Page

// The trays: two points at the top-left and two at the bottom-right corner part of each, the grid
// of cells, and the part the tray holds. One corner ("LeftTop" or "RightBottom") and one point
// (1 or 2) are taught at a time; only that pair's fields take input. The grid and the current cell
// take whole numbers only: every pick of a production run is computed from them.
Item {
    id: page
    objectName: "pageTray"

    readonly property var model: settingDB.model("Tray")
    readonly property alias trayTable: trayTable
    readonly property alias teach: teach
    readonly property alias chooser: chooser
    readonly property alias info: info
    readonly property int row: trayTable.currentRow
    property string corner: "LeftTop"
    property int point: 1
    readonly property var cellPattern: /^[1-9]\d*$/

    function tag(axis, p) { return corner + axis + (p === undefined ? point : p) }
    function reselect() {
        if (!visible || row < 0)
            return
        settingEvent.trayMaterial = String(model.roleData(row, "Materiel"))
        post(point)
    }
    function post(p) {
        if (row < 0)
            return
        securityEvent.cppMsg = { "srv": "Locate", "table": "Tray", "name": Page.rowName(model, row),
                                 "tagX": tag("X", p), "tagY": tag("Y", p) }
    }
    function toggleCorner() {
        corner = corner === "LeftTop" ? "RightBottom" : "LeftTop"
        post(point)
    }
    function choosePoint(p) {
        point = p
        post(p)
    }
    // The camera over the tray's current cell; a failure text moves nothing.
    function moveToCurrent() {
        if (row < 0)
            return
        var answer = runpy.callFunc("database.tray_chip", [Page.rowName(model, row), "Current", 1])
        if (!Array.isArray(answer) || answer.length !== 2 || !isFinite(Number(answer[0])) || !isFinite(Number(answer[1]))) {
            console.warn("tray cell of", Page.rowName(model, row), "not found:", answer)
            return
        }
        securityEvent.cppMsg = { "srv": "Locate", "offset": Qt.point(Number(answer[0]), Number(answer[1])) }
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
            id: trayTable
            width: 760
            height: parent.height
            model: page.model
            columns: [{ role: "Name", title: qsTr("料栈名"), width: 90 },
                      { role: "LeftTopX1", title: qsTr("左上角第一点坐标X"), width: 50 },
                      { role: "LeftTopY1", title: qsTr("左上角第一点坐标Y"), width: 50 },
                      { role: "LeftTopX2", title: qsTr("左上角第二点坐标X"), width: 50 },
                      { role: "LeftTopY2", title: qsTr("左上角第二点坐标Y"), width: 50 },
                      { role: "RightBottomX1", title: qsTr("右下角第一点坐标X"), width: 50 },
                      { role: "RightBottomY1", title: qsTr("右下角第一点坐标Y"), width: 50 },
                      { role: "RightBottomX2", title: qsTr("右下角第二点坐标X"), width: 50 },
                      { role: "RightBottomY2", title: qsTr("右下角第二点坐标Y"), width: 50 },
                      { role: "Column", title: qsTr("列"), width: 50 }, { role: "Row", title: qsTr("行"), width: 50 },
                      { role: "Rotation", title: qsTr("角度"), width: 40 }, { role: "Materiel", title: qsTr("物料名"), width: 60 },
                      { role: "CurrentNum", title: qsTr("当前芯片号"), width: 50 }]
            onSelected: page.reselect()
        }
        Column {
            spacing: 12
            Row {
                spacing: 12
                Text {
                    objectName: "corner"
                    text: page.corner === "LeftTop" ? qsTr("左上角") : qsTr("右下角")
                    font.pixelSize: 24
                    anchors.verticalCenter: parent.verticalCenter
                }
                Button { objectName: "toggle"; text: qsTr("切换"); onClicked: page.toggleCorner() }
                RadioButton {
                    objectName: "point1"
                    text: qsTr("第一个点")
                    checked: page.point === 1
                    onClicked: page.choosePoint(1)
                }
                RadioButton {
                    objectName: "point2"
                    text: qsTr("第二个点")
                    checked: page.point === 2
                    onClicked: page.choosePoint(2)
                }
                Button { objectName: "info"; text: "?"; width: 48; onClicked: info.open() }
            }
            CameraTeach {
                id: teach
                model: page.model
                row: page.row
                tagX: page.tag("X")
                tagY: page.tag("Y")
                requestForm: "rowTags"
                table: "Tray"
                showFields: false
            }
            Grid {
                columns: 2
                spacing: 10
                Repeater {
                    model: [{ axis: "X", p: 1 }, { axis: "Y", p: 1 }, { axis: "X", p: 2 }, { axis: "Y", p: 2 }]
                    RowField {
                        label: modelData.axis + modelData.p + ": "
                        model: page.model
                        row: page.row
                        column: page.tag(modelData.axis, modelData.p)
                        pattern: /^(-?\d+)(\.\d+)?$/
                        enabled: page.point === modelData.p
                        revision: teach.revision
                        onFinished: page.post(modelData.p)
                    }
                }
                RowField { label: qsTr("行 :"); model: page.model; row: page.row; column: "Row"; pattern: page.cellPattern; revision: teach.revision }
                RowField { label: qsTr("列 :"); model: page.model; row: page.row; column: "Column"; pattern: page.cellPattern; revision: teach.revision }
                RowField { label: qsTr("角度 :"); model: page.model; row: page.row; column: "Rotation"; revision: teach.revision }
                RowField { label: qsTr("当前芯片号 :"); model: page.model; row: page.row; column: "CurrentNum"; pattern: page.cellPattern; revision: teach.revision }
            }
            Row {
                spacing: 12
                Text { text: qsTr("物料名 :"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                Button {
                    objectName: "material"
                    width: 220
                    text: settingEvent.dbSync ? settingEvent.trayMaterial : "---"
                    onClicked: {
                        if (page.row < 0)
                            return
                        chooser.row = page.row
                        chooser.open()
                    }
                }
                Button { objectName: "move"; text: qsTr("移动"); onClicked: page.moveToCurrent() }
            }
        }
    }
    ChooseTrayMaterial { id: chooser }
    TrayInfo { id: info }
}
