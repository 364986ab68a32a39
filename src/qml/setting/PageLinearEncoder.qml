import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "settingpage.js" as Page

// The encoder's reference points (counts) and its scale (counts per millimetre). The row "Scale"
// is found by its name; while it is selected the camera teaches a test offset from the platform
// origin (scaleX, scaleY, never stored), so the operator can check the scale against known
// distances. Its two fields set linScaleX / linScaleY without a move.
Item {
    id: page
    objectName: "pageLinearEncoder"

    readonly property var model: settingDB.model("LinerEncoder")
    readonly property alias table: table
    readonly property alias teach: teach
    property alias scaleX: teach.valueX
    property alias scaleY: teach.valueY
    readonly property int row: table.currentRow
    readonly property bool scaleRow: Page.rowName(model, row) === "Scale"

    // Selecting a row, or showing the page with one: its request, nothing while hidden.
    function reselect() {
        if (!visible || row < 0)
            return
        teach.revision++
        teach.post()
    }
    function assignScale(name, text) {
        if (pageEvent.setModify && Page.positiveNumber(text))
            dbEvent[name] = Number(text)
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
            id: table
            width: 520
            height: parent.height
            model: page.model
            columns: [{ role: "Name", title: qsTr("名称"), width: 180 }, { role: "X", title: "X", width: 160 },
                      { role: "Y", title: "Y", width: 160 }]
            onSelected: page.reselect()
        }

        Column {
            spacing: 16
            CameraTeach {
                id: teach
                model: page.model
                row: page.row
                pairKind: page.scaleRow ? "offset" : "row"
                units: page.scaleRow ? "mm" : "counts"
                step: 10
                gated: true
                requestForm: page.scaleRow ? "offset" : "row"
                table: "LinerEncoder"
            }
            Row {
                objectName: "scaleFields"
                visible: page.scaleRow
                spacing: 8
                Text { text: qsTr("比例系数 :"); font.pixelSize: 22; anchors.verticalCenter: parent.verticalCenter }
                Repeater {
                    model: [{ name: "linScaleX", sep: "/" }, { name: "linScaleY", sep: "" }]
                    Row {
                        spacing: 8
                        TextField {
                            objectName: "field_" + modelData.name
                            width: 130
                            font.pixelSize: 20
                            enabled: pageEvent.setModify
                            validator: RegExpValidator { regExp: /^(-?\d+)(\.\d+)?$/ }
                            readonly property real current: dbEvent[modelData.name]
                            text: String(current)
                            onEditingFinished: {
                                page.assignScale(modelData.name, text)
                                text = String(dbEvent[modelData.name])
                            }
                        }
                        Text { text: modelData.sep; font.pixelSize: 22; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
    }
}
