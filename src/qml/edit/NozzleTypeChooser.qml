import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "../base/libformat.js" as Format

// Chooses the nozzle types of a footprint: every library nozzle type but the empty slot's, ticked
// when the given list names it. "保存" emits saved(list) with the ticked names in library order; with
// none ticked it shows its tips and stays open.
WindowPopup {
    id: chooser
    objectName: "nozzleTypeChooser"

    property string types: ""
    property string tickHeader: qsTr("选项")
    readonly property alias entries: entries
    signal saved(string text)

    function start(text) {
        types = String(text || "")
        open()
    }
    function composed() {
        var names = []
        for (var i = 0; i < entries.count; ++i)
            if (entries.get(i).ticked)
                names.push(entries.get(i).name)
        return Format.composeNozzleTypes(names)
    }
    function save() {
        var text = composed()
        if (text === "") {
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("吸嘴型号不能为空!") }
            return
        }
        saved(text)
        close()
    }

    boxWidth: 420
    boxHeight: 640
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    onAboutToShow: {
        var given = Format.nozzleTypes(types)
        var names = Format.offeredNozzles(libraryDB.query("SELECT [Name] FROM [NozzleLib];")
                                          .map(function (r) { return r.Name }))
        entries.clear()
        names.forEach(function (n) { entries.append({ "name": n, "ticked": given.indexOf(n) >= 0 }) })
    }

    ListModel { id: entries }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        PopupHead { title: qsTr("选择吸嘴型号"); onCloseClicked: chooser.close() }
        Row {
            Text { width: 260; text: qsTr("吸嘴型号"); font.pixelSize: 20; font.bold: true }
            Text { text: chooser.tickHeader; font.pixelSize: 20; font.bold: true }
        }
        ListView {
            objectName: "nozzleList"
            width: parent.width
            height: parent.height - y - saveButton.height - 10
            clip: true
            model: entries
            delegate: Row {
                objectName: "nozzle_" + model.name
                height: 44
                Text { width: 260; text: model.name; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                CheckBox {
                    objectName: "tick"
                    checked: model.ticked
                    onToggled: entries.setProperty(index, "ticked", checked)
                }
            }
        }
        Button { id: saveButton; objectName: "saveButton"; text: qsTr("保存"); onClicked: chooser.save() }
    }
}
