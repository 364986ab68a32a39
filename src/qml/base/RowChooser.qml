import QtQuick 2.12

// The frame of the choosers that store a choice in a row: a click stores the name in `column` of
// row `row` of `model`, copies it to `holder[holderProperty]` (the page's shared text, which its
// button shows), emits chosen(name) and closes. A row that refuses the write keeps its value: the
// chooser stays open with the shared text as it was, and the operator is told what was not saved,
// each name as the Python modules' answers show one (base.shown_name: escaped and bounded), so that
// a name of a library or a file never swells the message nor turns its text.
WindowPopup {
    id: chooser

    property var model: null
    property int row: -1
    property string column: ""
    property var holder: null
    property string holderProperty: ""
    signal chosen(string name)

    function shownName(name) {
        var shown = runpy.callFunc("base.shown_name", [name])
        return typeof shown === "string" && !runpy.isFailure(shown) ? shown : "…"
    }
    function choose(name) {
        if (model && row >= 0 && column !== "" && !model.setRoleData(row, column, name)) {
            var kept = model.roleData(row, column)
            kept = kept === undefined || kept === null ? "" : String(kept)
            dialogEvent.qmlMsg = { "dialog": "tips", "content": kept === "" ? qsTr("“%1”未能保存, 仍为空!").arg(shownName(name))
                                                                            : qsTr("“%1”未能保存, 仍为“%2”!").arg(shownName(name)).arg(shownName(kept)) }
            return false
        }
        if (holder && holderProperty !== "")
            holder[holderProperty] = name
        chosen(name)
        close()
        return true
    }
}
