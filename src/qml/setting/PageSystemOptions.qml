import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// The machine's scalar settings. The page edits copies (`edit`) loaded from "dbEvent" 100 ms after
// each showing and on "否"; "是" assigns every one of them, in a fixed order, also when unchanged,
// and each assignment is written back to its row at once. "保存" stays disabled while a field does
// not hold an acceptable value, so an empty or half-typed field never becomes 0 on the machine.
// A nozzle type that is not in the list shows no selection and is saved as it was.
Item {
    id: page
    objectName: "pageSystemOptions"

    readonly property var textFields: [
        { section: qsTr("基础高度"), label: qsTr("取料高度 :"), name: "pickHeightBase", kind: "number" },
        { section: "", label: qsTr("贴料高度 :"), name: "placeHeightBase", kind: "number" },
        { section: "", label: qsTr("拍摄高度 :"), name: "shootingHeightBase", kind: "number" },
        { section: qsTr("相机角度"), label: qsTr("上相机角度 :"), name: "ucamRotation", kind: "number" },
        { section: "", label: qsTr("下相机角度 :"), name: "dcamRotation", kind: "number" },
        { section: qsTr("移动速度"), label: qsTr("速度 :"), name: "movingSpeed", kind: "speed" },
        { section: qsTr("下相机ROI"), label: qsTr("ROI X :"), name: "dcamROIx", kind: "integer" },
        { section: "", label: qsTr("ROI Y :"), name: "dcamROIy", kind: "integer" },
        { section: "", label: qsTr("ROI半径 :"), name: "dcamROIradius", kind: "positive" },
        { section: qsTr("拉针"), label: qsTr("拉针高度 :"), name: "needleHigh", kind: "needle" }
    ]
    readonly property var switches: [
        { section: qsTr("贴头使能"), label: qsTr("贴头1 :"), name: "head1Enable", on: "√", off: "×" },
        { section: "", label: qsTr("贴头2 :"), name: "head2Enable", on: "√", off: "×" },
        { section: qsTr("拉针"), label: qsTr("连续进料2次 :"), name: "feedTwice", on: qsTr("打开"), off: qsTr("关闭") },
        { section: qsTr("日志"), label: qsTr("写入 :"), name: "logWrite", on: qsTr("打开"), off: qsTr("关闭") }
    ]
    readonly property var headNozzles: [{ label: qsTr("贴头1:"), name: "nozzleHead1" }, { label: qsTr("贴头2:"), name: "nozzleHead2" }]
    readonly property var bankNozzles: [1, 2, 3, 4, 5].map(function (i) { return { label: qsTr("库%1:").arg(i), name: "nozzleBank" + i } })
    readonly property var saveOrder: ["ucamRotation", "dcamRotation", "dcamROIx", "dcamROIy", "dcamROIradius", "needleHigh",
        "pickHeightBase", "placeHeightBase", "shootingHeightBase", "movingSpeed", "feedTwice", "logWrite",
        "nozzleHead1", "nozzleHead2", "nozzleBank1", "nozzleBank2", "nozzleBank3", "nozzleBank4", "nozzleBank5",
        "originFix", "head1Enable", "head2Enable"]
    readonly property var patterns: ({ number: /^(-?\d+)(\.\d+)?$/, speed: /^\d+$/, integer: /^-?\d+$/,
                                       positive: /^[0-9]*[1-9][0-9]*$/, needle: /^(-?\d+)(\.\d+)?$/ })
    property var nozzleTypes: []
    property var edit: ({})
    readonly property bool allAcceptable: textFields.every(function (f) { return page.acceptable(f.kind, page.edit[f.name]) })
    readonly property alias confirm: confirm
    readonly property alias loader: loadTimer

    function acceptable(kind, text) {
        text = String(text)
        if (!patterns[kind].test(text))
            return false
        if (kind === "speed")
            return Number(text) >= 1 && Number(text) <= 100
        if (kind === "needle")
            return Number(text) >= -50 && Number(text) <= 15
        return true
    }
    function load() {
        nozzleTypes = ["Error"].concat(libraryDB.query("SELECT [Name] FROM [NozzleLib];").map(function (r) { return String(r.Name) }))
        var e = {}
        textFields.forEach(function (f) { e[f.name] = String(dbEvent[f.name]) })
        switches.forEach(function (s) { e[s.name] = !!dbEvent[s.name] })
        headNozzles.concat(bankNozzles).forEach(function (n) { e[n.name] = String(dbEvent[n.name]) })
        e.originFix = dbEvent.originFix
        edit = e
    }
    function setEdit(name, value) {
        var e = Object.assign({}, edit)
        e[name] = value
        edit = e
    }
    function savedValue(name) {
        var v = edit[name]
        if (typeof v === "boolean")
            return v ? 1 : 0
        if (textFields.some(function (f) { return f.name === name }))
            return Number(v)
        return v
    }
    function save() {
        if (!pageEvent.setModify || !allAcceptable)
            return
        saveOrder.forEach(function (name) { dbEvent[name] = page.savedValue(name) })
    }
    function openNotes() { runpy.callFunc("file.open_update", [dbEvent.language !== "" ? dbEvent.language : "chinese"]) }

    onVisibleChanged: visible ? loadTimer.restart() : loadTimer.stop()
    Timer {
        id: loadTimer
        interval: 100
        onTriggered: page.load()
    }

    Flow {
        id: panel
        objectName: "panel"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        flow: Flow.TopToBottom
        height: parent.height - 110
        spacing: 10
        enabled: pageEvent.setModify

        Repeater {
            model: page.textFields
            Column {
                spacing: 4
                Text { visible: modelData.section !== ""; text: modelData.section; font.pixelSize: 22; font.bold: true }
                Row {
                    spacing: 8
                    Text { width: 150; text: modelData.label; font.pixelSize: 20; fontSizeMode: Text.HorizontalFit; minimumPixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
                    TextField {
                        objectName: "field_" + modelData.name
                        width: 160
                        font.pixelSize: 20
                        text: page.edit[modelData.name] !== undefined ? page.edit[modelData.name] : ""
                        color: page.acceptable(modelData.kind, text) ? "black" : "red"
                        onTextEdited: page.setEdit(modelData.name, text)
                    }
                }
            }
        }
        Column {
            spacing: 4
            Text { text: qsTr("原点校正"); font.pixelSize: 22; font.bold: true }
            Row {
                spacing: 8
                Text { width: 150; text: qsTr("选项 :"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                ComboBox {
                    objectName: "originFix"
                    width: 200
                    model: [qsTr("不校正"), qsTr("整板校正"), qsTr("拼板校正")]
                    currentIndex: page.edit.originFix !== undefined ? page.edit.originFix : 0
                    onActivated: page.setEdit("originFix", index)
                }
            }
        }
        Repeater {
            model: page.switches
            Column {
                spacing: 4
                Text { visible: modelData.section !== ""; text: modelData.section; font.pixelSize: 22; font.bold: true }
                Row {
                    spacing: 8
                    Text { width: 150; text: modelData.label; font.pixelSize: 20; fontSizeMode: Text.HorizontalFit; minimumPixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
                    RadioButton {
                        objectName: "on_" + modelData.name
                        text: modelData.on
                        checked: page.edit[modelData.name] === true
                        onClicked: page.setEdit(modelData.name, true)
                    }
                    RadioButton {
                        objectName: "off_" + modelData.name
                        text: modelData.off
                        checked: page.edit[modelData.name] === false
                        onClicked: page.setEdit(modelData.name, false)
                    }
                }
            }
        }
        Repeater {
            model: [{ title: qsTr("贴装头吸嘴 :"), lists: page.headNozzles }, { title: qsTr("吸嘴库 :"), lists: page.bankNozzles }]
            Column {
                objectName: "nozzles"
                visible: dbEvent.nozzleBankExist
                spacing: 4
                Text { text: modelData.title; font.pixelSize: 22; font.bold: true }
                Repeater {
                    model: modelData.lists
                    Row {
                        spacing: 8
                        Text { width: 80; text: modelData.label; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                        ComboBox {
                            objectName: "nozzle_" + modelData.name
                            width: 180
                            model: page.nozzleTypes
                            currentIndex: page.nozzleTypes.indexOf(page.edit[modelData.name])
                            onActivated: page.setEdit(modelData.name, currentText)
                        }
                    }
                }
            }
        }
    }

    Column {
        anchors { left: parent.left; bottom: parent.bottom; margins: 16 }
        spacing: 6
        Text { objectName: "nozzleTip"; visible: dbEvent.nozzleBankExist; text: qsTr("提示: 吸嘴库需保留1个库为空"); font.pixelSize: 18; color: "#b54a3b" }
        Text { text: qsTr("提示: Shift按键切换输入法"); font.pixelSize: 18; color: "#b54a3b" }
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 16
        Button { objectName: "notes"; text: qsTr("查看日志"); onClicked: page.openNotes() }
        Button {
            objectName: "save"
            text: qsTr("保存")
            enabled: pageEvent.setModify && page.allAcceptable
            onClicked: confirm.open()
        }
    }

    PopUpSaveFile {
        id: confirm
        objectName: "confirmSave"
        message.text: qsTr("保存当前信息?")
        message.color: "red"
        button1.text: qsTr("是")
        button2.text: qsTr("否")
        onClick1ed: page.save()
        onClick2ed: page.load()
    }
}
