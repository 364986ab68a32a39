import QtQuick 2.12
import QtQuick.Controls 2.2

// Teaches one fiducial: its position (re-centred on the template with "校正基准点") and its
// template, cut from the live picture ("高级设置") or chosen from the installed ones ("选项").
// A template is stored at once; the position only with "保存", and only once one was given: a mark
// never taught that is saved so stays never taught, and is not re-centred from where it is not.
EditTeachPopup {
    id: popup
    objectName: "editFiducialTeachAndCapture"
    typeName: "Set Fiducial Position"
    property string fdname: ""
    property string fdvalue: ""
    property string fdindex: ""
    // The PCB page's fiducial table and its selected row.
    property var fiducialModel: null
    property int fiducialRow: -1
    property alias library: library

    function storeTemplate(text) {
        return editfileDB.execBound("UPDATE [PCB] SET [Type] = ? WHERE [Name] = ? AND [Index] = ? AND [Value] = ?;",
                                    [text, fdname, fdindex, fdvalue])
    }
    function capture() {
        dialogEvent.qmlMsg = { "dialog": "block", "opt": "open", "content": qsTr("截图中...") }
        var picture = runpy.img2Str(imgEvent.dequeue("UcamPreview"))
        var answer = runpy.callFunc("image.crop_temp", [picture])
        dialogEvent.qmlMsg = { "dialog": "block", "opt": "close" }
        if (typeof answer !== "string" || answer === "" || runpy.isFailure(answer) || !storeTemplate(answer)) {
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("截图失败!") }
            return false
        }
        editEvent.cppMsg = { "editOpt": "getCropTemp", "name": fdname, "value": fdvalue, "index": fdindex }
        return true
    }
    function recentre() {
        if (unplaced)
            return
        editEvent.cppMsg = { "calculateFiducial": "start", "offset": Qt.point(valueX, valueY) }
    }
    onSaved: {
        if (typeName === "Set Fiducial Position" && fiducialModel && fiducialRow >= 0 && !unplaced) {
            fiducialModel.setRoleData(fiducialRow, "X", valueX.toFixed(2))
            fiducialModel.setRoleData(fiducialRow, "Y", valueY.toFixed(2))
        }
    }
    Connections {
        target: editEvent
        function onQmlMsgChanged() {
            var msg = editEvent.qmlMsg
            if (!popup.opened || !msg || msg.calculateFiducial === undefined || !msg.offset)
                return
            popup.valueX = Number(Number(msg.offset.x).toFixed(2))
            popup.valueY = Number(Number(msg.offset.y).toFixed(2))
        }
    }

    Text { text: qsTr("模板"); font.pixelSize: 20 }
    Image {
        objectName: "template"
        width: 120
        height: 120
        fillMode: Image.PreserveAspectFit
        cache: false
        source: popup.opened ? imgEvent.filter(imgEvent.queue, "fiducialTemp") : ""
    }
    Button {
        objectName: "libraryButton"
        text: qsTr("选项")
        onClicked: {
            library.fdname = popup.fdname
            library.fdvalue = popup.fdvalue
            library.fdindex = popup.fdindex
            library.open()
        }
    }
    Button {
        objectName: "captureButton"
        visible: popup.moveModel === "partial" && popup.previewState === "init"
        text: qsTr("高级设置")
        onClicked: popup.capture()
    }
    Button {
        objectName: "recentreButton"
        visible: popup.typeName === "Set Fiducial Position" && popup.previewState === "init" && !popup.unplaced
        text: qsTr("校正基准点")
        onClicked: popup.recentre()
    }
    FiducialModel { id: library }
}
