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
    function text(v) { return v === undefined || v === null ? "" : String(v) }
    function entryOf(row) {
        return { rowid: Number(row.rowid), designator: text(row.Designator), materiel: text(row.Materiel),
                 footprint: text(row.Footprint), x: text(row.X), y: text(row.Y), panel: text(row.Panel),
                 rotation: text(row.Rotation), length: text(row.Length), width: text(row.Width),
                 panels: Number(row.Panels) || 0 }
    }
    function tips(content) { dialogEvent.qmlMsg = { "dialog": "tips", "content": content } }
    function label(e) { return workEvent.componentLabel(e.designator, Number(e.panel), e.panels) }
    // The place the texts `tagX`, `tagY` of entry `e` hold, read as the program reads a stored number;
    // null after telling the operator, with `refusal`, which entry holds none.
    function placeOf(e, tagX, tagY, refusal) {
        var p = [editfileDB.number(e[tagX]), editfileDB.number(e[tagY])]
        var none = ["X", "Y"].filter(function (axis, i) { return p[i] === undefined })
        if (none.length === 0)
            return p
        tips(refusal.arg(label(e)).arg(none.join(", ")))
        return null
    }
    function moveRefusal() { return qsTr("%1 的 %2 不是有效数字, 无法移动!") }
    function fill(text) {
        choices.clear()
        var needle = String(text).toLowerCase()
        for (var i = 0; i < compModel.length; ++i) {
            if (String(compModel[i].Designator).toLowerCase().indexOf(needle) >= 0)
                choices.append(entryOf(compModel[i]))
        }
    }
    function locate(e) {
        var p = placeOf(e, "x", "y", moveRefusal())
        if (p)
            securityEvent.cppMsg = { "srv": "Locate", "head": "Ucam", "offset": Qt.point(p[0], p[1]) }
    }
    function choose(i) {
        var e = choices.get(i)
        for (var k = 0; k < chosen.count; ++k) {
            if (chosen.get(k).rowid === e.rowid) {
                tips(qsTr("该元件已选择!"))
                return false
            }
        }
        var entry = entryOf({ rowid: e.rowid, Designator: e.designator, Materiel: e.materiel, Footprint: e.footprint,
                              X: e.x, Y: e.y, Panel: e.panel, Rotation: e.rotation, Length: e.length, Width: e.width,
                              Panels: e.panels })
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
        var p = placeOf(e, "x", "y", moveRefusal())
        if (!p)
            return
        var f = Teach.overlayFactor(dbEvent.ucamScale)
        launch.entries = chosen
        launch.entry = i
        launch.pcbTypeName = e.designator
        launch.comp._length = Number(e.length) * f
        launch.comp._width = Number(e.width) * f
        launch.comp._rotation = Number(e.rotation)
        launch.open()
        launch.place(p[0], p[1])
    }
    // An entry whose place is no number corrects nothing: it is named, as is every entry the
    // correction refuses for lying off its panel's move (the others' places say where it should be).
    function correct() {
        var origins = {}, targets = {}, panels = {}
        for (var i = 0; i < chosen.count; ++i) {
            var e = chosen.get(i)
            var refusal = qsTr("%1 的 %2 不是有效数字, 无法校正!")
            var origin = placeOf(e, "originx", "originy", refusal)
            var target = origin && placeOf(e, "x", "y", refusal)
            if (!target)
                return false
            origins[String(i)] = origin
            targets[String(i)] = target
            panels[String(i)] = e.panel
        }
        var answer = runpy.callFunc("database.correction", [editEvent.currentFile, origins, targets, panels])
        if (answer === "ok") {
            tips(qsTr("校正成功!"))
            return true
        }
        var misfits = answer && Array.isArray(answer.misfits) ? answer.misfits : []
        if (misfits.length === 0) {
            tips(qsTr("校正失败!"))
            return false
        }
        var lines = misfits.map(function (m) {
            var k = Number(m.entry)
            var who = k >= 0 && k < chosen.count ? label(chosen.get(k)) : String(m.entry)
            return qsTr("%1: 偏离 %2 mm").arg(who).arg(Number(m.off))
        })
        // A list of entries needs the warning, which grows with its text; the tips would shrink it.
        dialogEvent.qmlMsg = { "dialog": "warning", "opt": "open", "content":
            qsTr("校正失败! 以下元件的示教位置与所在拼板的整体移动相差超过 %1 mm, 请重新示教, 未作任何校正:")
                .arg(Number(answer.limit)) + "\n" + lines.join("\n") }
        return false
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
            Text { font.pixelSize: 18; width: 160; text: designator; MouseArea { anchors.fill: parent; onClicked: { choiceView.currentIndex = index; popup.locate(choices.get(index)) } } }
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
