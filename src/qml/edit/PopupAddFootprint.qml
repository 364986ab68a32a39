import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "新增封装": appends a footprint to the library. The name starts as the material's footprint at
// each opening; the other fields keep their values between openings. Saving is refused for an
// empty name and for one of `takenNames` (every name the chooser loaded, whatever its search shows).
WindowPopup {
    id: popup
    objectName: "addFootprint"

    property var takenNames: []
    readonly property alias fields: fields
    readonly property bool taken: takenNames.indexOf(fields.name) >= 0
    readonly property bool canSave: fields.name !== "" && !taken
    signal added()

    function start(name, names) {
        takenNames = names
        fields.name = String(name || "")
        open()
    }
    function save() {
        var model = libraryDB.model("FootprintLib")
        var ok = model.insertRow(model.rowCount(), fields.values())
        dialogEvent.qmlMsg = { "dialog": "tips", "content": ok ? qsTr("添加成功!") : qsTr("添加失败!") }
        added()
        close()
    }

    boxWidth: 560
    boxHeight: 640
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        PopupHead { title: qsTr("新增封装"); onCloseClicked: popup.close() }
        FootprintFields { id: fields }
        Row {
            spacing: 20
            Button { objectName: "saveButton"; text: qsTr("保存"); enabled: popup.canSave; onClicked: popup.save() }
            Text { objectName: "takenText"; visible: popup.taken; text: qsTr("封装名重复"); color: "red"; font.pixelSize: 20 }
        }
    }
}
