import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "stackshare.js" as StackShare

// "修改料栈" of a job material: the material's stack before the change as the title, and every
// stack button coloured by how many of the job's materials use it (white none, light slate grey
// one, red several), whatever the page shows. A click on another stack writes it to the material;
// a bulk stack first makes the bulk search forget what it found on the old bulk stack and the new
// one. stackChosen(name) follows a write, so the teaching panel moves there and the page filters
// again; a stack that another material (another name, or the same name on another footprint)
// already uses is then named in a warning.
WindowPopup {
    id: chooser
    objectName: "materialStack"

    property var target: null
    property int targetRow: -1
    property string oldStack: ""
    property var usage: ({})
    readonly property alias grid: grid
    signal stackChosen(string name)

    // The number of the job's materials on each stack name.
    function count() {
        var used = {}
        editfileDB.query("SELECT [Stack] FROM [Materiel];").forEach(function (r) {
            var s = r.Stack === undefined || r.Stack === null ? "" : String(r.Stack)
            used[s] = (used[s] || 0) + 1
        })
        usage = used
    }
    function colorOf(name) {
        var n = usage[name] || 0
        return n >= 2 ? "red" : n === 1 ? "lightslategray" : "white"
    }
    function startRow(model, row) {
        target = model
        targetRow = row
        oldStack = String(model.roleData(row, "Stack") || "")
        count()
        open()
    }
    // The other materials already on stack `name`, named "name/footprint" (stackshare.js). The
    // same part under two names may share a tape, two different parts on one tape put the wrong
    // one on half their pads: the operator is warned, not refused.
    function othersOn(name) {
        return editfileDB.query("SELECT [Name], [Footprint] FROM [Materiel] WHERE [Stack] = ? AND rowid <> ? "
                                + "ORDER BY [Name], [Footprint];", [name, target.roleData(targetRow, "rowid")])
            .map(StackShare.label)
    }
    function choose(name) {
        if (name === oldStack || !target || targetRow < 0) {
            close()
            return
        }
        var others = othersOn(name)
        if (!target.setRoleData(targetRow, "Stack", name)) {
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("修改失败!") }
            close()
            return
        }
        if (name.indexOf("Bulk") >= 0) {
            if (oldStack.indexOf("Bulk") >= 0)
                specialEvent.bulkClear = oldStack
            specialEvent.bulkClear = name
        }
        stackChosen(name)
        close()
        if (others.length > 0)
            dialogEvent.qmlMsg = { "dialog": "tips",
                                   "content": qsTr("料栈%1已被物料%2使用，请确认是同一种芯片！").arg(name).arg(others.join(", ")) }
    }

    boxWidth: 1660
    boxHeight: 700
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        PopupHead { title: chooser.oldStack; onCloseClicked: chooser.close() }
        Text { text: qsTr("选择料栈"); font.pixelSize: 20 }
        StackGrid {
            id: grid
            colorOf: chooser.colorOf
            onPicked: chooser.choose(name)
        }
    }
}
