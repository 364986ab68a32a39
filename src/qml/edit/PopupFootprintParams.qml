import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "修改封装参数": the parameters of one library footprint, filled from its row at each opening, its
// name fixed. Saving writes them with bound values to the row of that name; a refused write shows
// its tips and the editor stays open.
WindowPopup {
    id: popup
    objectName: "footprintParams"

    readonly property alias fields: fields
    readonly property var columns: ["Length", "Width", "Thickness", "Deviation", "NozzleTypes",
                                    "AligmentMethod", "3DSensor", "Camera"]
    signal updated()

    function start(row) {
        fields.fill(row)
        open()
    }
    function save() {
        var v = fields.values()
        var sql = "UPDATE [FootprintLib] SET " + columns.map(function (c) { return "[" + c + "] = ?" }).join(", ")
                + " WHERE [Name] = ?;"
        // A footprint renamed or deleted meanwhile has no row left: nothing saved is not saved.
        if (!libraryDB.execBound(sql, columns.map(function (c) { return v[c] }).concat([v.Name]))
                || Number(libraryDB.query("SELECT changes() AS n;")[0].n) !== 1) {
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("修改失败!") }
            return
        }
        libraryDB.model("FootprintLib").select()
        updated()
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
        PopupHead { title: qsTr("修改封装参数"); onCloseClicked: popup.close() }
        FootprintFields { id: fields; nameEditable: false }
        Button { objectName: "saveButton"; text: qsTr("保存"); onClicked: popup.save() }
    }
}
