import QtQuick 2.12
import QtQuick.Controls 2.3
import "../base/teach.js" as Teach

// Moves the component list by a few re-taught components: the operator chooses components, teaches
// each again with EditCorrectionLanuch, and "校正" hands the old and new positions, keyed by the
// entries' places, to "database.correction".
Popup {
    id: popup
    objectName: "editCoordinateCorrection"
    font.pixelSize: 20
    // Shown over the whole window, also when opened from inside another popup.
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.NoAutoClose
    x: 200
    y: 60
    width: 1100
    height: 760
    // In a window smaller than the design the whole popup is shrunk to fit, controls included.
    transformOrigin: Popup.TopLeft
    scale: parent ? Math.min(1, (parent.width - x) / width, (parent.height - y) / height) : 1
    // The component page's model, reloaded on closing.
    property var componentLib: null
    property var compModel: []
    property alias choices: choices
    property alias chosen: chosen
    property alias launch: launch
    property int chosenIndex: -1

    readonly property var fields: ["rowid", "Designator", "Materiel", "Footprint", "X", "Y", "Panel", "Rotation", "Length", "Width"]
    function entryOf(row) {
        return { rowid: Number(row.rowid), designator: String(row.Designator), materiel: String(row.Materiel),
                 footprint: String(row.Footprint), x: String(row.X), y: String(row.Y), panel: String(row.Panel),
                 rotation: String(row.Rotation), length: String(row.Length), width: String(row.Width) }
    }
    function fill(text) {
        choices.clear()
        var needle = String(text).toLowerCase()
        for (var i = 0; i < compModel.length; ++i) {
            if (String(compModel[i].Designator).toLowerCase().indexOf(needle) >= 0)
                choices.append(entryOf(compModel[i]))
        }
    }
    function locate(x, y) {
        securityEvent.cppMsg = { "srv": "Locate", "head": "Ucam", "offset": Qt.point(Number(x), Number(y)) }
    }
    function choose(i) {
        var e = choices.get(i)
        for (var k = 0; k < chosen.count; ++k) {
            if (chosen.get(k).rowid === e.rowid) {
                dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("该元件已选择!") }
                return false
            }
        }
        var entry = entryOf({ rowid: e.rowid, Designator: e.designator, Materiel: e.materiel, Footprint: e.footprint,
                              X: e.x, Y: e.y, Panel: e.panel, Rotation: e.rotation, Length: e.length, Width: e.width })
        entry.originx = e.x
        entry.originy = e.y
        chosen.append(entry)
        return true
    }
    function remove(i) {
        if (i >= 0 && i < chosen.count)
            chosen.remove(i)
        chosenIndex = -1
    }
    // The entry's rotation already holds the board angle, so the outline turns by it alone.
    function openLaunch(i) {
        var e = chosen.get(i)
        var f = Teach.overlayFactor(dbEvent.ucamScale)
        launch.entries = chosen
        launch.entry = i
        launch.pcbTypeName = e.designator
        launch.comp._length = Number(e.length) * f
        launch.comp._width = Number(e.width) * f
        launch.comp._rotation = Number(e.rotation)
        launch.open()
        launch.place(e.x, e.y)
    }
    function correct() {
        var origins = {}, targets = {}, panels = {}
        for (var i = 0; i < chosen.count; ++i) {
            var e = chosen.get(i)
            origins[String(i)] = [Number(e.originx), Number(e.originy)]
            targets[String(i)] = [Number(e.x), Number(e.y)]
            panels[String(i)] = e.panel
        }
        var ok = runpy.callFunc("database.correction", [editEvent.currentFile, origins, targets, panels]) === "ok"
        dialogEvent.qmlMsg = { "dialog": "tips", "content": ok ? qsTr("校正成功!") : qsTr("校正失败!") }
        return ok
    }
    onAboutToShow: {
        choices.clear()
        chosen.clear()
        chosenIndex = -1
        search.text = ""
        compModel = editfileDB.query("SELECT * FROM [UnionComponent];")
        fill("")
    }
    onClosed: if (componentLib) componentLib.select()

    ListModel { id: choices }
    ListModel { id: chosen }

    background: Rectangle { color: "#e2eaf5"; radius: 12; border.color: "#9fb3c8" }
    Text { x: 20; y: 8; text: qsTr("坐标校正"); font.pixelSize: 26 }
    Button { objectName: "closeButton"; anchors.right: parent.right; y: 4; text: "✕"; onClicked: popup.close() }
    TextField {
        id: search
        objectName: "search"
        x: 20
        y: 56
        width: 480
        onTextEdited: popup.fill(text)
    }
    ListView {
        id: choiceView
        objectName: "choiceView"
        x: 20
        y: 110
        width: 480
        height: 560
        clip: true
        model: choices
        header: Row { Text { font.pixelSize: 18; width: 160; text: qsTr("位号") } Text { font.pixelSize: 18; width: 160; text: qsTr("拼板号") } Text { font.pixelSize: 18; text: qsTr("选项") } }
        delegate: Row {
            height: 44
            Text { font.pixelSize: 18; width: 160; text: designator; MouseArea { anchors.fill: parent; onClicked: { choiceView.currentIndex = index; popup.locate(model.x, model.y) } } }
            Text { font.pixelSize: 18; width: 160; text: panel }
            Button { objectName: "chooseButton" + index; text: "→→"; onClicked: popup.choose(index) }
        }
    }
    ListView {
        id: chosenView
        objectName: "chosenView"
        x: 560
        y: 110
        width: 500
        height: 560
        clip: true
        model: chosen
        header: Row { Text { font.pixelSize: 18; width: 160; text: qsTr("位号") } Text { font.pixelSize: 18; width: 160; text: qsTr("拼板号") } Text { font.pixelSize: 18; text: qsTr("定位") } }
        delegate: Row {
            height: 44
            Text {
                font.pixelSize: 18
                width: 160
                text: designator
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: {
                        popup.chosenIndex = index
                        if (mouse.button === Qt.RightButton)
                            menu.popup()
                    }
                    onPressAndHold: { popup.chosenIndex = index; menu.popup() }
                }
            }
            Text { font.pixelSize: 18; width: 160; text: panel }
            Button { objectName: "launchButton" + index; text: qsTr("定位"); onClicked: popup.openLaunch(index) }
        }
    }
    Menu {
        id: menu
        MenuItem { objectName: "menuRemove"; text: qsTr("删除"); onTriggered: popup.remove(popup.chosenIndex) }
    }
    Button {
        objectName: "correctButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: qsTr("校正")
        onClicked: popup.correct()
    }
    EditCorrectionLanuch { id: launch }
}
