import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// Chooses the footprint of one material row of `target` (a table model with a "Footprint" column)
// from the library's footprints. Its title is the row's footprint; choosing it again writes
// nothing. A refused write (the material's name and the new footprint already make a material)
// shows its tips. written() follows every write tried. With `canAdd` it offers "新增封装".
MaterialChooser {
    id: chooser
    objectName: "footprintChooser"
    header: qsTr("封装名")

    property var target: null
    property int targetRow: -1
    property bool canAdd: false
    readonly property alias addFootprint: addFootprint
    signal written()

    function start(model, row) {
        target = model
        targetRow = row
        title = String(model.roleData(row, "Footprint"))
        open()
    }
    function clearSearch() {
        search.typed = false
        search.text = ""
        refill("")
    }

    leading: []
    sourceDb: libraryDB
    sourceSql: "SELECT [Name] FROM [FootprintLib];"
    onChosen: {
        if (name === title || !target || targetRow < 0)
            return
        if (!target.setRoleData(targetRow, "Footprint", name))
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("物料重复,修改失败!") }
        written()
    }

    Button {
        objectName: "addButton"
        visible: chooser.canAdd
        z: 1
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: qsTr("新增封装")
        onClicked: addFootprint.start(chooser.title, chooser.allNames())
    }

    PopupAddFootprint {
        id: addFootprint
        onAdded: chooser.clearSearch()
    }
}
