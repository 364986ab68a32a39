import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "../librarys"

// "物料设置": the job's materials with their footprints and stacks, the parameters of the current
// material, its pick test, and the teaching panel of its stack. The list is the working copy's
// material view, filtered by stack kind; several operations apply the filter again, which also
// reads the list again.
Item {
    id: page
    objectName: "PageNewEditMaterial"

    property var model: null
    property string stackFilter: "All"
    property int currentRow: -1
    property string currentStack: ""
    // Bumped after every write, so the parameter fields read the row again.
    property int revision: 0
    readonly property bool rowValid: revision >= 0 && holdsRow()
    readonly property var accuracies: ["Low", "Normal", "High"]
    readonly property var pitches: ["0", "2", "4", "8", "12", "16", "20", "24"]
    // The list's columns, for its header and its rows alike.
    readonly property var columnWidths: ({ id: 40, name: 130, footprint: 120, stack: 170 })
    readonly property bool tapeStack: currentStack.indexOf("LeftStack") >= 0 || currentStack.indexOf("RightStack") >= 0
    readonly property bool otherStack: currentStack.indexOf("Tray") >= 0 || currentStack.indexOf("VibrationFeeder") >= 0
                                       || currentStack.indexOf("Bulk") >= 0
    readonly property var helpVideos: [{ file: workDir + "video/物料设置界面介绍.mp4", tip: qsTr("物料设置界面介绍") },
                                       { file: workDir + "video/设置物料参数.mp4", tip: qsTr("设置物料参数") }]
    readonly property alias list: list
    readonly property alias menu: menu
    readonly property alias teach: teach
    readonly property alias stackChooser: stackChooser
    readonly property alias footprintChooser: footprintChooser
    readonly property alias footprintParams: footprintParams
    readonly property alias addPopup: addPopup
    readonly property alias advanced: advanced
    readonly property alias copyPopup: copyPopup
    readonly property alias syncPopup: syncPopup
    readonly property alias ccd1: ccd1
    readonly property alias ccd2: ccd2

    // Read fresh where currentRow has just changed: the rowValid binding may not have followed yet.
    function holdsRow() { return model !== null && currentRow >= 0 && currentRow < model.rowCount() }
    function value(column) {
        var unused = revision
        if (!rowValid)
            return undefined
        return model.roleData(currentRow, column)
    }
    function shown(column) {
        var v = value(column)
        return v === undefined || v === null ? "---" : String(v)
    }
    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }

    // The current stack follows the current row; the teaching panel follows it, locked.
    function evaluate() {
        currentStack = holdsRow() ? String(model.roleData(currentRow, "Stack") || "") : ""
        teach.row = currentRow
        teach.stack = currentStack
        teach.lock()
        ++revision
    }
    function applyFilter() {
        if (!model)
            return
        if (stackFilter === "All") {
            model.setFilter("")
            model.setSort("rowid")
        } else {
            model.setFilter("([Stack] LIKE '" + stackFilter + "%')")
            model.setSort("Stack")
        }
        model.select()
        if (currentRow >= model.rowCount())
            currentRow = model.rowCount() - 1
        evaluate()
    }
    function setFilter(state) {
        stackFilter = state
        applyFilter()
    }
    // A parameter typed or chosen: written unless it equals the stored value.
    function write(column, text) {
        if (!rowValid)
            return
        var stored = model.roleData(currentRow, column)
        if (String(stored) === String(text) || (text !== "" && Number(stored) === Number(text) && String(stored) !== ""))
            return
        if (!model.setRoleData(currentRow, column, text))
            tips(qsTr("修改失败!"))
        ++revision
    }
    function correct(stacks) {
        if (stacks.length === 0)
            return
        editEvent.fixList = stacks
        editEvent.cppMsg = { "fixstack": "start" }
    }
    function correctAll() {
        var stacks = []
        for (var r = 0; r < model.rowCount(); ++r) {
            var s = String(model.roleData(r, "Stack") || "")
            if (s.indexOf("LeftStack") >= 0 || s.indexOf("RightStack") >= 0)
                stacks.push(s)
        }
        correct(stacks)
    }
    function menuAction(action) {
        if (action !== "add" && !rowValid)
            return
        var stack = rowValid ? String(model.roleData(currentRow, "Stack") || "") : ""
        var footprint = rowValid ? String(model.roleData(currentRow, "Footprint")) : ""
        if (action === "footprint") {
            footprintChooser.startRow(currentRow)
        } else if (action === "params") {
            var rows = libraryDB.query("SELECT * FROM [FootprintLib] WHERE [Name] = ?;", [footprint])
            if (rows.length === 0)
                tips(qsTr("没有该封装!"))
            else
                footprintParams.start(rows[0])
        } else if (action === "add") {
            addPopup.startAfter(model, currentRow)
        } else if (action === "stack") {
            stackChooser.startRow(model, currentRow)
        } else if (action === "copy") {
            copyPopup.startRow(model, currentRow)
        } else if (action === "fix") {
            if (stack.indexOf("LeftStack") >= 0 || stack.indexOf("RightStack") >= 0)
                correct([stack])
        } else if (action === "fixAll") {
            correctAll()
        }
    }
    function openAdvanced() {
        if (rowValid && currentStack !== "")
            advanced.startRow(model, currentRow, currentStack)
    }
    function pickTest(chl) {
        if (!rowValid || currentStack === "")
            return
        var at = teach.taught === "needle" ? Qt.point(teach.needleX, teach.needleY) : Qt.point(teach.stackX, teach.stackY)
        editEvent.cppMsg = { "pickingTest": "start", "chl": chl, "name": value("Name"), "footprint": value("Footprint"),
                             "stack": value("Stack"), "historyPos": at }
    }
    function ccdMessage(view, m) {
        if (m.opt === "clear") {
            view.state = "NoComp"
            view.compLength = 0
            view.compWidth = 0
            view.compX = 0
            view.compY = 0
            view.compRotation = 0
        } else if (m.opt === "update" && m.data) {
            view.state = String(m.data.state)
            view.compLength = Number(m.data.sizeH)
            view.compWidth = Number(m.data.sizeV)
            view.compX = Number(m.data.centerDeviationX)
            view.compY = Number(m.data.centerDeviationY)
            view.compRotation = Number(m.data.rotation)
        }
    }

    onCurrentRowChanged: if (visible) evaluate()
    onVisibleChanged: {
        if (visible) {
            showTimer.restart()
        } else {
            showTimer.stop()
            imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" }
        }
    }
    Timer {
        id: showTimer
        interval: 150
        onTriggered: {
            imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" }
            page.applyFilter()
        }
    }
    Timer {
        interval: 100
        running: true
        onTriggered: {
            page.model = editfileDB.model("UnionMateriel")
            page.applyFilter()
        }
    }
    Connections {
        target: editEvent
        function onQmlMsgChanged(m) {
            if (m.ccd1 !== undefined)
                page.ccdMessage(ccd1, m)
            if (m.ccd2 !== undefined)
                page.ccdMessage(ccd2, m)
        }
    }

    // The list and the parameters keep to what their texts need, so that the teaching panel beside
    // them shows at full size.
    Row {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        Column {
            spacing: 6
            width: 508
            Flow {
                width: parent.width
                spacing: 4
                Repeater {
                    model: [{ t: qsTr("全部料栈"), s: "All" }, { t: qsTr("左侧料栈"), s: "LeftStack" },
                            { t: qsTr("右侧料栈"), s: "RightStack" }, { t: qsTr("震动飞达"), s: "VibrationFeeder" },
                            { t: qsTr("托盘料栈"), s: "Tray" }, { t: qsTr("散料托盘"), s: "Bulk" }]
                    Button {
                        objectName: "filter_" + modelData.s
                        text: modelData.t
                        highlighted: page.stackFilter === modelData.s
                        onClicked: page.setFilter(modelData.s)
                    }
                }
            }
            Row {
                spacing: 2
                Repeater {
                    model: [{ t: "ID", c: "id" }, { t: qsTr("物料名"), c: "name" }, { t: qsTr("封装名"), c: "footprint" }, { t: qsTr("料栈"), c: "stack" }]
                    Text { width: page.columnWidths[modelData.c]; text: modelData.t; font.pixelSize: 18; font.bold: true }
                }
            }
            ListView {
                id: list
                objectName: "materialList"
                width: parent.width
                height: 560
                clip: true
                model: page.model
                currentIndex: page.currentRow
                delegate: Rectangle {
                    id: rowItem
                    objectName: "row_" + index
                    width: list.width
                    height: 40
                    readonly property string roleColor: String(model.RoleColor || "")
                    color: index === page.currentRow ? "#b8d4f0" : roleColor === "Row=gray" ? "lightgray" : "white"
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: {
                            page.currentRow = index
                            if (mouse.button === Qt.RightButton)
                                menu.popup()
                        }
                        onPressAndHold: { page.currentRow = index; menu.popup() }
                    }
                    Row {
                        spacing: 2
                        anchors.verticalCenter: parent.verticalCenter
                        Text { width: page.columnWidths.id; text: index + 1; font.pixelSize: 18 }
                        TextField {
                            objectName: "name"
                            width: page.columnWidths.name
                            text: String(model.Name)
                            onEditingFinished: {
                                if (text !== String(model.Name)) {
                                    if (!page.model.setRoleData(index, "Name", text))
                                        page.tips(qsTr("修改失败!"))
                                    page.applyFilter()
                                }
                            }
                        }
                        Text { width: page.columnWidths.footprint; text: String(model.Footprint); font.pixelSize: 18
                               color: rowItem.roleColor === "Footprint=red" ? "red" : "black" }
                        Text { width: page.columnWidths.stack; text: String(model.Stack || ""); font.pixelSize: 18
                               color: rowItem.roleColor === "Stack=red" ? "red" : "black" }
                        Button {
                            objectName: "clearStack"
                            width: 40
                            text: "×"
                            onClicked: {
                                page.model.setRoleData(index, "Stack", "")
                                page.applyFilter()
                            }
                        }
                    }
                }
            }
            Row {
                spacing: 6
                Button { objectName: "advancedButton"; text: qsTr("高级设置"); onClicked: page.openAdvanced() }
                Button { objectName: "syncButton"; text: qsTr("数据同步"); onClicked: syncPopup.open() }
                Repeater {
                    model: page.helpVideos
                    Button {
                        objectName: "video_" + index
                        text: "▶"
                        ToolTip.text: modelData.tip
                        ToolTip.visible: hovered
                        onClicked: runpy.callFunc("videoinfo.start_file", [modelData.file])
                    }
                }
            }
        }

        // The parameters and the teaching panel scroll where a stack kind shows more than the
        // page's height holds.
        Flickable {
            id: paramsScroll
            objectName: "paramsScroll"
            width: 296
            height: parent.height
            contentHeight: params.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: paramsScroll.contentHeight > paramsScroll.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            Column {
                id: params
                spacing: 6
                width: 296
                Row {
                    spacing: 6
                    Text { width: 120; text: qsTr("精度模式"); font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "accuracyBox"
                        width: 160
                        model: page.accuracies
                        displayText: page.shown("Accuracy")
                        onActivated: page.write("Accuracy", page.accuracies[index])
                    }
                }
                Row {
                    objectName: "pitchRow"
                    visible: !page.otherStack
                    spacing: 6
                    Text { width: 120; text: qsTr("进給量"); font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
                    ComboBox {
                        objectName: "pitchBox"
                        width: 160
                        model: page.pitches
                        displayText: page.shown("Pitch")
                        onActivated: page.write("Pitch", page.pitches[index])
                    }
                }
                CheckBox {
                    objectName: "skipBox"
                    text: qsTr("跳过")
                    checked: page.shown("Skip") === "True"
                    onClicked: page.write("Skip", checked ? "True" : "False")
                }
                Repeater {
                    model: [{ t: qsTr("取料速度"), c: "PickSpeed", b: 1, e: 150 }, { t: qsTr("贴料速度"), c: "PlaceSpeed", b: 1, e: 150 },
                            { t: qsTr("移动速度"), c: "MovingSpeed", b: 1, e: 100 }]
                    ParamField { owner: page; label: modelData.t; column: modelData.c; low: modelData.b; high: modelData.e; whole: true }
                }
                Column {
                    objectName: "needleBox"
                    visible: page.tapeStack
                    spacing: 6
                    Text { text: qsTr("拉针设置"); font.pixelSize: 20; font.bold: true }
                    Repeater {
                        model: [{ t: qsTr("进料速度"), c: "PeelSpeed", b: 1, e: 120, w: true }, { t: qsTr("剥料力矩"), c: "PeelForce", b: 1, e: 50, w: true },
                                { t: qsTr("前进补偿"), c: "NeedleFix", b: -1, e: 1, w: false }, { t: qsTr("回退补偿"), c: "NeedleBack", b: -1, e: 1, w: false }]
                        ParamField { owner: page; label: modelData.t; column: modelData.c; low: modelData.b; high: modelData.e; whole: modelData.w }
                    }
                }
                Column {
                    objectName: "pickTestPanel"
                    spacing: 6
                    Row {
                        spacing: 8
                        Text { text: qsTr("取料测试"); font.pixelSize: 20; font.bold: true }
                        Button {
                            text: qsTr("跳转吸嘴界面")
                            onClicked: { toolsEvent.currentPage = "nozzleInit"; pageEvent.currentPage = "tools" }
                        }
                    }
                    Repeater {
                        model: [1, 2]
                        Row {
                            spacing: 8
                            enabled: modelData === 1 ? dbEvent.head1Enable : dbEvent.head2Enable
                            Text { text: qsTr("吸嘴") + modelData; font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
                            Button { objectName: "pick" + modelData; text: qsTr("取料"); onClicked: page.pickTest(modelData) }
                        }
                    }
                    Row {
                        spacing: 8
                        Column {
                            Text { text: qsTr("贴头1: ") + dbEvent.nozzleHead1; font.pixelSize: 18 }
                            CcdImage { id: ccd1; objectName: "ccd1"; width: 144; height: 144 }
                        }
                        Column {
                            Text { text: qsTr("贴头2: ") + dbEvent.nozzleHead2; font.pixelSize: 18 }
                            CcdImage { id: ccd2; objectName: "ccd2"; width: 144; height: 144 }
                        }
                    }
                }
            }
        }

        // The rest of the page's width, where the panel shows at full size. Only what needs more than
        // this place (the enlarged camera view) is shrunk as a whole to it.
        Flickable {
            id: teachScroll
            objectName: "teachScroll"
            width: parent.width - x
            height: parent.height
            contentWidth: teach.width * teach.scale
            contentHeight: teach.height * teach.scale
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: teachScroll.contentHeight > teachScroll.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            ScrollBar.horizontal: ScrollBar {
                policy: teachScroll.contentWidth > teachScroll.width + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            StackTeach {
                id: teach
                model: page.model
                width: Math.max(teachScroll.width, neededWidth)
                height: Math.max(teachScroll.height, neededHeight)
                transformOrigin: Item.TopLeft
                scale: Math.min(1, teachScroll.width / width, teachScroll.height / height)
            }
        }
    }

    Menu {
        id: menu
        objectName: "materialMenu"
        readonly property var entries: page.otherStack
            ? ["footprint", "params", "add", "stack", "copy"]
            : ["footprint", "params", "add", "stack", "copy", "fix", "fixAll"]
        readonly property var texts: ({ footprint: qsTr("修改封装"), params: qsTr("修改封装参数"), add: qsTr("添加新物料"),
                                        stack: qsTr("修改料栈"), copy: qsTr("同步到其他物料"), fix: qsTr("校正料栈"),
                                        fixAll: qsTr("校正所有料栈") })
        Repeater {
            model: menu.entries
            MenuItem {
                objectName: "menu_" + modelData
                text: menu.texts[modelData]
                onTriggered: page.menuAction(modelData)
            }
        }
    }

    PopupMaterialFootprint { id: footprintChooser; onFilterNeeded: page.applyFilter() }
    PopupFootprintParams { id: footprintParams; onUpdated: page.applyFilter() }
    PopupAddMateriel {
        id: addPopup
        onAdded: {
            page.model.select()
            page.currentRow = page.currentRow + 1
            page.evaluate()
        }
    }
    PopupMaterialStack {
        id: stackChooser
        onStackChosen: {
            teach.stack = name
            page.applyFilter()
        }
    }
    PopupMaterialAdvanced { id: advanced; onClosed: ++page.revision }
    PopupMaterialCopy { id: copyPopup; onCopied: page.applyFilter() }
    PopupMaterialSync {
        id: syncPopup
        onPulled: {
            page.applyFilter()
            teach.read()
        }
    }
}
