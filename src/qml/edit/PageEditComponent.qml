import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "../base/teach.js" as Teach

// "坐标列表": the component list of the working copy in placement order (`UnionComponent`), with
// the top camera sent to the current component so that its position can be checked and corrected
// on the live picture. Clicks and arrows on the picture move the current component; the list can
// be browsed by hand or every `browseInterval` ms. The outline turns by the component's `Rotation`
// alone: generation has already added the board angle to it.
Item {
    id: page
    objectName: "PageEditComponent"
    anchors.fill: parent

    property var model: null
    property int browseInterval: 3000
    property bool outlineShown: true
    readonly property bool browsing: browseTimer.running
    readonly property alias table: table
    readonly property alias outline: outline
    readonly property alias view: view
    readonly property alias moveToRow: moveToRow
    readonly property alias materialChooser: materialChooser
    readonly property alias batch: batch
    readonly property alias removeQuestion: removeQuestion
    readonly property alias rowMenu: rowMenu
    readonly property alias correction: correction
    readonly property alias nozzleTypes: nozzleTypes
    readonly property string helpVideo: workDir + "video/坐标检查修正.mp4"
    readonly property var searchColumns: ["Designator", "Footprint", "Materiel"]
    // Millimetres per view unit: the view's 480 units show the camera's 1400 preview pixels.
    readonly property real mmPerUnit: 1400 / 480 / 100 * dbEvent.ucamScale

    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function count() { return model ? model.rowCount() : 0 }
    function valid() { return model !== null && table.currentRow >= 0 && table.currentRow < count() }
    function value(role) { return model.roleData(table.currentRow, role) }
    function reread() {
        if (model)
            model.select()
    }
    function locate(x, y) { securityEvent.cppMsg = { "srv": "Locate", "head": "Ucam", "offset": Qt.point(x, y) } }
    // Where the current row lies, as stored numbers; null after telling the operator which row holds
    // none: the camera goes nowhere and nothing is written.
    function place() {
        var stored = Teach.storedPair(model, table.currentRow, "X", "Y")
        if (stored.none) {
            var designator = value("Designator")
            var name = designator === undefined || designator === null || String(designator) === ""
                ? qsTr("第%1行").arg(table.currentRow + 1)
                : workEvent.componentLabel(String(designator), workEvent.panelNumber(value("Panel")), Number(value("Panels")))
            tips(qsTr("%1 的 %2 不是有效数字, 无法移动!").arg(name).arg(stored.none.join(", ")))
        }
        return stored.pair || null
    }

    // The outline and the camera follow the current row.
    function reevaluate() {
        if (!visible || !valid())
            return
        var factor = Teach.overlayFactor(dbEvent.ucamScale)
        outline._length = (Number(value("Length")) || 0) * factor
        outline._width = (Number(value("Width")) || 0) * factor
        outline._rotation = Number(value("Rotation")) || 0
        var p = place()
        if (p)
            locate(p[0], p[1])
    }
    // Two decimals of the value as written in decimals (1.025 gives 1.03, not 1.02 of its binary form).
    function round2(v) { return Math.round(Number((v * 100).toPrecision(12))) / 100 }
    // Moves the current component by (dx, dy) mm, rounded to two decimals, and sends the camera.
    // The new place was seen on the live picture, so the board reaches there: the run's outline of
    // the board keeps it for the row's panel (a typed position is not kept).
    function moveBy(dx, dy) {
        if (browsing || !valid())
            return false
        var p = place()
        if (!p)
            return false
        var row = table.currentRow
        var panel = value("Panel")
        var x = round2(p[0] + dx)
        var y = round2(p[1] + dy)
        var written = model.setRoleData(row, "X", x)
        written = model.setRoleData(row, "Y", y) && written
        if (written)
            seen(panel === undefined || panel === null ? "" : String(panel), x, y, value("Designator"))
        locate(x, y)
        return true
    }
    // The point goes with the row seen there (its designator), not with whatever row lies there later.
    function seen(panel, x, y, designator) {
        var row = designator === undefined || designator === null ? "" : String(designator)
        var answer = runpy.callFunc("database.seen", [editEvent.currentFile, panel, x, y, row])
        if (answer !== "ok")
            console.warn("the place seen for panel", panel, "not kept:", JSON.stringify(answer))
    }
    function clicked(mx, my) {
        if (view.enlarged)
            return false
        return moveBy((mx - view.width / 2) * mmPerUnit, (view.height / 2 - my) * mmPerUnit)
    }
    function arrow(direction) {
        var step = 0.025
        return moveBy(direction === "left" ? -step : direction === "right" ? step : 0,
                      direction === "up" ? step : direction === "down" ? -step : 0)
    }

    // ---- editing ----
    function addComponent() {
        var fields = ["Designator", "X", "Y", "Rotation", "Materiel", "Footprint", "Skip", "Panel", "Area", "Status"]
        var record = {}, row = valid() ? table.currentRow : -1
        for (var i = 0; i < fields.length; ++i)
            record[fields[i]] = row < 0 ? "" : value(fields[i])
        if (!model.insertRow(row + 1, record)) {
            tips(qsTr("添加失败!"))
            return
        }
        table.currentRow = row + 1
    }
    function removeCurrent() {
        var row = table.currentRow
        if (!model.removeRow(row)) {
            tips(qsTr("删除失败!"))
            return
        }
        table.currentRow = Math.min(row, count() - 1)
    }
    function moveTo(target) {
        var row = table.currentRow
        if (!valid() || target < 0 || target >= count())
            return false
        if (target !== row && !model.moveRow(row, target)) {
            tips(qsTr("换行失败!"))
            return false
        }
        table.currentRow = target
        return true
    }
    function moveStep(step) { return moveTo(table.currentRow + step) }
    function openBatch() {
        if (valid())
            batch.start(String(value("Materiel") || ""), String(value("Footprint") || ""),
                        String(value("Designator") || ""), String(value("Panel") || ""))
    }

    // ---- browsing and test placement ----
    function next() {
        if (valid() && table.currentRow < count() - 1) {
            table.currentRow += 1
            return true
        }
        return false
    }
    function toggleBrowse() {
        if (browseTimer.running)
            browseTimer.stop()
        else
            browseTimer.start()
    }
    function testFeed(head) {
        if (!valid())
            return
        editEvent.cppMsg = { "testFeed": "start", "rowid": table.currentRow, "chl": head }
        outlineShown = false
    }

    Timer {
        interval: 100
        running: true
        onTriggered: {
            page.model = editfileDB.model("UnionComponent")
            page.reread()
        }
    }
    Timer {
        id: showing
        interval: 50
        onTriggered: {
            page.reread()
            imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" }
            page.reevaluate()
        }
    }
    Timer {
        id: browseTimer
        objectName: "browseTimer"
        interval: page.browseInterval
        repeat: true
        onTriggered: if (!page.next()) stop()
    }
    onVisibleChanged: {
        view.enlarged = false
        if (visible) {
            showing.restart()
        } else {
            browseTimer.stop()
            imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" }
        }
    }
    Connections {
        target: editEvent
        function onQmlMsgChanged() {
            var msg = editEvent.qmlMsg
            if (msg && msg.compVisible !== undefined)
                page.outlineShown = true
        }
    }

    Column {
        id: left
        x: 10
        y: 10
        width: parent.width * 0.62
        height: parent.height - 20
        spacing: 10
        Row {
            height: 50
            spacing: 10
            TextField {
                objectName: "search"
                width: 240
                height: parent.height
                font.pixelSize: 20
                placeholderText: qsTr("搜索")
                enabled: !page.browsing
                onTextChanged: if (page.model) page.model.search(page.searchColumns, text)
            }
            Row {
                visible: !page.browsing
                height: parent.height
                spacing: 8
                Button { objectName: "addButton"; text: qsTr("新增元件"); onClicked: page.addComponent() }
                Button { objectName: "removeButton"; text: qsTr("删除元件"); onClicked: if (page.valid()) removeQuestion.open() }
                Button { objectName: "upButton"; text: qsTr("向上移动"); onClicked: page.moveStep(-1) }
                Button { objectName: "downButton"; text: qsTr("向下移动"); onClicked: page.moveStep(1) }
                Button { objectName: "moveButton"; text: qsTr("指定移动"); onClicked: if (page.valid()) moveToRow.open() }
                Button { objectName: "batchButton"; text: qsTr("高级设置"); onClicked: page.openBatch() }
            }
        }
        EditListTable {
            id: table
            objectName: "table"
            width: parent.width
            height: parent.height - 60
            model: page.model
            locked: page.browsing
            columns: [
                { role: "RoleColor", title: "", kind: "color", width: 30 },
                { role: "ID", title: "ID", kind: "id", width: 60 },
                { role: "Designator", title: qsTr("位号"), kind: "text", width: 120 },
                { role: "X", title: "X", kind: "text", width: 110 },
                { role: "Y", title: "Y", kind: "text", width: 110 },
                { role: "Rotation", title: qsTr("角度"), kind: "text", width: 90 },
                { role: "Materiel", title: qsTr("物料"), kind: "button", width: 140 },
                { role: "Footprint", title: qsTr("封装"), kind: "button", width: 140 },
                { role: "Skip", title: qsTr("跳过"), kind: "check", width: 70 },
                { role: "Panel", title: qsTr("拼板"), kind: "plain", width: 70 },
                { role: "Stack", title: qsTr("料栈"), kind: "plain", width: 180 },
                { role: "NozzleTypes", title: qsTr("适用吸嘴型号"), kind: "plain", width: 200 }
            ]
            onCurrentRowChanged: page.reevaluate()
            onWritten: if (role === "X" || role === "Y" || role === "Rotation") page.reevaluate()
            onCellDoubleClicked: materialChooser.start(page.model.roleData(row, "rowid"), String(page.model.roleData(row, "Materiel")),
                                                       String(page.model.roleData(row, "Footprint")))
            onMenuRequested: rowMenu.popup()
        }
    }

    Column {
        x: left.x + left.width + 20
        y: 10
        spacing: 10
        Item {
            id: view
            objectName: "view"
            property bool enlarged: false
            width: 480
            height: 360
            scale: enlarged ? 2 : 1
            transformOrigin: Item.TopRight
            z: 2
            clip: true
            Rectangle { anchors.fill: parent; color: "#2b3440" }
            // The square picture keeps its shape, its middle shown: one factor on both axes.
            Image {
                objectName: "live"
                anchors.fill: parent
                cache: false
                fillMode: Image.PreserveAspectCrop
                clip: true
                source: page.visible ? imgEvent.filter(imgEvent.queue, "UcamPreview") : ""
            }
            Rectangle { width: 1; height: parent.height; x: Math.floor(parent.width / 2); color: "red" }
            Rectangle { width: parent.width; height: 1; y: Math.floor(parent.height / 2); color: "red" }
            PartOutline { id: outline; visible: page.outlineShown && _length > 0 && _width > 0 }
            MouseArea {
                objectName: "clickArea"
                anchors.fill: parent
                enabled: !page.browsing
                onClicked: page.clicked(mouse.x, mouse.y)
            }
        }
        Row {
            spacing: 8
            Repeater {
                model: [{ d: "up", t: "↑" }, { d: "down", t: "↓" }, { d: "left", t: "←" }, { d: "right", t: "→" }]
                Button { objectName: "arrow_" + modelData.d; width: 60; text: modelData.t; enabled: !page.browsing
                         onClicked: page.arrow(modelData.d) }
            }
            Button { objectName: "enlargeButton"; text: view.enlarged ? qsTr("缩小") : qsTr("放大")
                     onClicked: view.enlarged = !view.enlarged }
        }
        Flow {
            width: 480
            spacing: 8
            Button { objectName: "nextButton"; text: qsTr("手动浏览"); onClicked: page.next() }
            Button { objectName: "browseButton"; text: page.browsing ? qsTr("结束浏览") : qsTr("自动浏览"); onClicked: page.toggleBrowse() }
            Button { objectName: "feed1Button"; text: qsTr("贴头1补料"); enabled: dbEvent.head1Enable; onClicked: page.testFeed(1) }
            Button { objectName: "feed2Button"; text: qsTr("贴头2补料"); enabled: dbEvent.head2Enable; onClicked: page.testFeed(2) }
            Button { objectName: "correctButton"; text: qsTr("校正"); onClicked: if (page.count() > 0) correction.open() }
            Button { objectName: "nozzleButton"; text: qsTr("吸嘴型号列表"); onClicked: nozzleTypes.open() }
            Button { objectName: "videoButton"; text: "▶"; ToolTip.visible: hovered; ToolTip.text: qsTr("坐标检查修正")
                     onClicked: runpy.callFunc("videoinfo.start_file", [page.helpVideo]) }
        }
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        MenuItem { objectName: "menuRemove"; text: qsTr("删除"); onTriggered: if (page.valid()) removeQuestion.open() }
        MenuItem { objectName: "menuAdd"; text: qsTr("新增元件"); onTriggered: page.addComponent() }
        MenuItem { objectName: "menuMove"; text: qsTr("移动到指定行"); onTriggered: if (page.valid()) moveToRow.open() }
        MenuItem { objectName: "menuUp"; text: qsTr("向上移动"); onTriggered: page.moveStep(-1) }
        MenuItem { objectName: "menuDown"; text: qsTr("向下移动"); onTriggered: page.moveStep(1) }
    }
    PopUpSaveFile {
        id: removeQuestion
        objectName: "removeQuestion"
        message.text: qsTr("删除当前元件?")
        message.color: "red"
        button1.text: qsTr("是")
        button2.text: qsTr("否")
        onClick1ed: page.removeCurrent()
    }
    PopupMoveToRow {
        id: moveToRow
        onMove: {
            page.moveTo(moveToRow.target(String(number), page.count()))
            moveToRow.close()
        }
    }
    PopupComponentMaterial {
        id: materialChooser
        onDone: page.reread()
    }
    PopupComponentBatch {
        id: batch
        onChanged: {
            page.reread()
            if (reevaluate)
                page.reevaluate()
        }
    }
    EditCoordinateCorrection {
        id: correction
        componentLib: page.model
    }
    PopupNozzleTypesInUse { id: nozzleTypes }
}
