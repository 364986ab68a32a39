import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "board.js" as Board

// The board data of the job being edited: thickness and corners (and so the angle), one board or a
// panel of boards, the marks, the panel grid with its corner panels' first components, and the
// generation of the component list. Most values live in "editEvent", whose setters write the job
// file at once; the grid and the marks are edited in the job file directly.
Item {
    id: page
    objectName: "PageNewEditPcb"
    width: 1640
    height: 900

    readonly property var panelList: editfileDB.model("PanelList")
    readonly property var fiducialList: editfileDB.model("FiducialList")
    readonly property var componentLib: editfileDB.model("UnionComponent")
    readonly property var materielLib: editfileDB.model("UnionMateriel")
    readonly property bool synced: editEvent.dbSync
    // A job's load fills the mirror without change signals and then announces dbSync (true again
    // on a reopen): the board and mark types are read once more on each announcement.
    property int loads: 0
    Connections { target: editEvent; function onDbSyncChanged() { page.loads++ } }
    function mirrored(name) { return page.loads >= 0 ? editEvent[name] : "" }
    readonly property bool multiple: mirrored("panelDomain") === "Multiple"
    property int panelRow: -1
    property int fiducialRow: -1
    property string firstDesignator: ""
    property int gridRevision: 0
    // The components were generated from other corners or panels than the board now has.
    property bool boardChanged: false
    // The panels, not skipped, with no component to place (none, or every one skipped, as a panel
    // skipped at the generation and taken back in here leaves them): Run refuses them.
    property var emptyPanels: []
    property alias positionTeach: positionTeach
    property alias fiducialTeach: fiducialTeach
    property alias panelView: panelView
    property alias deleteQuestion: deleteQuestion
    property alias deleteComponentsQuestion: deleteComponentsQuestion
    property alias columnsField: columnsField
    property alias rowsField: rowsField
    property alias generateTimer: generateTimer

    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function shown(value) { return synced ? String(value) : "---" }

    // ---- showing ----
    function refresh() {
        imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" }
        panelList.select()
        fiducialList.select()
        selectPanel(-1)
        selectPanel(0)
        var list = editEvent.cdntMode === 1 ? "ManualList" : "OriginalList"
        var rows = editfileDB.query("SELECT [Designator] FROM [" + list + "] ORDER BY rowid LIMIT 1")
        firstDesignator = rows.length > 0 ? String(rows[0].Designator) : ""
        gridRevision++
        checkBoard()
    }
    function checkBoard() {
        var answer = runpy.callFunc("database.board_changed", [editEvent.currentFile, true])
        boardChanged = answer === "changed"
        emptyPanels = Array.isArray(answer) ? answer : []
    }
    onVisibleChanged: if (visible) showTimer.restart()
    Timer { id: showTimer; interval: 150; onTriggered: page.refresh() }

    // ---- section 1 ----
    // A changed corner field; the board's corners also give a new angle, a corner panel's first
    // component the row it was typed for.
    function setCorner(property, text) {
        if (!Board.numberText(text) || Number(text) === editEvent[property])
            return
        editEvent[property] = Number(text)
        if (property.indexOf("pcb") === 0)
            Board.updateAngle(runpy, editEvent)
        else
            Board.recordTaught(runpy, editEvent.currentFile, property.replace(/^panel|[XY]$/g, ""))
        checkBoard()
    }
    // A panel's first component typed in the panel table.
    function setPanelValue(row, role, text) {
        page.panelList.setRoleData(row, role, text)
        if (role !== "Rotation")
            Board.recordTaught(runpy, editEvent.currentFile, page.panelList.roleData(row, "Value"))
        checkBoard()
    }
    function chooseSingle() {
        if (editEvent.panelDomain === "Single")
            return
        editEvent.modifyPcbColRow = true
        editEvent.panelDomain = "Single"
        if (editEvent.fiducialType === "Panel")
            editEvent.fiducialType = "Pcb"
        fiducialList.setFilter("")
    }
    function chooseMultiple() {
        if (editEvent.panelDomain === "Multiple")
            return
        editEvent.modifyPcbColRow = true
        editEvent.panelDomain = "Multiple"
    }

    // ---- section 2 ----
    function chooseMarks(type) {
        editEvent.fiducialType = type
        fiducialRow = -1
        if (type === "Panel") {
            if (panelRow < 0)
                selectPanel(0)
            else
                filterMarks()
        } else {
            fiducialList.setFilter("")
        }
    }
    function panelValue() {
        return panelRow >= 0 && panelRow < panelList.rowCount() ? String(panelList.roleData(panelRow, "Value")) : ""
    }
    function filterMarks() {
        if (editEvent.fiducialType !== "Pcb" && panelRow >= 0)
            fiducialList.setFilter(fiducialList.equalFilter("Value", panelValue()))
    }
    // The marks listed change with the panel: a mark chosen before is no longer the one shown there.
    function selectPanel(row) {
        panelRow = row
        fiducialRow = -1
        filterMarks()
    }
    // A panel's mark needs its panel: without panels, or with none chosen, nothing is written and
    // the operator is told why. The new mark is listed (its panel's marks shown) and chosen. The
    // record, or null when nothing was added.
    function addFiducial() {
        var panelMarks = editEvent.fiducialType === "Panel"
        if (panelMarks && panelList.rowCount() === 0) {
            tips(qsTr("尚未生成拼板, 未新增基准点: 请先按 “%1”!").arg(previewButton.text))
            return null
        }
        if (panelMarks && panelValue() === "") {
            tips(qsTr("未选择拼板, 未新增基准点: 请先点选拼板号!"))
            return null
        }
        var name = panelMarks ? "PanelFiducial" : "PcbFiducial"
        var value = panelMarks ? panelValue() : "1"
        var same = editfileDB.query("SELECT * FROM [FiducialList] WHERE [Name] = ? AND [Value] = ? ORDER BY rowid",
                                    [name, value])
        var temp = editfileDB.query("SELECT [Value] FROM [PCB] WHERE [Name] = 'FiducialTemp'")
        var record = Board.newFiducial(same, name, value, temp.length > 0 ? String(temp[0].Value) : "")
        if (!fiducialList.insertRow(fiducialList.rowCount(), record)) {
            tips(qsTr("添加失败!"))
            return null
        }
        filterMarks()
        for (var row = fiducialList.rowCount() - 1; row >= 0; --row) {
            if (String(fiducialList.roleData(row, "Name")) === name && String(fiducialList.roleData(row, "Value")) === value
                    && Number(fiducialList.roleData(row, "Index")) === record.Index) {
                fiducialRow = row
                fiducialView.positionViewAtIndex(row, ListView.Contain)
                break
            }
        }
        return record
    }
    function askDelete() {
        if (fiducialList.rowCount() <= 2)
            tips(qsTr("基准点不能少2个!"))
        else if (fiducialRow < 0)
            tips(qsTr("请选择基准点!"))
        else
            deleteQuestion.open()
    }
    function deleteFiducial() {
        if (!fiducialList.removeRow(fiducialRow))
            tips(qsTr("删除失败!"))
        fiducialRow = -1
    }

    // ---- section 3 ----
    function grid() {
        var rows = editfileDB.query("SELECT [X], [Y] FROM [PCB] WHERE [Name] = 'PanelDomain'")
        return rows.length > 0 ? { columns: Number(rows[0].X), rows: Number(rows[0].Y) } : { columns: 1, rows: 1 }
    }
    function setGrid(column, text) {
        if (!/^[0-9]*[1-9][0-9]*$/.test(text) || Number(text) === grid()[column === "X" ? "columns" : "rows"])
            return false
        var ok = editfileDB.execBound("UPDATE [PCB] SET [" + (column === "X" ? "X" : "Y") + "] = ? WHERE [Name] = 'PanelDomain';",
                                      [String(Number(text))])
        if (ok)
            editEvent.modifyPcbColRow = true
        gridRevision++
        checkBoard()
        return ok
    }
    function teachCorner(values, label, title, type) {
        positionTeach.currentText = label
        positionTeach.pcbTypeName = title
        positionTeach.typeName = type
        positionTeach.panelModel = panelList
        positionTeach.panelRow = panelRow
        positionTeach.open()
        // A corner or panel origin never taught has no place to go to: the camera stays where it is.
        var number = function (v) { return v === "" || v === null || v === undefined ? undefined : Number(v) }
        var taught = Board.taughtPoint(number(values[0]), number(values[1]))
        if (taught)
            positionTeach.place(taught[0], taught[1])
        else
            positionTeach.placeUnknown()
    }
    function teachFiducial(row) {
        fiducialRow = row
        var name = String(fiducialList.roleData(row, "Name")), value = String(fiducialList.roleData(row, "Value"))
        var index = String(fiducialList.roleData(row, "Index"))
        fiducialTeach.fdname = name
        fiducialTeach.fdvalue = value
        fiducialTeach.fdindex = index
        fiducialTeach.fiducialModel = fiducialList
        fiducialTeach.fiducialRow = row
        editEvent.cppMsg = { "editOpt": "getFiducialTemp", "name": name, "value": value, "index": index }
        fiducialTeach.open()
        fiducialTeach.currentText = qsTr("基准点 ") + value + "-" + index + " : "
        fiducialTeach.pcbTypeName = qsTr("设置基准点位置")
        fiducialTeach.typeName = "Set Fiducial Position"
        // A mark never taught has no place to go to: the camera stays where it is.
        var taught = Board.taughtMark(fiducialList, row)
        if (taught)
            fiducialTeach.place(taught[0], taught[1])
        else
            fiducialTeach.placeUnknown()
    }
    function startGeneration() {
        dialogEvent.qmlMsg = { "dialog": "block", "opt": "open", "content": qsTr("生成中...") }
        generateTimer.restart()
    }
    // A job without panel units (a new single board) gets them for its grid, placed from the
    // left-bottom panel's first component, as "整板确认" would; "" or the reason it failed.
    function ensurePanelUnits() {
        if (panelList.rowCount() > 0)
            return ""
        var answer = runpy.callFunc("database.update_panel_unit", [editEvent.currentFile])
        if (answer === "ok")
            answer = runpy.callFunc("database.update_panel_list", [editEvent.currentFile])
        panelList.select()
        if (answer !== "ok")
            return String(answer)
        editEvent.modifyPcbColRow = false
        return ""
    }
    // Success only when every step succeeded: the scripts, the statements and the Python answers.
    // A failure shows the answer's reason when there is one.
    function generate() {
        var reason = ensurePanelUnits()
        var result = reason !== "" ? { ok: false, reason: reason }
                                   : Board.runSteps(Board.generationSteps(editEvent.cdntMode, editfileDB, runpy, editEvent.currentFile))
        var ok = result.ok
        if (ok)
            editEvent.compListExist = 1
        var reason = result.retaught ? qsTr("拼板首器件已由 %1 变为 %2, 请重新示教!").arg(result.retaught.taught).arg(result.retaught.first)
                                     : result.reason
        tips(ok ? qsTr("生成完成!") : qsTr("生成失败!") + (reason !== "" ? "\n" + reason : ""))
        materielLib.select()
        componentLib.select()
        checkBoard()
        dialogEvent.qmlMsg = { "dialog": "block", "opt": "close" }
        return ok
    }
    Timer { id: generateTimer; interval: 500; onTriggered: page.generate() }
    function deleteComponents() {
        if (editfileDB.execBound("DELETE FROM [Component]"))
            editEvent.compListExist = 0
        componentLib.select()
        checkBoard()
    }
    function openPreview() {
        columnsField.focus = false
        rowsField.focus = false
        if (editEvent.modifyPcbColRow || panelList.rowCount() === 0) {
            runpy.callFunc("database.update_panel_unit", [editEvent.currentFile])
            panelList.select()
            editEvent.modifyPcbColRow = false
        }
        panelView.clearPanels()
        var single = editfileDB.query("SELECT [Value] FROM [PCB] WHERE [Name] = 'PanelDomain'")
        var g = single.length > 0 && String(single[0].Value) === "Single" ? { columns: 1, rows: 1 } : grid()
        var rows = []
        for (var i = 0; i < panelList.rowCount(); ++i)
            rows.push({ Index: panelList.roleData(i, "Index"), Rotation: panelList.roleData(i, "Rotation"),
                        Skip: panelList.roleData(i, "Skip") })
        panelView.setBoard(g.columns, g.rows)
        var panels = Board.previewPanels(g.columns, g.rows, rows)
        for (var k = 0; k < panels.length; ++k)
            panelView.addPanel(panels[k])
        panelView.open()
    }

    // ---- layout ----
    component NumberField: TextField {
        property string role: ""
        width: 130
        validator: RegExpValidator { regExp: /^(-?\d+)(\.\d+)?$/ }
        text: page.shown(role === "" ? "" : editEvent[role])
        onEditingFinished: page.setCorner(role, text)
    }
    component Lock: Button { text: qsTr("锁定") }

    Flickable {
        id: board
        objectName: "boardFlick"
        anchors.fill: parent
        contentHeight: sections.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: board.contentHeight > board.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        Column {
            id: sections
            spacing: 8
            x: 10
            Text { text: qsTr("1.基板信息设置"); font.pixelSize: 24; font.bold: true }
            Row {
                spacing: 10
                Text { text: qsTr("基板厚度: "); font.pixelSize: 18 }
                TextField {
                    objectName: "thicknessField"
                    width: 130
                    validator: DoubleValidator { bottom: -10; top: 10 }
                    text: page.shown(editEvent.pcbThickness)
                    onEditingFinished: if (acceptableInput) editEvent.pcbThickness = Number(text)
                }
                Text { text: qsTr("PCB角度: "); font.pixelSize: 18 }
                Text { objectName: "angleText"; text: page.synced ? String(editEvent.pcbAngle) : "0"; font.pixelSize: 18 }
            }
            Row {
                spacing: 10
                Text { text: qsTr("基板左下角坐标: "); font.pixelSize: 18 }
                NumberField { objectName: "pcbLeftBottomX"; role: "pcbLeftBottomX" }
                NumberField { objectName: "pcbLeftBottomY"; role: "pcbLeftBottomY" }
                Lock {
                    objectName: "lockPcbLeftBottom"
                    onClicked: page.teachCorner([editEvent.pcbLeftBottomX, editEvent.pcbLeftBottomY], "",
                                                qsTr("设置左下角坐标"), "Set PCB Origin")
                }
                Text { text: qsTr("基板右下角坐标: "); font.pixelSize: 18 }
                NumberField { objectName: "pcbRightBottomX"; role: "pcbRightBottomX" }
                NumberField { objectName: "pcbRightBottomY"; role: "pcbRightBottomY" }
                Lock {
                    objectName: "lockPcbRightBottom"
                    onClicked: page.teachCorner([editEvent.pcbRightBottomX, editEvent.pcbRightBottomY], "",
                                                qsTr("设置右下角坐标"), "Set PCB Angle")
                }
            }
            Row {
                spacing: 10
                Text { text: qsTr("基板类型: "); font.pixelSize: 18 }
                RadioButton { objectName: "singleRadio"; text: qsTr("整板"); checked: !page.multiple; onClicked: page.chooseSingle() }
                RadioButton { objectName: "multipleRadio"; text: qsTr("拼板"); checked: page.multiple; onClicked: page.chooseMultiple() }
            }

            Text { text: qsTr("2.基准点设置"); font.pixelSize: 24; font.bold: true }
            Row {
                spacing: 10
                Text { text: qsTr("基准点类型: "); font.pixelSize: 18 }
                RadioButton { objectName: "pcbMarks"; text: qsTr("PCB基准点"); checked: page.mirrored("fiducialType") === "Pcb"; onClicked: page.chooseMarks("Pcb") }
                RadioButton { objectName: "panelMarks"; text: qsTr("拼板基准点"); visible: page.multiple; checked: page.mirrored("fiducialType") === "Panel"; onClicked: page.chooseMarks("Panel") }
                RadioButton { objectName: "noMarks"; text: qsTr("无基准点"); checked: page.mirrored("fiducialType") === "NoMark"; onClicked: page.chooseMarks("NoMark") }
                Button { objectName: "addFiducial"; text: qsTr("新增"); visible: page.mirrored("fiducialType") !== "NoMark"; onClicked: page.addFiducial() }
                Button { objectName: "deleteFiducial"; text: qsTr("删除"); visible: page.mirrored("fiducialType") !== "NoMark"; onClicked: page.askDelete() }
                Button { objectName: "affineButton"; text: qsTr("仿射"); visible: false; onClicked: editEvent.cppMsg = { "affine": page.panelValue() } }
            }
            ListView {
                id: fiducialView
                objectName: "fiducialView"
                width: 900
                height: 160
                clip: true
                model: page.fiducialList
                header: Row {
                    Repeater {
                        model: [qsTr("名称"), qsTr("单元"), qsTr("序号"), "X", "Y", qsTr("锁定")]
                        Text { width: 150; text: modelData; font.pixelSize: 18 }
                    }
                }
                delegate: Rectangle {
                    objectName: "fiducialRow" + index
                    width: fiducialRowCells.width
                    height: 40
                    color: index === page.fiducialRow ? "#ffe9a8" : "transparent"
                    Row {
                        id: fiducialRowCells
                        height: 40
                        Text { width: 150; text: Name; font.pixelSize: 18; MouseArea { anchors.fill: parent; onClicked: page.fiducialRow = index } }
                        Text { width: 150; text: Value; font.pixelSize: 18 }
                        Text { width: 150; text: model.Index; font.pixelSize: 18 }
                        TextField { width: 150; text: X; validator: RegExpValidator { regExp: /^(-?\d+)(\.\d+)?$/ }
                                    onEditingFinished: if (text !== String(X)) page.fiducialList.setRoleData(index, "X", text) }
                        TextField { width: 150; text: Y; validator: RegExpValidator { regExp: /^(-?\d+)(\.\d+)?$/ }
                                    onEditingFinished: if (text !== String(Y)) page.fiducialList.setRoleData(index, "Y", text) }
                        Button { text: qsTr("锁定"); onClicked: page.teachFiducial(index) }
                    }
                }
            }

            Text { text: qsTr("3.拼板设置"); font.pixelSize: 24; font.bold: true }
            Row {
                spacing: 10
                Text { text: qsTr("首器件位号为 ") + page.firstDesignator; font.pixelSize: 18 }
                Text { text: qsTr("行 : "); font.pixelSize: 18 }
                TextField {
                    id: rowsField
                    objectName: "rowsField"
                    width: 80
                    enabled: page.multiple
                    validator: RegExpValidator { regExp: /^[0-9]*[1-9][0-9]*$/ }
                    text: page.synced ? String(page.gridRevision >= 0 ? page.grid().rows : 0) : "---"
                    onEditingFinished: page.setGrid("Y", text)
                }
                Text { text: qsTr("列 : "); font.pixelSize: 18 }
                TextField {
                    id: columnsField
                    objectName: "columnsField"
                    width: 80
                    enabled: page.multiple
                    validator: RegExpValidator { regExp: /^[0-9]*[1-9][0-9]*$/ }
                    text: page.synced ? String(page.gridRevision >= 0 ? page.grid().columns : 0) : "---"
                    onEditingFinished: page.setGrid("X", text)
                }
            }
            Row {
                spacing: 10
                readonly property var g: page.gridRevision >= 0 ? page.grid() : ({ columns: 1, rows: 1 })
                Text { text: qsTr("左上角: "); font.pixelSize: 18 }
                NumberField { objectName: "panelLeftTopX"; role: "panelLeftTopX"; enabled: page.multiple && parent.g.columns >= 1 && parent.g.rows > 1 }
                NumberField { objectName: "panelLeftTopY"; role: "panelLeftTopY"; enabled: page.multiple && parent.g.columns >= 1 && parent.g.rows > 1 }
                Lock { objectName: "lockPanelLeftTop"; enabled: page.multiple && parent.g.rows > 1
                       onClicked: page.teachCorner([editEvent.panelLeftTopX, editEvent.panelLeftTopY], qsTr("左上角 : "), qsTr("设置左上角首器件坐标"), "Set Left Top Panel X/Y Offset") }
                Text { text: qsTr("左下角: "); font.pixelSize: 18 }
                NumberField { objectName: "panelLeftBottomX"; role: "panelLeftBottomX" }
                NumberField { objectName: "panelLeftBottomY"; role: "panelLeftBottomY" }
                Lock { objectName: "lockPanelLeftBottom"
                       onClicked: page.teachCorner([editEvent.panelLeftBottomX, editEvent.panelLeftBottomY], qsTr("左下角 : "), qsTr("设置左下角首器件坐标"), "Set Left Bottom Panel X/Y Offset") }
                Text { text: qsTr("右下角: "); font.pixelSize: 18 }
                NumberField { objectName: "panelRightBottomX"; role: "panelRightBottomX"; enabled: page.multiple && parent.g.columns > 1 && parent.g.rows >= 1 }
                NumberField { objectName: "panelRightBottomY"; role: "panelRightBottomY"; enabled: page.multiple && parent.g.columns > 1 && parent.g.rows >= 1 }
                Lock { objectName: "lockPanelRightBottom"; enabled: page.multiple && parent.g.columns > 1
                       onClicked: page.teachCorner([editEvent.panelRightBottomX, editEvent.panelRightBottomY], qsTr("右下角 : "), qsTr("设置右下角首器件坐标"), "Set Right Bottom Panel X/Y Offset") }
            }
            ListView {
                id: panelView2
                objectName: "panelTable"
                width: 900
                height: 160
                clip: true
                model: page.panelList
                currentIndex: page.panelRow
                header: Row {
                    Repeater {
                        model: [qsTr("拼板号"), "X", "Y", qsTr("角度"), qsTr("跳过"), qsTr("锁定")]
                        Text { width: 140; text: modelData; font.pixelSize: 18 }
                    }
                }
                delegate: Row {
                    id: panelEntry
                    objectName: "panelRow" + index
                    height: 40
                    // The table's row: inside the Repeater below, `index` is the column's.
                    readonly property int row: index
                    readonly property var values: ({ X: model.X, Y: model.Y, Rotation: model.Rotation })
                    Text { width: 140; text: Value; font.pixelSize: 18; color: index === page.panelRow ? "blue" : "black"
                           MouseArea { anchors.fill: parent; onClicked: page.selectPanel(index) } }
                    Repeater {
                        model: ["X", "Y", "Rotation"]
                        TextField { width: 140; objectName: "panel" + modelData; text: String(panelEntry.values[modelData])
                                    validator: RegExpValidator { regExp: /^(-?\d+)(\.\d+)?$/ }
                                    onEditingFinished: if (text !== String(panelEntry.values[modelData]))
                                                           page.setPanelValue(panelEntry.row, modelData, text) }
                    }
                    CheckBox { width: 140; checked: Skip === "True"; onToggled: page.panelList.setRoleData(index, "Skip", checked ? "True" : "False") }
                    Button { text: qsTr("锁定")
                             onClicked: { page.selectPanel(index)
                                          page.teachCorner([X, Y], qsTr("拼板 ") + Value + " : ", qsTr("设置首器件"), "Set Panel Origin") } }
                }
            }
            // Names the buttons below, as they are labelled, in the order they are pressed; on a line
            // of its own, so that a long translation never pushes them off the page.
            Text { objectName: "boardChangedText"; visible: page.boardChanged; color: "red"; font.pixelSize: 18
                   width: board.width - 2 * sections.x; wrapMode: Text.Wrap
                   text: deleteButton.visible
                         ? qsTr("拼板或基板原点在生成坐标后已更改, 请按 “%1”, 选 “%2”, 再按 “%3”!")
                               .arg(deleteButton.text).arg(deleteComponentsQuestion.button1.text).arg(generateButton.text)
                         : qsTr("拼板或基板原点在生成坐标后已更改, 请按 “%1”!").arg(generateButton.text) }
            Text { objectName: "emptyPanelsText"; visible: page.emptyPanels.length > 0; color: "red"; font.pixelSize: 18
                   width: board.width - 2 * sections.x; wrapMode: Text.Wrap
                   text: qsTr("以下拼板没有元件: %1. 若要贴装这些拼板, 请按 “%2”, 选 “%3”, 再按 “%4”; 否则请勾选其 “%5”!")
                         .arg(page.emptyPanels.map(function (p) { return qsTr("拼板 %1").arg(p) }).join(", "))
                         .arg(deleteButton.text).arg(deleteComponentsQuestion.button1.text).arg(generateButton.text)
                         .arg(qsTr("跳过")) }
            Row {
                spacing: 16
                Button { id: generateButton; objectName: "generateButton"; text: qsTr("生成坐标"); visible: page.synced && editEvent.compListExist === 0; onClicked: page.startGeneration() }
                Button { id: deleteButton; objectName: "deleteComponents"; text: qsTr("删除坐标"); visible: page.synced && editEvent.compListExist === 1; onClicked: deleteComponentsQuestion.open() }
                Button { id: previewButton; objectName: "previewButton"; text: page.multiple ? qsTr("拼板生成") : qsTr("整板生成"); onClicked: page.openPreview() }
                Button {
                    objectName: "helpButton"
                    text: "?"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("基板设置")
                    onClicked: runpy.callFunc("videoinfo.start_file", [workDir + "video/基板设置.mp4"])
                }
            }
        }
    }

    EditPcbPositionTeach { id: positionTeach; onClosed: page.checkBoard() }
    EditFiducialTeachAndCapture { id: fiducialTeach }
    // The panels made or changed here: the marks listed follow the panel chosen.
    EditPanelView {
        id: panelView
        panelList: page.panelList
        fiducialList: page.fiducialList
        onClosed: {
            page.checkBoard()
            page.filterMarks()
        }
    }
    Connections {
        target: page.panelList
        function onDataChanged() { page.checkBoard() }
    }
    PopUpSaveFile {
        id: deleteQuestion
        objectName: "deleteQuestion"
        message.text: qsTr("删除当前基准点?")
        message.color: "red"
        button1.text: qsTr("是")
        button2.text: qsTr("否")
        onClick1ed: page.deleteFiducial()
    }
    PopUpSaveFile {
        id: deleteComponentsQuestion
        objectName: "deleteComponentsQuestion"
        message.text: qsTr("删除生成的坐标?")
        message.color: "red"
        button1.text: qsTr("是")
        button2.text: qsTr("否")
        onClick1ed: page.deleteComponents()
    }
}
