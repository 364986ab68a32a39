import QtQuick 2.4
import QtQuick.Controls 2.2

// A small page of the tests' own, built as a page saves: the operator's texts go to the job file
// open for editing as bound values, and the page says "saved" only when the write worked.
Item {
    id: form
    width: 600
    height: 200

    property alias name: nameField.text
    property alias footprint: footprintField.text
    property alias searchText: searchField.text
    property string status: ""
    property string error: ""
    readonly property var model: editfileDB.model("Materiel")

    function save() {
        var ok = editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack]) VALUES (?, ?, ?)",
                                      [name, footprint, "LeftStack01"])
        status = ok ? "保存成功" : "保存失败"
        error = editfileDB.lastError()
        return ok
    }

    Column {
        TextField { id: nameField; objectName: "name"; width: 300 }
        TextField { id: footprintField; objectName: "footprint"; width: 300; text: "R0603" }
        Button { id: saveButton; objectName: "save"; text: "保存"; onClicked: form.save() }
        TextField { id: searchField; objectName: "search"; width: 300; onTextChanged: model.search(["Name"], text) }
        Text { text: form.status }
    }
}
