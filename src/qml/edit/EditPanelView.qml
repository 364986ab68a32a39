import QtQuick 2.12
import QtQuick.Controls 2.3

// The panel grid's preview: panels drawn from the board's left-bottom corner, grey when skipped,
// and a box per panel to mark it mirrored. The confirm button stores the marks and rebuilds the
// panel origins and the panel marks.
Popup {
    id: popup
    objectName: "editPanelView"
    font.pixelSize: 20
    // Shown over the whole window, also when opened from inside another popup.
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.NoAutoClose
    x: 160
    y: 40
    width: 1400
    height: 860
    // In a window smaller than the design the whole popup is shrunk to fit, controls included.
    transformOrigin: Popup.TopLeft
    scale: parent ? Math.min(1, (parent.width - x) / width, (parent.height - y) / height) : 1
    property var panelList: null
    property var fiducialList: null
    property bool multiple: editEvent.panelDomain === "Multiple"
    property real length: 50
    property real boardWidth: 50
    property alias entries: entries
    property alias panels: panels
    property alias zoom: zoom

    // The board and its panels, as the page hands them over.
    function setBoard(columns, rows) {
        length = 50 * columns
        boardWidth = 50 * rows
    }
    function clearPanels() { panels.clear() }
    function addPanel(p) { panels.append(p) }

    // A job without units (a new single board) gets them here too, so "整板确认" can place them.
    function rebuildUnits() {
        if (!editEvent.modifyPcbColRow && panelList.rowCount() > 0)
            return
        runpy.callFunc("database.update_panel_unit", [editEvent.currentFile])
        editEvent.modifyPcbColRow = false
        panelList.select()
    }
    // The statements that store the mirror marks, one per entry.
    function mirrorStatements() {
        var out = []
        for (var i = 0; i < entries.count; ++i)
            out.push(["UPDATE [PCB] SET [Index] = ? WHERE [Name] = 'PanelUnit' AND [Value] = ?;",
                      [entries.get(i).mirror ? "1" : "0", String(i + 1)]])
        return out
    }
    function confirm() {
        var ok = editfileDB.execBoundList(mirrorStatements())
        panelList.select()
        ok = runpy.callFunc("database.update_panel_list", [editEvent.currentFile]) === "ok" && ok
        ok = runpy.callFunc("database.update_fiducial_list", [editEvent.currentFile, 1]) === "ok" && ok
        panelList.select()
        fiducialList.select()
        if (!ok)
            console.warn("panel view: the panels were not all rebuilt")
        close()
        return ok
    }
    onAboutToShow: {
        rebuildUnits()
        entries.clear()
        for (var i = 0; i < panelList.rowCount(); ++i)
            entries.append({ name: String(panelList.roleData(i, "Value")),
                             mirror: String(panelList.roleData(i, "Index")) === "1" })
    }
    onClosed: clearPanels()

    ListModel { id: entries }
    ListModel { id: panels }

    background: Rectangle { color: "#e2eaf5"; radius: 12; border.color: "#9fb3c8" }
    Text { x: 20; y: 8; text: qsTr("选择阴阳板"); font.pixelSize: 26 }
    Button { objectName: "closeButton"; anchors.right: parent.right; y: 4; text: "✕"; onClicked: popup.close() }

    Item {
        id: stage
        x: 20
        y: 60
        width: 900
        height: 760
        clip: true
        Item {
            id: board
            objectName: "board"
            width: popup.length
            height: popup.boardWidth
            anchors.centerIn: parent
            scale: zoom.value
            Rectangle { anchors.fill: parent; color: "transparent"; border.color: "#1f3550" }
            Repeater {
                model: panels
                Rectangle {
                    objectName: "panel" + (index + 1)
                    x: model.x
                    y: board.height - 50 - model.y
                    width: 50
                    height: 50
                    color: model.skip ? "grey" : "green"
                    border.color: "white"
                    transform: Rotation { origin.x: 0; origin.y: 50; angle: -model.rotation }
                    Text { font.pixelSize: 18; anchors.centerIn: parent; text: model.index + 1; rotation: model.mirror; color: "white" }
                    Rectangle { width: 6; height: 6; y: 44; color: "yellow" }
                }
            }
        }
    }
    Slider { id: zoom; objectName: "zoom"; x: 20; y: 820; width: 400; from: 0.5; to: 2.5; stepSize: 0.1; value: 1 }

    ListView {
        objectName: "mirrorList"
        x: 960
        y: 60
        width: 400
        height: 680
        clip: true
        model: entries
        header: Row { Text { font.pixelSize: 18; width: 200; text: qsTr("名称") } Text { font.pixelSize: 18; text: qsTr("阴阳") } }
        delegate: Row {
            Text { font.pixelSize: 18; width: 200; text: name; anchors.verticalCenter: parent.verticalCenter }
            CheckBox {
                objectName: "mirror" + index
                enabled: popup.multiple
                checked: mirror
                onToggled: entries.setProperty(index, "mirror", checked)
            }
        }
    }
    Button {
        objectName: "confirmButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: popup.multiple ? qsTr("拼板确认") : qsTr("整板确认")
        onClicked: popup.confirm()
    }
}
