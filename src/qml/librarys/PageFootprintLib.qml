import QtQuick 2.12
import "../base"

// The footprints of the library, edited in place; the parameter strings through their popups
// from the row menu. The library refuses to delete a footprint a material uses, and a renamed
// footprint takes its materials along, so the material model is read again after a rename.
LibraryPage {
    id: page
    objectName: "PageFootprintLib"

    model: libraryDB.model("FootprintLib")
    property var unionMaterielLib: libraryDB.model("MaterielLib")
    // What "新增" copies from the selected footprint; the feeding columns stay empty.
    readonly property var copiedColumns: ["Length", "Width", "Thickness", "Deviation", "NozzleTypes", "FeederType",
                                          "AligmentMethod", "3DSensor", "Camera", "ShootingHeight"]
    readonly property alias nameBox: nameBox
    readonly property alias nozzleChooser: nozzleChooser
    readonly property alias scanChooser: scanChooser
    readonly property alias cameraChooser: cameraChooser

    deleteText: qsTr("删除当前封装?")
    columns: [{ "role": "Name", "title": qsTr("封装名"), "kind": "text" },
              { "role": "Length", "title": qsTr("X尺寸"), "kind": "text" },
              { "role": "Width", "title": qsTr("Y尺寸"), "kind": "text" },
              { "role": "Thickness", "title": qsTr("厚度"), "kind": "text" },
              { "role": "Deviation", "title": qsTr("偏差"), "kind": "text" },
              { "role": "NozzleTypes", "title": qsTr("适用吸嘴型号"), "kind": "choice" },
              { "role": "AligmentMethod", "title": qsTr("校正方式"), "kind": "combo",
                "options": ["3DSensor", "Camera", "None"] },
              { "role": "3DSensor", "title": qsTr("3D扫描"), "kind": "choice" },
              { "role": "Camera", "title": qsTr("相机扫描"), "kind": "choice" },
              { "role": "PeelSpeed", "title": qsTr("拉针速度"), "kind": "text" },
              { "role": "PeelForce", "title": qsTr("剥料力矩"), "kind": "text" },
              { "role": "NeedleFix", "title": qsTr("拉针前进补偿"), "kind": "text" },
              { "role": "NeedleBack", "title": qsTr("拉针回退补偿"), "kind": "text" }]
    menuEntries: [qsTr("修改吸嘴型号"), qsTr("修改3D扫描参数"), qsTr("修改相机参数")]
    onMenuChosen: [nozzleChooser, scanChooser, cameraChooser][entry].startRow(model, row)

    function add(name) {
        var from = currentRow
        if (from < 0)
            return
        var record = { "Name": name }
        copiedColumns.forEach(function (c) { record[c] = model.roleData(from, c) })
        if (model.insertRow(from + 1, record))
            currentRow = from + 1
        else
            tips(qsTr("添加失败!"))
    }

    onAddClicked: {
        if (currentRow >= 0)
            nameBox.inputStart("0603")
    }
    onRemoveRefused: tips(qsTr("已有物料使用该封装,无法删除!"))
    onVisibleChanged: if (visible) model.select()

    Connections {
        target: page.table
        function onWritten(row, role, ok) {
            if (role === "Name" && ok)
                page.unionMaterielLib.select()
        }
    }

    InputBox {
        id: nameBox
        objectName: "nameBox"
        onInputEnded: page.add(text)
    }
    ModifyNozzleType { id: nozzleChooser }
    Modify3DSensor { id: scanChooser }
    ModifyCamera { id: cameraChooser }
}
