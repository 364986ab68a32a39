import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base/teach.js" as Teach
import "board.js" as Board

// Teaches the centre and rotation of one part of the hand-made coordinate list.
EditTeachPopup {
    id: popup
    objectName: "editManualTeach"
    property var manualList: null
    property int manualRow: -1
    property alias comp: comp

    // Opened by the page only for a row whose turn is a stored number (or blank, 0 degrees).
    function start() {
        comp._rotation = Teach.storedRotation(manualList, manualRow, "Rotation")
        var size = Board.outline(libraryDB, String(manualList.roleData(manualRow, "Footprint")),
                                 Teach.overlayFactor(dbEvent.ucamScale))
        if (size === null) {
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("该封装不存在于封装库中!") }
            size = [0, 0]
        }
        comp._length = size[0]
        comp._width = size[1]
    }
    // The chosen turn added, remainder 360 with the sum's sign.
    function turn(by) { comp._rotation = (comp._rotation + Number(by)) % 360 }
    onAboutToShow: start()
    onSaved: {
        manualList.setRoleData(manualRow, "Mid X", valueX.toFixed(2))
        manualList.setRoleData(manualRow, "Mid Y", valueY.toFixed(2))
        manualList.setRoleData(manualRow, "Rotation", comp._rotation)
    }

    PartOutline { id: comp; parent: popup.previewArea; enlarged: popup.previewState === "full screen" }
    ComboBox { id: turns; objectName: "turns"; model: ["90", "-90", "45", "-45"] }
    Button { objectName: "turnButton"; text: qsTr("旋转"); onClicked: popup.turn(turns.currentText) }
}
