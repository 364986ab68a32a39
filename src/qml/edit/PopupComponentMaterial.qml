import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// The material of one component, chosen from the job's materials. Name and footprint stay two
// values from the list to the bound update, so a name holding "|" is assigned as it is.
WindowPopup {
    id: popup
    objectName: "componentMaterial"

    property var rowid: null
    property string title: ""
    readonly property alias materials: materials
    signal done()

    function start(row, name, footprint) {
        rowid = row
        title = name + "|" + footprint
        materials.clear()
        var rows = editfileDB.query("SELECT [Name], [Footprint] FROM [Materiel];")
        for (var i = 0; i < rows.length; ++i)
            materials.append({ "name": String(rows[i].Name), "footprint": String(rows[i].Footprint) })
        open()
    }
    function choose(index) {
        var entry = materials.get(index)
        if (!editfileDB.execBound("UPDATE [Component] SET [Footprint] = ?, [Materiel] = ? WHERE [rowid] = ?;",
                                  [entry.footprint, entry.name, rowid]))
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("修改失败!") }
        done()
        close()
    }

    boxWidth: 560
    boxHeight: 640
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    ListModel { id: materials }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        PopupHead { title: popup.title; onCloseClicked: popup.close() }
        Text { text: qsTr("物料名|封装名"); font.pixelSize: 20; font.bold: true }
        ListView {
            objectName: "materialList"
            width: parent.width
            height: parent.height - y
            clip: true
            model: materials
            delegate: ItemDelegate {
                objectName: "material" + index
                width: parent ? parent.width : 0
                text: name + "|" + footprint
                font.pixelSize: 20
                onClicked: popup.choose(index)
            }
        }
    }
}
