import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "../edit"

// "新增物料": a material name and a library footprint (a drop-down narrowed by the search, which
// matches without regard to case), inserted after the page's selected row.
WindowPopup {
    id: popup
    objectName: "addMateriel"

    property var target: null
    property int afterRow: -1
    property var footprints: []
    readonly property var shownFootprints: footprints.filter(function (n) {
        return n.toLowerCase().indexOf(search.text.toLowerCase()) >= 0
    })
    readonly property alias nameField: nameField
    readonly property alias search: search
    readonly property alias footprintBox: footprintBox
    signal added(int row)

    function startAfter(model, row) {
        target = model
        afterRow = row
        open()
    }
    function save() {
        var row = afterRow + 1
        if (target.insertRow(row, { "Name": nameField.text, "Footprint": footprintBox.currentText }))
            added(row)
        else
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("添加失败!") }
        close()
    }

    boxWidth: 520
    boxHeight: 340
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    onAboutToShow: {
        search.text = ""
        footprints = libraryDB.query("SELECT [Name] FROM [FootprintLib];").map(function (r) { return String(r.Name) })
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        PopupHead { title: qsTr("新增物料"); onCloseClicked: popup.close() }
        Row {
            spacing: 10
            Text { width: 110; text: qsTr("物料名: "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            TextField { id: nameField; objectName: "nameField"; width: 300; text: "11K" }
        }
        Row {
            spacing: 10
            Text { width: 110; text: qsTr("搜索: "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            TextField { id: search; objectName: "search"; width: 300 }
        }
        Row {
            spacing: 10
            Text { width: 110; text: qsTr("封装名: "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            ComboBox { id: footprintBox; objectName: "footprintBox"; width: 300; model: popup.shownFootprints }
        }
        Button { objectName: "saveButton"; text: qsTr("保存"); onClicked: popup.save() }
    }
}
