import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// The materials of the library, edited in place; footprint, stack, pitch and accuracy through the
// choosers of the row menu. The model is read again whenever the page is shown.
LibraryPage {
    id: page
    objectName: "PageMaterielLib"

    model: libraryDB.model("MaterielLib")
    readonly property string helpVideo: workDir + "video/物料库中录入封装.mp4"
    readonly property alias addPopup: addPopup
    readonly property alias footprintChooser: footprintChooser
    readonly property alias stackChooser: stackChooser
    readonly property alias pitchChooser: pitchChooser
    readonly property alias accuracyChooser: accuracyChooser

    searchColumns: ["Name", "Footprint", "Stack"]
    deleteText: qsTr("删除当前物料?")
    addTip: qsTr("添加新物料")
    columns: [{ "role": "Name", "title": qsTr("物料名"), "kind": "text" },
              { "role": "Footprint", "title": qsTr("封装名"), "kind": "choice" },
              { "role": "Stack", "title": qsTr("料栈"), "kind": "choice" },
              { "role": "Pitch", "title": qsTr("进給量"), "kind": "choice" },
              { "role": "PickHeight", "title": qsTr("取料高度"), "kind": "text" },
              { "role": "PlaceHeightOffset", "title": qsTr("贴料高度偏量"), "kind": "text" },
              { "role": "Comment", "title": qsTr("物料信息"), "kind": "text" },
              { "role": "MovingSpeed", "title": qsTr("移动速度"), "kind": "text" },
              { "role": "Accuracy", "title": qsTr("精度模式"), "kind": "choice" },
              { "role": "PickVacuumTime", "title": qsTr("取料延时"), "kind": "text" },
              { "role": "PlaceVacuumTime", "title": qsTr("贴料延时"), "kind": "text" },
              { "role": "PickSpeed", "title": qsTr("取料速度"), "kind": "text" },
              { "role": "PlaceSpeed", "title": qsTr("贴料速度"), "kind": "text" },
              { "role": "HoldingHeight", "title": qsTr("持料高度"), "kind": "text" },
              { "role": "PickRetry", "title": qsTr("重取次数"), "kind": "text" }]
    menuEntries: [qsTr("修改封装"), qsTr("修改料栈"), qsTr("修改进给量"), qsTr("修改精度模式")]
    onMenuChosen: [footprintChooser, stackChooser, pitchChooser, accuracyChooser][entry].startRow(model, row)
    tools: [
        Button {
            objectName: "helpVideoButton"
            text: "?"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("物料库中录入封装")
            onClicked: runpy.callFunc("videoinfo.start_file", [page.helpVideo])
        }
    ]

    onAddClicked: addPopup.startAfter(model, currentRow)
    onVisibleChanged: if (visible) model.select()

    PopupAddMateriel { id: addPopup; onAdded: page.currentRow = row }
    PopupChooseFootprint { id: footprintChooser }
    PopupChooseStack { id: stackChooser }
    PopupChoosePitch { id: pitchChooser }
    PopupChooseAccuracy { id: accuracyChooser }
}
