import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "stackshare.js" as StackShare
import "../base/libformat.js" as Format

// "修改料栈" of a job material: the material's stack before the change as the title, and every
// stack button coloured by how many of the job's materials use it (white none, light slate grey
// one, red several), whatever the page shows. A stack is read by its kind word and the number after
// it, so "LeftStack7" marks LeftStack07 and counts with it; a name that is no kind word and number,
// or whose number lies outside its kind's, marks nothing. A click on another stack writes it to the
// material; a bulk stack first makes the bulk search forget what it found on the old bulk stack and
// the new one. stackChosen(name) follows a write, so the teaching panel moves there and the page
// filters again; a stack that another material (another name, or the same name on another
// footprint) already uses, under either form of its name, is then named in a warning.
WindowPopup {
    id: chooser
    objectName: "materialStack"

    property var target: null
    property int targetRow: -1
    property string oldStack: ""
    property var usage: ({})
    readonly property alias grid: grid
    signal stackChosen(string name)

    // The button a stack name reads as ("LeftStack7": "LeftStack07"); "" for a name of no button.
    function buttonOf(stack) {
        var at = Format.stackCell(StackShare.text(stack))
        return at ? Format.stackName(Format.stackGroups[at.group].word, at.number) : ""
    }
    // The number of the job's materials on each stack button.
    function count() {
        var used = {}
        editfileDB.query("SELECT [Stack] FROM [Materiel];").forEach(function (r) {
            var s = buttonOf(r.Stack)
            if (s !== "")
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
        return editfileDB.query("SELECT [Name], [Footprint], [Stack] FROM [Materiel] WHERE rowid <> ? "
                                + "ORDER BY [Name], [Footprint];", [target.roleData(targetRow, "rowid")])
            .filter(function (r) { return buttonOf(r.Stack) === name })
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
