import QtQuick 2.12
import "../base"

// The nozzle types of the library: name, outer diameter and its tolerance, edited in place.
// "新增" asks for a name and inserts it after the selected row (at the top without one).
LibraryPage {
    id: page
    objectName: "PageNozzleLib"

    model: libraryDB.model("NozzleLib")
    deleteText: qsTr("删除当前吸嘴?")
    columns: [{ "role": "Name", "title": qsTr("吸嘴型号"), "kind": "text" },
              { "role": "Diameter", "title": qsTr("吸嘴外径"), "kind": "text" },
              { "role": "DiameterDeviation", "title": qsTr("吸嘴外径偏差"), "kind": "text" }]
    readonly property alias nameBox: nameBox

    function add(name) {
        var row = currentRow + 1
        if (model.insertRow(row, { "Name": name }))
            currentRow = row
        else
            tips(qsTr("添加失败!"))
    }

    onAddClicked: nameBox.inputStart("CN040")

    InputBox {
        id: nameBox
        objectName: "nameBox"
        onInputEnded: page.add(text)
    }
}
