import QtQuick 2.12
import QtQuick.Controls 2.2
import Qt.labs.platform 1.1 as Platform
import "../base"
import "../base/teach.js" as Teach
import "answers.js" as Answers

// "坐标导入": the imported coordinate list (`OriginalList` through `UnionOriginalList`) and the
// hand-made one (`ManualList`) of the working copy, and the coordinate mode `cdntMode` that says
// which of them the component list is generated from. Every value typed or read from a file
// reaches SQL bound or through the models' escaped filters; column names only from the page's
// fixed lists.
Item {
    id: page
    objectName: "PageCoordinateList"
    anchors.fill: parent

    readonly property var feederTypes: ["8mm", "12mm", "16mm", "24mm", "32mm", "Tray", "VibrationFeeder"]
    readonly property var searchColumns: ["Designator", "Footprint", "Comment", "Mid X", "Mid Y"]
    readonly property var exchangeTargets: ["Designator", "Comment", "Footprint", "Mid X", "Mid Y", "Rotation", "Layer"]
    readonly property var defaultRecord: ({ "Comment": "11K", "Footprint": "0402", "Mid X": "0.00", "Mid Y": "0.00",
                                            "Rotation": "0", "Layer": "T", "FeederType": "8mm" })
    property bool showManual: false
    property var originModel: null
    property var manualModel: null
    readonly property var shownTable: showManual ? manualTable : originTable
    readonly property alias originTable: originTable
    readonly property alias manualTable: manualTable
    readonly property alias layers: layerBox
    readonly property alias originBox: originBox
    readonly property alias manualBox: manualBox
    readonly property alias exchangePopup: exchangePopup
    readonly property alias matchPopup: matchPopup
    readonly property alias removeQuestion: removeQuestion
    readonly property alias rowMenu: rowMenu
    readonly property alias designatorBox: designatorBox
    readonly property alias manualTeach: manualTeach
    readonly property alias csvDialog: csvDialog
    readonly property string feederCopy: "UPDATE  [UnionOriginalList]  SET [FeederType] = [LibraryFeederType];"

    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function reread() {
        if (originModel) originModel.select()
        if (manualModel) manualModel.select()
    }
    function copyFeederTypes() {
        editfileDB.execBound(feederCopy)
        reread()
    }

    // ---- coordinate mode ----
    function applyMode() {
        var mode = editEvent.cdntMode
        originBox.checked = mode !== 1
        manualBox.checked = mode !== 0
        showManual = mode === 1
    }
    function modeChanged() {
        editEvent.cdntMode = originBox.checked && manualBox.checked ? 2 : manualBox.checked ? 1 : 0
    }

    // ---- imported list ----
    // The answer is "ok", "ok; N rows skipped: " ("1 row") with the first few named, or an error,
    // after which the list is as it was: the component list generated from it stays valid. The rows
    // skipped are named, so that the operator knows which parts the board would lack.
    function importCsv(url) {
        var path = paths.localPath(url)
        var answer = path === "" ? "" : String(runpy.callFunc("database.import_csv", [editEvent.currentFile, path]))
        var skipped = /^ok; (\d+) rows? skipped: ([\s\S]*)$/.exec(answer)
        if (skipped)
            tips(qsTr("导入完成, 跳过 %1 行:").arg(skipped[1]) + "\n"
                 + Answers.namedList(Answers.fileLines(skipped[2], qsTr("第%1行")), qsTr(", 另有 %1 行")))
        else if (answer !== "ok")
            tips(qsTr("导入失败!"))
        fillLayers()
        reread()
        copyFeederTypes()
        if (answer === "ok" || skipped)
            editEvent.compListExist = 0
    }
    function fillLayers() {
        layerBox.model = editfileDB.query("SELECT DISTINCT [Layer] FROM [OriginalList];")
            .map(function (r) { return r.Layer === undefined || r.Layer === null ? "" : String(r.Layer) })
        layerBox.currentIndex = -1
    }
    function keepLayer(layer) {
        editfileDB.execBound("DELETE FROM [OriginalList] WHERE IFNULL([Layer], '') != ?;", [layer])
        reread()
        fillLayers()
    }
    function fuzzyMatch() {
        matchPopup.start(runpy.callFunc("database.footprint_fuzzy_match", [editEvent.currentFile]))
    }
    function headerClicked(role) {
        if (originTable.indicatorRole !== role) {
            originTable.indicatorRole = role
            return
        }
        if (role !== "ID" && role !== "FeederType")
            exchangePopup.start(role)
    }
    // Both names come from the page's fixed lists, never from a cell.
    function exchange(source, target) {
        var known = exchangeTargets.concat(["Unused1", "Unused2", "Unused3", "Unused4", "Unused5", "Unused6"])
        if (known.indexOf(source) < 0 || exchangeTargets.indexOf(target) < 0)
            return false
        var ok = editfileDB.execBound("UPDATE [OriginalList] SET [" + source + "] = [" + target + "] , ["
                                      + target + "] = [" + source + "] ;")
        if (source === "Footprint" || target === "Footprint")
            editfileDB.execBound(feederCopy)
        reread()
        return ok
    }
    function originWritten(row, role) {
        if (role === "Footprint")
            originModel.setRoleData(row, "FeederType", originModel.roleData(row, "LibraryFeederType"))
        if (role === "Comment" || role === "Footprint" || role === "FeederType")
            originModel.select()
    }

    // ---- rows of either list ----
    function currentModel() { return showManual ? manualModel : originModel }
    function removeCurrent() {
        var row = shownTable.currentRow
        if (row >= 0 && currentModel().removeRow(row))
            shownTable.currentRow = Math.min(row, currentModel().rowCount() - 1)
    }
    function moveTop() {
        var row = shownTable.currentRow
        if (row < 0)
            return
        if (row > 0 && !currentModel().moveRow(row, 0))
            tips(qsTr("换行失败!"))
        shownTable.currentRow = 0
    }
    function moveBy(step) {
        var row = shownTable.currentRow, target = row + step
        if (row < 0 || target < 0 || target >= currentModel().rowCount())
            return
        if (currentModel().moveRow(row, target))
            shownTable.currentRow = target
        else
            tips(qsTr("换行失败!"))
    }

    // ---- hand-made list ----
    function sourceRow() {
        var count = manualModel.rowCount(), row = manualTable.currentRow
        return row < 0 || row >= count ? count - 1 : row
    }
    function recordFrom(row) {
        var record = {}
        var fields = ["Comment", "Footprint", "Mid X", "Mid Y", "Rotation", "Layer", "FeederType"]
        for (var i = 0; i < fields.length; ++i)
            record[fields[i]] = row < 0 ? defaultRecord[fields[i]] : manualModel.roleData(row, fields[i])
        return record
    }
    function addManual() {
        var row = sourceRow()
        if (editEvent.manualAdd) {
            designatorBox.sourceRow = row
            designatorBox.inputStart(row < 0 ? "" : String(manualModel.roleData(row, "Designator")))
            return
        }
        var designator = row < 0 ? "1" : String(manualModel.rowCount() + 1) + "-" + Qt.formatTime(new Date(), "zzz")
        insertManual(row, designator)
    }
    function insertManual(row, designator) {
        var record = recordFrom(row)
        record["Designator"] = designator
        if (!manualModel.insertRow(row + 1, record)) {
            tips(qsTr("添加失败!"))
            return
        }
        manualTable.currentRow = row + 1
    }
    function layerToggled(row) {
        manualModel.setRoleData(row, "Layer", manualModel.roleData(row, "Layer") === "T" ? "B" : "T")
    }
    // A row whose place or turn is no number opens no teach popup: the camera would go to 0 (or
    // nowhere) and "保存" would write that back as the row's place and turn.
    function teach(row) {
        var stored = Teach.storedPair(manualModel, row, "Mid X", "Mid Y")
        var none = (stored.none || []).concat(Teach.storedRotation(manualModel, row, "Rotation") === undefined ? ["Rotation"] : [])
        if (none.length > 0) {
            var designator = String(manualModel.roleData(row, "Designator") || "")
            tips(qsTr("%1 的 %2 不是有效数字, 无法移动!").arg(designator !== "" ? designator : qsTr("第%1行").arg(row + 1))
                 .arg(none.join(", ")))
            return
        }
        manualTeach.manualRow = row
        manualTeach.open()
        manualTeach.quietly(stored.pair[0], stored.pair[1])
        securityEvent.cppMsg = { "srv": "Locate", "head": "Ucam", "offset": Qt.point(stored.pair[0], stored.pair[1]) }
    }

    Timer {
        interval: 100
        running: true
        onTriggered: {
            page.originModel = editfileDB.model("UnionOriginalList")
            page.manualModel = editfileDB.model("ManualList")
            page.reread()
        }
    }
    onShowManualChanged: if (!showManual) fillLayers()
    onVisibleChanged: if (visible && !showManual) fillLayers()

    Connections {
        target: editEvent
        function onQmlMsgChanged() {
            var msg = editEvent.qmlMsg
            if (msg && msg.loadFile !== undefined)
                page.applyMode()
        }
    }

    Row {
        id: head
        objectName: "head"
        x: 10
        y: 10
        height: 56
        spacing: 12
        Text { text: qsTr("显示:"); font.pixelSize: 20; height: parent.height; verticalAlignment: Text.AlignVCenter }
        Switch {
            id: listSwitch
            objectName: "listSwitch"
            height: parent.height
            checked: page.showManual
            text: page.showManual ? qsTr("人工编程") : qsTr("原始坐标")
            font.pixelSize: 20
            onToggled: page.showManual = checked
        }
        Text { text: qsTr("贴装:"); font.pixelSize: 20; height: parent.height; verticalAlignment: Text.AlignVCenter }
        CheckBox {
            id: originBox
            objectName: "originBox"
            height: parent.height
            text: qsTr("原始坐标")
            font.pixelSize: 20
            checked: true
            enabled: !(checked && !manualBox.checked)
            onToggled: page.modeChanged()
        }
        CheckBox {
            id: manualBox
            objectName: "manualBox"
            height: parent.height
            text: qsTr("人工编程")
            font.pixelSize: 20
            enabled: !(checked && !originBox.checked)
            onToggled: page.modeChanged()
        }
        TextField {
            id: search
            objectName: "search"
            width: 260
            height: parent.height
            font.pixelSize: 20
            placeholderText: qsTr("搜索")
            onTextChanged: if (page.currentModel()) page.currentModel().search(page.searchColumns, text)
        }
        // Steps of the imported list.
        Row {
            visible: !page.showManual
            height: parent.height
            spacing: 12
            Button { objectName: "csvButton"; height: parent.height; text: qsTr("1.CSV导入"); font.pixelSize: 20
                     onClicked: { csvDialog.folder = "file://" + runpy.callFunc("file.udisk_path"); csvDialog.open() } }
            ComboBox {
                id: layerBox
                objectName: "layerBox"
                width: 180
                height: parent.height
                ToolTip.visible: hovered
                ToolTip.text: qsTr("选择层")
                displayText: currentIndex < 0 ? qsTr("2.选择层") : currentText
                onActiveFocusChanged: if (activeFocus) page.fillLayers()
                onActivated: page.keepLayer(model[index])
            }
            Button { objectName: "matchButton"; height: parent.height; text: qsTr("3.模糊匹配"); font.pixelSize: 20
                     onClicked: page.fuzzyMatch() }
        }
        // Buttons of the hand-made list.
        Row {
            visible: page.showManual
            height: parent.height
            spacing: 12
            Button { objectName: "addButton"; height: parent.height; text: qsTr("新增元件"); font.pixelSize: 20
                     onClicked: page.addManual() }
            Switch { objectName: "addMode"; height: parent.height; font.pixelSize: 20
                     checked: editEvent.manualAdd
                     text: checked ? qsTr("手动模式") : qsTr("自动模式")
                     onToggled: editEvent.manualAdd = checked }
            Button { objectName: "upButton"; height: parent.height; text: qsTr("向上移动"); font.pixelSize: 20
                     onClicked: page.moveBy(-1) }
            Button { objectName: "downButton"; height: parent.height; text: qsTr("向下移动"); font.pixelSize: 20
                     onClicked: page.moveBy(1) }
        }
    }

    EditListTable {
        id: originTable
        objectName: "originTable"
        visible: !page.showManual
        x: 10
        y: head.y + head.height + 10
        width: parent.width - 20
        height: parent.height - y - 10
        model: page.originModel
        columns: [
            { role: "ID", title: "ID", kind: "id", width: 70 },
            { role: "Designator", title: "Designator", kind: "text" },
            { role: "Comment", title: "Comment", kind: "text" },
            { role: "Footprint", title: "Footprint", kind: "text", width: 200 },
            { role: "FeederType", title: "Feeder Type", kind: "combo", options: page.feederTypes, width: 170 },
            { role: "Mid X", title: "Mid X", kind: "text" },
            { role: "Mid Y", title: "Mid Y", kind: "text" },
            { role: "Rotation", title: "Rotation", kind: "text" },
            { role: "Layer", title: "Layer", kind: "plain", width: 100 },
            { role: "Unused1", title: qsTr("Unused%1").arg(1), kind: "plain" }, { role: "Unused2", title: qsTr("Unused%1").arg(2), kind: "plain" },
            { role: "Unused3", title: qsTr("Unused%1").arg(3), kind: "plain" }, { role: "Unused4", title: qsTr("Unused%1").arg(4), kind: "plain" },
            { role: "Unused5", title: qsTr("Unused%1").arg(5), kind: "plain" }, { role: "Unused6", title: qsTr("Unused%1").arg(6), kind: "plain" }
        ]
        onWritten: page.originWritten(row, role)
        onHeaderClicked: page.headerClicked(role)
        onMenuRequested: rowMenu.popup()
    }

    EditListTable {
        id: manualTable
        objectName: "manualTable"
        visible: page.showManual
        x: 10
        y: head.y + head.height + 10
        width: parent.width - 20
        height: parent.height - y - 10
        model: page.manualModel
        columns: [
            { role: "ID", title: "ID", kind: "id", width: 70 },
            { role: "Designator", title: "Designator", kind: "text" },
            { role: "Comment", title: "Comment", kind: "text" },
            { role: "Footprint", title: "Footprint", kind: "text", width: 200 },
            { role: "FeederType", title: "Feeder Type", kind: "combo", options: page.feederTypes, width: 170 },
            { role: "Mid X", title: "Mid X", kind: "text" },
            { role: "Mid Y", title: "Mid Y", kind: "text" },
            { role: "Rotation", title: "Rotation", kind: "text" },
            { role: "Layer", title: "Layer", kind: "button", width: 100 },
            { role: "Teach", title: qsTr("定位"), kind: "button", label: qsTr("定位"), width: 100 }
        ]
        onWritten: if (role === "FeederType") page.manualModel.select()
        onCellClicked: role === "Layer" ? page.layerToggled(row) : page.teach(row)
        onMenuRequested: rowMenu.popup()
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        MenuItem { objectName: "menuRemove"; text: qsTr("删除")
                   onTriggered: if (page.shownTable.currentRow >= 0) removeQuestion.open() }
        MenuItem { objectName: "menuAdd"; text: qsTr("添加"); visible: page.showManual; height: visible ? implicitHeight : 0
                   onTriggered: page.addManual() }
        MenuItem { objectName: "menuTop"; text: qsTr("移至首行"); onTriggered: page.moveTop() }
        MenuItem { objectName: "menuUp"; text: qsTr("向上移动"); onTriggered: page.moveBy(-1) }
        MenuItem { objectName: "menuDown"; text: qsTr("向下移动"); onTriggered: page.moveBy(1) }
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
    EditManualTeach {
        id: manualTeach
        manualList: page.manualModel
        onSaved: page.manualModel.select()
    }
    InputBox {
        id: designatorBox
        objectName: "designatorBox"
        property int sourceRow: -1
        onInputEnded: page.insertManual(sourceRow, text)
    }
    PopupColumnExchange {
        id: exchangePopup
        onChosen: page.exchange(source, target)
    }
    PopupFootprintMatch {
        id: matchPopup
        onReplaced: {
            runpy.callFunc("database.replace_origin_footprint", [editEvent.currentFile, pairs])
            page.reread()
            page.copyFeederTypes()
        }
    }
    Platform.FileDialog {
        id: csvDialog
        title: qsTr("导入CSV文件")
        nameFilters: ["CSV files (*.csv *.CSV *.pos *.POS)"]
        fileMode: Platform.FileDialog.OpenFiles
        onAccepted: page.importCsv(currentFile)
    }
}
