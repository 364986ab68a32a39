import QtQuick 2.4
import QtQuick.Controls 2.3
import QtQuick.Window 2.2
import "qrc:/base"
import "qrc:/base/teach.js" as Teach
import "qrc:/base/rolecolor.js" as RoleColor

// The operator's view of the production run: the job's components (the completion list during a
// run), the head camera, the line-sensor view of both heads, pressures, counters and nozzles, the
// run's buttons and its popups. It reaches the machine only through the Event objects and the run
// strategy only through its Python calls.
Item {
    id: page
    objectName: "pageWorkProcess"
    width: 1660
    height: 900

    property var componentLib: null
    property var complistLib: null
    readonly property string workState: workEvent.workState
    readonly property bool active: workState === "active"
    // Whether the table shows the completion list: it follows `active` once the window has painted
    // the change (follow()).
    property bool tableShowsRun: false
    readonly property var tableModel: tableShowsRun ? complistLib : componentLib
    property bool followPending: false
    property bool cameraFull: false
    readonly property alias table: table
    readonly property alias speed: speedSlider
    readonly property alias pickFailed: pickFailed
    readonly property alias resume: resume
    readonly property alias placing: placing
    readonly property alias summary: summary
    readonly property alias locateQuestion: locateQuestion
    readonly property alias nozzleConfirm: nozzleConfirm
    // The nozzle-scan popup standby opens is modal: a run button pressed under it would only close
    // it, and one pressed as it opens would start nothing. So the run buttons are not offered from
    // the moment a scan that ends in the popup starts (the preparation, a scan asked for: standby is
    // busy) until the popup has gone.
    property bool scanShown: false
    readonly property bool runOffered: !scanShown && !workEvent.standbyBusy
    // Pixels of the camera view per millimetre.
    readonly property real pixelsPerMm: dbEvent.ucamScale > 0 ? (480 / 1400) / (dbEvent.ucamScale / 100) : 0

    readonly property var columns: [
        { role: "ID", title: "ID", width: 60 },
        { role: "Designator", title: qsTr("位号"), width: 110 },
        { role: "Materiel", title: qsTr("物料名"), width: 150 },
        { role: "Footprint", title: qsTr("封装名"), width: 130 },
        { role: "Skip", title: qsTr("跳过"), width: 70 },
        { role: "Launch", title: qsTr("定位"), width: 90 },
        { role: "Stack", title: qsTr("料栈"), width: 140 },
        { role: "NozzleTypes", title: qsTr("适用吸嘴型号"), width: 160 }
    ]

    // Counts the completion list's reads: the rows shown outside a run take its marks again.
    property int complistReads: 0
    Connections {
        target: page.complistLib
        function onModelReset() { page.complistReads++ }
    }
    // The colour marks of a row shown. Outside a run the component list's, but for a row the pass
    // has placed or left out, which shows so whatever ended the run (the completion list keeps it,
    // row for row with the component list, until the next pass starts).
    function rowMarks(row, own) {
        var marks = own === undefined || own === null ? "" : String(own)
        if (tableShowsRun || !complistLib || row >= complistLib.rowCount())
            return marks
        var run = RoleColor.rowColor(complistLib.roleData(row, "RoleColor"))
        return run !== "" ? "Row=" + run : marks
    }

    function bindModels() {
        componentLib = workfileDB.model("UnionComponent")
        complistLib = workfileDB.model("UnionComplist")
    }
    // A re-read resets the view, which would move its selection: the chosen row stays chosen.
    function reread() {
        var row = table.currentIndex
        bindModels()
        tableShowsRun = active
        if (complistLib)
            complistLib.select()
        if (componentLib)
            componentLib.select()
        table.currentIndex = row
    }
    function runLog(type) {
        runpy.callFunc("database.loginput_opt", [dbEvent.logWrite, workEvent.currentFile, type, "Key", "", ""])
    }
    function strategy(args) { return runpy.callFunc("database.work_strategy", args) }
    function showRow(row) {
        table.currentIndex = row
        if (row >= 0)
            table.positionViewAtIndex(row, ListView.Center)
    }

    // The run and step buttons start a run from standby; during a run they only let it go on. The
    // run's preparation asks the strategy to open its pass, once its checks have passed (a refused
    // Run leaves the job as it was), and reads this table's rows again. The press is logged before
    // the run starts: a run refused at once logs its "Abort" inside that setting, and the log keeps
    // the order in which things happened. Before standby (the job being read, a run's end making the
    // heads safe and writing its files to disk) a press, by the start key, starts nothing: it changes
    // nothing and the operator is told why, instead of a green lamp and a "Run" entry for no run.
    function start(step) {
        if (workState !== "standby" && !active) {
            dialogEvent.qmlMsg = { "dialog": "tips", "content": workEvent.filesFlushing
                                   ? qsTr("正在将文件写入磁盘, 未启动: 请在写完、进入待机后再按启动!")
                                   : qsTr("设备尚未进入待机, 未启动: 请在待机后再按启动!") }
            return
        }
        workEvent.stepMode = step
        workEvent.pause = false
        securityEvent.lamp = step ? "Yellow" : "Green"
        var starting = workState === "standby"
        runLog(step ? "Step" : "Run")
        if (starting)
            workEvent.workState = "active"
    }
    function pauseRun() {
        if (!active)
            return
        securityEvent.lamp = "Yellow"
        workEvent.pause = true
        runLog("Pause")
    }
    function abortRun() {
        if (!active)
            return
        securityEvent.lamp = "Yellow"
        workEvent.pause = true
        workEvent.stepMode = false
        workEvent.workState = "init"
        runLog("Abort")
    }

    // Standby moves the gantry and the nozzles itself while it is busy: a locate posted then would
    // race those motions, so a row chosen then moves nothing.
    // A row whose place is no number sends the camera nowhere (not to 0): the operator is told which.
    function chooseRow(row) {
        table.currentIndex = row
        if (row < 0 || workState !== "standby" || workEvent.standbyBusy || !componentLib)
            return
        var stored = Teach.storedPair(componentLib, row, "X", "Y")
        if (stored.none) {
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("%1 的 %2 不是有效数字, 无法移动!")
                                                                   .arg(rowLabel(row)).arg(stored.none.join(", ")) }
            return
        }
        securityEvent.cppMsg = { "srv": "Locate", "head": "Ucam", "offset": stored.pair }
    }
    function rowLabel(row) {
        var designator = componentLib.roleData(row, "Designator")
        if (designator === undefined || designator === null || String(designator) === "")
            return qsTr("第%1行").arg(row + 1)
        return workEvent.componentLabel(String(designator), workEvent.panelNumber(componentLib.roleData(row, "Panel")),
                                        Number(componentLib.roleData(row, "Panels")))
    }
    // The counters after the operator changed where the pass goes on; what the strategy does not
    // say shows nothing.
    function readStatus() {
        var status = strategy(["work-status", workEvent.currentFile])
        workEvent.currentPanelNum = status && status.currentPanel !== undefined ? Number(status.currentPanel) : 0
        workEvent.currentCompNum = status && status.currentComp !== undefined ? Number(status.currentComp) : -1
    }
    function locate() {
        var row = table.currentIndex
        dialogEvent.qmlMsg = { "dialog": "block", "opt": "open", "content": qsTr("定位中...") }
        strategy(["start-from-comp", workEvent.currentFile, row])
        if (componentLib)
            componentLib.select()
        readStatus()
        showRow(row)
        dialogEvent.qmlMsg = { "dialog": "block", "opt": "close" }
        // The new pass keeps a row still being placed: its question comes now, before anything runs.
        placing.ask("", false)
    }
    // A refused write leaves the row as stored: the box shows that again and the operator is told.
    function writeSkip(row, ticked, box) {
        if (row >= 0 && componentLib && !componentLib.setRoleData(row, "Skip", ticked ? "True" : "False"))
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("修改失败!") }
        box.checked = Qt.binding(function () { return box.stored === "True" })
    }
    function scanNozzles() { workEvent.cppMsg = { "nozzle": "scan" } }
    function replaceNozzle() {
        workEvent.cppMsg = { "nozzle": "replace" }
        nozzleConfirm.open()
    }

    Component.onCompleted: tableShowsRun = active
    Timer {
        id: firstModel
        interval: 100
        running: true
        onTriggered: page.bindModels()
    }
    Timer {
        id: shower
        interval: 150
        onTriggered: {
            page.reread()
            securityEvent.refresh = 5000
            workEvent.pause = true
            page.cameraFull = false
        }
    }
    onVisibleChanged: {
        if (visible) {
            shower.restart()
        } else {
            shower.stop()
            securityEvent.refresh = 0
            imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" }
        }
    }
    // The table follows the run state once the window has painted its change, not inside the
    // setting: a Run refused at once opens its warning inside the press, and reading the tables
    // again (the completion list made anew, every row built again) would hold that paint back, for
    // seconds on a busy machine. Settings within one pass (a refused Run: "active", "init", "init")
    // are followed once, for where they ended. A page not on screen follows at once.
    onWorkStateChanged: {
        if (visible && Window.window && Window.window.visible)
            followPending = true
        else
            follow()
    }
    Connections {
        target: page.Window.window
        function onFrameSwapped() {
            if (!page.followPending)
                return
            page.followPending = false
            page.follow()
        }
    }
    function follow() {
        bindModels()
        tableShowsRun = active
        // The run has read the component list and ended a pass outdated by an edit before its checks
        // (WorkActive): the completion list is read as it left it.
        if (active) {
            if (complistLib)
                complistLib.select()
            showRow(workEvent.currentCompNum)
        } else {
            // The completion list first: the rows the component list makes read its marks.
            if (complistLib)
                complistLib.select()
            if (componentLib)
                componentLib.select()
            // The view picks a row of its own when its model changes: clear it once it has.
            Qt.callLater(function () { table.currentIndex = -1 })
        }
    }

    Connections {
        target: workEvent
        function onCurrentCompNumChanged() { page.showRow(workEvent.currentCompNum) }
        function onQmlMsgChanged(msg) {
            if (!msg)
                return
            if (msg.workOpt !== undefined) {
                if (!page.visible)
                    return
                if (msg.workOpt === "run") {
                    page.start(false)
                    pickFailed.close()
                } else if (msg.workOpt === "pause") {
                    page.pauseRun()
                }
            } else if (msg.dialog === "pickFailed") {
                if (msg.opt === "message") {
                    pickFailed.message = String(msg.msg)
                    pickFailed.open()
                } else if (msg.opt === "info") {
                    pickFailed.row = Number(msg.row)
                } else if (msg.opt === "close") {
                    pickFailed.close()
                }
            } else if (msg.dialog === "resume" && msg.opt === "open") {
                resume.open()
            } else if (msg.dialog === "placing" && msg.opt === "open") {
                placing.ask(String(msg.msg), true)
            }
        }
    }
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(msg) {
            if (msg && msg.dialog === "scan")
                page.scanShown = msg.opt !== "closed"
        }
    }
    Connections {
        target: specialEvent
        function onComp1OutChanged() { ccd1.show(specialEvent.comp1Out) }
        function onComp2OutChanged() { ccd2.show(specialEvent.comp2Out) }
    }

    // The component table.
    Column {
        id: tableArea
        x: 10
        y: 10
        width: 1010
        height: page.height - 20
        visible: !page.cameraFull
        Row {
            height: 40
            Repeater {
                model: page.columns
                Rectangle {
                    width: modelData.width
                    height: 40
                    color: "#dbe5f0"
                    border.color: "#9fb3c8"
                    Text {
                        anchors.centerIn: parent
                        font.pixelSize: 18
                        text: modelData.title
                    }
                    // The rows come in the job's order, ascending by the first column, and the
                    // header says so as a table with a shown sort indicator does.
                    Text {
                        objectName: "sortIndicator"
                        visible: index === 0
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 18
                        color: "#4a5a6a"
                        text: "\u25B2"
                    }
                }
            }
        }
        ListView {
            id: table
            objectName: "compTable"
            width: parent.width
            height: parent.height - 40
            clip: true
            currentIndex: -1
            highlightFollowsCurrentItem: false
            model: page.tableModel
            delegate: Rectangle {
                id: line
                width: table.width
                height: 42
                color: ListView.isCurrentItem ? "#b8d4f0" : "white"
                readonly property string roleColor: page.complistReads >= 0 ? page.rowMarks(index, model.RoleColor) : ""
                readonly property int row: index
                readonly property var rowModel: model
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.chooseRow(index)
                }
                Row {
                    Repeater {
                        model: page.columns
                        Rectangle {
                            id: cell
                            objectName: "cell_" + modelData.role
                            width: modelData.width
                            height: 42
                            color: RoleColor.cellColor(line.roleColor, modelData.role) || "transparent"
                            border.color: "#e0e6ee"
                            readonly property var value: modelData.role === "ID" ? line.row + 1
                                                       : modelData.role === "RoleColor" ? "" : line.rowModel[modelData.role]
                            Text {
                                anchors.fill: parent
                                anchors.leftMargin: 4
                                visible: ["RoleColor", "Skip", "Launch", "Materiel", "Footprint"].indexOf(modelData.role) < 0
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                font.pixelSize: 18
                                text: cell.value === undefined || cell.value === null ? "" : String(cell.value)
                            }
                            Button {
                                anchors.fill: parent
                                visible: modelData.role === "Materiel" || modelData.role === "Footprint"
                                flat: true
                                text: cell.value === undefined || cell.value === null ? "" : String(cell.value)
                                onClicked: page.chooseRow(line.row)
                            }
                            CheckBox {
                                id: skipBox
                                objectName: modelData.role === "Skip" ? "skipBox" : ""
                                anchors.centerIn: parent
                                visible: modelData.role === "Skip"
                                enabled: !page.active
                                readonly property string stored: String(cell.value)
                                checked: stored === "True"
                                onToggled: page.writeSkip(line.row, checked, skipBox)
                            }
                            Button {
                                objectName: modelData.role === "Launch" ? "launchButton" : ""
                                anchors.fill: parent
                                anchors.margins: 3
                                visible: modelData.role === "Launch"
                                enabled: !page.active
                                text: qsTr("定位")
                                onClicked: page.chooseRow(line.row)
                                onDoubleClicked: {
                                    page.chooseRow(line.row)
                                    locateQuestion.open()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The head camera, its centre cross and, in standby, the chosen component's outline.
    Rectangle {
        id: camera
        objectName: "cameraView"
        x: page.cameraFull ? 0 : 1030
        y: page.cameraFull ? 0 : 10
        width: page.cameraFull ? page.width : 620
        height: page.cameraFull ? page.height : 480
        color: "black"
        Image {
            objectName: "cameraImage"
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            cache: false
            source: page.visible ? imgEvent.filter(imgEvent.queue, "UcamPreview") : ""
        }
        Rectangle { x: parent.width / 2; width: 1; height: parent.height; color: "red" }
        Rectangle { y: parent.height / 2; height: 1; width: parent.width; color: "red" }
        Rectangle {
            id: outline
            objectName: "outline"
            readonly property int row: table.currentIndex
            readonly property real scale: page.pixelsPerMm * camera.height / 480
            visible: page.workState === "standby" && row >= 0 && page.componentLib !== null && scale > 0
            width: visible ? Number(page.componentLib.roleData(row, "Length")) * scale : 0
            height: visible ? Number(page.componentLib.roleData(row, "Width")) * scale : 0
            x: (camera.width - width) / 2
            y: (camera.height - height) / 2
            rotation: visible ? -Number(page.componentLib.roleData(row, "Rotation")) : 0
            color: "transparent"
            border.color: "lime"
            border.width: 2
        }
        Button {
            objectName: "fullScreenButton"
            anchors.right: parent.right
            anchors.top: parent.top
            text: page.cameraFull ? qsTr("还原") : qsTr("全屏")
            onClicked: page.cameraFull = !page.cameraFull
        }
    }

    // The line-sensor views, read-outs, speed and buttons.
    Column {
        x: 1030
        y: 500
        width: 620
        spacing: 8
        visible: !page.cameraFull
        Row {
            spacing: 12
            Repeater {
                model: [{ id: 1, caption: qsTr("贴头1") }, { id: 2, caption: qsTr("贴头2") }]
                Column {
                    Text { font.pixelSize: 18; text: modelData.caption }
                    CcdImage {
                        id: view
                        objectName: "ccd" + modelData.id
                        name: modelData.caption
                        Component.onCompleted: (modelData.id === 1 ? ccd1 : ccd2).view = view
                    }
                }
            }
            Column {
                spacing: 4
                Text { font.pixelSize: 18; font.bold: true; text: qsTr("气压值") }
                Text { objectName: "pressure1"; font.pixelSize: 18; text: qsTr("贴头1 : ") + securityEvent.p1 }
                Text { objectName: "pressure2"; font.pixelSize: 18; text: qsTr("贴头2 : ") + securityEvent.p2 }
                Text { objectName: "nozzle1"; font.pixelSize: 18; visible: dbEvent.head1Enable; text: qsTr("贴头1 :") + dbEvent.nozzleHead1 }
                Text { objectName: "nozzle2"; font.pixelSize: 18; visible: dbEvent.head2Enable; text: qsTr("贴头2 :") + dbEvent.nozzleHead2 }
            }
            Column {
                spacing: 4
                Text { font.pixelSize: 18; font.bold: true; text: qsTr("贴装信息") }
                // Each shows the run's state or nothing: no job, no pass under way, the job done.
                Text { objectName: "panelNum"; font.pixelSize: 18
                       text: qsTr("当前拼板号 : ") + (workEvent.currentPanelNum > 0 ? workEvent.currentPanelNum : "") }
                Text { objectName: "compNum"; font.pixelSize: 18
                       text: qsTr("当前元件号 : ") + (workEvent.currentCompNum >= 0 ? workEvent.currentCompNum + 1 : "") }
                Text { objectName: "sumNum"; font.pixelSize: 18
                       text: qsTr("元件总数 : ") + (workEvent.sumCompNum >= 0 ? workEvent.sumCompNum : "") }
            }
        }
        Row {
            spacing: 10
            height: 40
            Text { height: parent.height; verticalAlignment: Text.AlignVCenter; font.pixelSize: 18; text: qsTr("贴装速度控制") }
            ESlider {
                id: speedSlider
                objectName: "speedSlider"
                width: 360
                height: parent.height
                from: 15
                to: 120
                stepSize: 1
                value: 100
                onValueChanged: assembleEvent.globalSpeed = Math.round(value)
            }
            Text {
                objectName: "speedText"
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 18
                text: Math.round(speedSlider.value) + "%"
            }
        }
        Row {
            id: controlBar
            objectName: "controlBar"
            visible: page.workState !== "init"
            spacing: 10
            height: 60
            Button {
                objectName: "runButton"
                width: 140; height: parent.height; font.pixelSize: 22
                enabled: page.runOffered
                text: qsTr("启动")
                down: page.active && !workEvent.pause && !workEvent.stepMode
                onClicked: page.start(false)
            }
            Button {
                objectName: "pauseButton"
                width: 140; height: parent.height; font.pixelSize: 22
                text: qsTr("暂停")
                enabled: page.active
                down: page.active && workEvent.pause
                onClicked: page.pauseRun()
            }
            Button {
                objectName: "stepButton"
                width: 140; height: parent.height; font.pixelSize: 22
                enabled: page.runOffered
                text: qsTr("单步")
                down: page.active && !workEvent.pause && workEvent.stepMode
                onClicked: page.start(true)
            }
            Button {
                objectName: "abortButton"
                width: 140; height: parent.height; font.pixelSize: 22
                text: qsTr("终止")
                down: page.workState === "standby"
                onClicked: page.abortRun()
            }
        }
        Row {
            objectName: "nozzleBar"
            visible: page.workState === "standby"
            spacing: 10
            height: 50
            Button {
                objectName: "replaceNozzleButton"
                height: parent.height; font.pixelSize: 20
                text: qsTr("更换吸嘴")
                enabled: !workEvent.standbyBusy
                onClicked: page.replaceNozzle()
            }
            Button {
                objectName: "scanNozzleButton"
                height: parent.height; font.pixelSize: 20
                text: qsTr("扫描吸嘴型号")
                enabled: !workEvent.standbyBusy
                onClicked: page.scanNozzles()
            }
        }
    }

    // Feeds a line-sensor view from a measured part (sizes and offsets in hundredths of a mm).
    QtObject {
        id: ccd1
        property var view: null
        function show(out) { page.feedCcd(view, out) }
    }
    QtObject {
        id: ccd2
        property var view: null
        function show(out) { page.feedCcd(view, out) }
    }
    function feedCcd(view, out) {
        if (!view || !out)
            return
        view.state = String(out.state)
        view.compLength = Number(out.sizeH) * 100
        view.compWidth = Number(out.sizeV) * 100
        view.compX = Number(out.centerDeviationX) * 100
        view.compY = Number(out.centerDeviationY) * 100
        view.compRotation = Number(out.rotation)
    }

    PopUpSaveFile {
        id: locateQuestion
        objectName: "locateQuestion"
        message.text: qsTr("定位到当前元件?")
        message.color: "red"
        button1.text: qsTr("确定")
        button2.text: qsTr("取消")
        onClick1ed: page.locate()
    }
    ConfirmBox {
        id: nozzleConfirm
        objectName: "nozzleConfirm"
        message.text: qsTr("更换吸嘴然后点击确定")
        message.color: "red"
        button.text: qsTr("确定")
        onClicked: page.scanNozzles()
        onClosed: page.scanNozzles()
    }
    WorkPickFailed {
        id: pickFailed
        onReread: page.reread()
    }
    WorkPlacing {
        id: placing
        onReread: page.reread()
    }
    WorkResume {
        id: resume
        onReread: {
            if (page.componentLib)
                page.componentLib.select()
            page.readStatus()
        }
    }
    WorkSummary { id: summary }
}
