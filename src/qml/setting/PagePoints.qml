import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "settingpage.js" as Page

// A point table of the machine with the settings of the camera that belongs to it: the head
// (`PlacementHead`, camera "Ucam") or the platform (`Platform`, camera "Dcam"). Rows keep their
// roles by name: on the head "TracePosition" is taught directly and starts the nozzle marking,
// "Ucam" is the reference and takes no change, every other row is a tool subtracted from the trace
// point (taught reversed); on the platform "Origin" takes no change. Each showing reloads the camera
// fields and selects the row again after 100 ms.
Item {
    id: page

    property string table: "PlacementHead"
    property string cam: "Ucam"          // the "dbEvent" prefix is its lower case
    property string channel: "UcamPreview"
    property string cameraTitle: qsTr("上相机设置:")
    property bool canEnlarge: false
    property bool canShowCamera: false
    readonly property bool head: table === "PlacementHead"
    readonly property string prefix: cam.toLowerCase()
    readonly property var model: settingDB.model(table)
    readonly property alias pointTable: pointTable
    readonly property alias teach: teach
    readonly property alias cameraTimer: loader
    readonly property alias cameraPopup: dcamPopup
    readonly property int row: pointTable.currentRow
    readonly property string rowName: Page.rowName(model, row)
    readonly property bool fixedRow: rowName === (head ? "Ucam" : "Origin")
    readonly property bool toolRow: head && row >= 0 && rowName !== "TracePosition" && rowName !== "Ucam"
    // The camera fields: label, property suffix, validator check.
    readonly property var cameraFields: [
        { label: qsTr("曝光值 :"), name: "Exp", check: "number" },
        { label: qsTr("焦距 :"), name: "Focus", check: "number" },
        { label: qsTr("比例系数 :"), name: "Scale", check: "positive" },
        { label: qsTr("设备名称 :"), name: "Name", check: "" }
    ]
    property var fieldTexts: ({})
    readonly property bool cameraFieldsOk: cameraFields.every(function (f) { return page.fieldOk(f, page.fieldTexts[f.name]) })

    function fieldOk(f, text) {
        if (f.check === "number")
            return Page.numberPattern.test(String(text))
        if (f.check === "positive")
            return Page.positiveNumber(text)
        return text !== undefined
    }
    function loadCamera() {
        var t = {}
        cameraFields.forEach(function (f) { t[f.name] = String(dbEvent[page.prefix + f.name]) })
        fieldTexts = t
    }
    function reselect() {
        if (!visible || row < 0)
            return
        teach.revision++
        teach.post()
    }
    // Name first, then exposure, focus and scale, as the video service reads them; then the camera
    // is opened again with them. Nothing while locked or while a field holds no acceptable value.
    function apply() {
        if (!pageEvent.setModify || !cameraFieldsOk)
            return
        dbEvent[prefix + "Name"] = fieldTexts.Name
        dbEvent[prefix + "Exp"] = Number(fieldTexts.Exp)
        dbEvent[prefix + "Focus"] = Number(fieldTexts.Focus)
        dbEvent[prefix + "Scale"] = Number(fieldTexts.Scale)
        imgEvent.cppMsg = { "srv": "InitVideo", "cam": cam, "chl": channel }
    }
    function startMarking() {
        if (pageEvent.setModify)
            settingEvent.cppMsg = { "trace": "start" }
    }

    onVisibleChanged: {
        if (visible)
            loader.restart()
        else
            loader.stop()
    }
    Timer {
        id: loader
        interval: 100
        onTriggered: {
            page.loadCamera()
            page.reselect()
        }
    }

    Row {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 20

        SettingTable {
            id: pointTable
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
                gated: true
                fixed: page.fixedRow
                reversed: page.toolRow
                requestForm: "row"
                table: page.table
                enlarge: page.canEnlarge ? "scaled" : "none"
            }
            Row {
                spacing: 12
                Button {
                    objectName: "enlarge"
                    visible: page.canEnlarge
                    text: teach.enlarged ? qsTr("缩小") : qsTr("放大")
                    onClicked: teach.enlarged = !teach.enlarged
                }
                Button {
                    objectName: "marking"
                    visible: page.head && page.rowName === "TracePosition"
                    enabled: pageEvent.setModify
                    text: qsTr("吸嘴留痕")
                    onClicked: page.startMarking()
                }
                Button {
                    objectName: "showCamera"
                    visible: page.canShowCamera
                    text: qsTr("打开")
                    onClicked: dcamPopup.open()
                }
            }
            Text { text: page.cameraTitle; font.pixelSize: 22; font.bold: true }
            Grid {
                columns: 2
                spacing: 8
                Repeater {
                    model: page.cameraFields
                    Row {
                        spacing: 6
                        Text { width: 120; text: modelData.label; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                        TextField {
                            objectName: "camera_" + modelData.name
                            width: 170
                            font.pixelSize: 20
                            enabled: pageEvent.setModify
                            validator: RegExpValidator { regExp: modelData.check === "" ? /.*/ : /^(-?\d+)(\.\d+)?$/ }
                            text: page.fieldTexts[modelData.name] !== undefined ? page.fieldTexts[modelData.name] : ""
                            onTextEdited: {
                                var t = Object.assign({}, page.fieldTexts)
                                t[modelData.name] = text
                                page.fieldTexts = t
                            }
                        }
                    }
                }
            }
            Button {
                objectName: "apply"
                text: qsTr("应用生效")
                enabled: pageEvent.setModify && page.cameraFieldsOk
                onClicked: page.apply()
            }
        }
    }

    ShowDcamImage { id: dcamPopup }
}
