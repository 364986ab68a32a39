import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "../base/teach.js" as Teach
import "stackteach.js" as Stacks

// "料栈设置": teaches the positions of the current material's stack with the top camera and writes
// them straight into the stack's settings row, so every job on that stack sees them. Every change
// of the position being taught brings the camera there; a re-read takes the row's values as a
// change too, which writes them back and moves the camera. Without a stack (a material of a new job
// before its stack is chosen, or a name that is none of the machine's stacks) there is nothing to
// teach: the panel shows 0 and says so, and nothing moves or is written.
Rectangle {
    id: panel
    objectName: "stackTeach"
    implicitWidth: 1000
    implicitHeight: 640
    // What the panel's controls need, whatever height its place gives it: a tray's corners run longer and wider.
    readonly property real neededWidth: content.implicitWidth + 2 * content.anchors.margins
    readonly property real neededHeight: content.implicitHeight + 2 * content.anchors.margins
    color: "#eef3f8"
    border.color: "#9fb3c8"

    // The page's material list and current row.
    property var model: null
    property int row: -1
    property string stack: ""

    property string kind: ""
    property var bank: ({})
    property string taught: "stack"
    property real stackX: 0
    property real stackY: 0
    property real needleX: 0
    property real needleY: 0
    property string trayPoint: "LeftTop1"
    property bool locked: true
    property string moveMode: "partial"
    property bool enlarged: false
    property string templateImage: ""

    function materialValid() { return model !== null && model !== undefined && row >= 0 && row < model.rowCount() }
    readonly property real shownX: taught === "needle" ? needleX : stackX
    readonly property real shownY: taught === "needle" ? needleY : stackY
    readonly property bool tape: kind === "LeftStack" || kind === "RightStack"
    readonly property alias bulkChooser: bulkChooser

    function material(column) { return materialValid() ? model.roleData(row, column) : undefined }
    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function locate(x, y) {
        if (kind === "")
            return
        securityEvent.cppMsg = Teach.request("head", "", "", "X", "Y", Qt.point(x, y), 100)
    }
    // Writes column -> value into the stack's row; nothing for no stack or a foreign column.
    function write(values) {
        var st = Stacks.update(stack, values)
        if (st && !settingDB.execBound(st.sql, st.values))
            console.warn("stack row of", stack, "not written:", settingDB.lastError())
    }
    function bankValue(column) { return bank[column] === undefined || bank[column] === null ? "" : String(bank[column]) }

    function lock() { locked = true }

    // Reads the current stack's row and takes its positions, as a change.
    function read() {
        kind = Stacks.kindOf(stack)
        if (kind === "") {
            taught = "stack"
            bank = {}
            stackX = 0
            stackY = 0
            needleX = 0
            needleY = 0
            return
        }
        if (!tape)
            taught = "stack"
        var rows = settingDB.query("SELECT * FROM [" + Stacks.kinds[kind].table + "] WHERE [Name] = ?;", [stack])
        bank = rows.length > 0 ? rows[0] : {}
        if (rows.length === 0)
            return
        if (tape) {
            stackX = Number(bank.X)
            stackY = Number(bank.Y)
            needleX = Number(bank.NeedleX)
            needleY = Number(bank.NeedleY)
            if (taught === "needle")
                setNeedle(needleX, needleY, true)
            else
                setStack(stackX, stackY)
        } else if (kind === "Tray") {
            takeTrayPoint()
        } else {
            setStack(Number(bank.X), Number(bank.Y))
            if (kind === "Bulk") {
                templateImage = "file://" + appDir + "temp/" + bankValue("Bulk") + ".bulk"
                specialEvent.bulkClear = stack
                specialEvent.bulkName = stack
            }
        }
    }
    function takeTrayPoint() {
        var columns = Stacks.positionColumns("Tray", trayPoint)
        if (columns) {
            setStack(Number(bank[columns[0]]), Number(bank[columns[1]]))
            return
        }
        var answer = runpy.callFunc("database.tray_chip", [stack, "Current", 1])
        var p = Stacks.trayAnswer(answer)
        if (!p) {
            console.warn("tray cell of", stack, "not known:", JSON.stringify(answer))
            return
        }
        setStack(p[0], p[1])
    }
    // A changed stack position: the camera goes there while it is taught; the row takes it.
    function setStack(x, y) {
        stackX = Number(Teach.fixed2(x))
        stackY = Number(Teach.fixed2(y))
        if (taught === "stack")
            locate(stackX, stackY)
        var columns = Stacks.positionColumns(kind, trayPoint)
        if (columns) {
            var v = {}
            v[columns[0]] = Teach.fixed2(stackX)
            v[columns[1]] = Teach.fixed2(stackY)
            write(v)
        }
    }
    // A changed needle position; an X outside the bank's band warns, and is written all the same.
    function setNeedle(x, y, xChanged) {
        needleX = Number(Teach.fixed2(x))
        needleY = Number(Teach.fixed2(y))
        if (taught === "needle") {
            if (xChanged && tape) {
                var mark = settingDB.query("SELECT [X] FROM [" + Stacks.kinds[kind].table + "] WHERE [Name] = 'Mark1';")
                if (mark.length > 0 && Stacks.needleAtRisk(kind, needleX, Number(mark[0].X)))
                    tips(qsTr("拉针有撞机风险!"))
            }
            locate(needleX, needleY)
        }
        if (tape)
            write({ "NeedleX": Teach.fixed2(needleX), "NeedleY": Teach.fixed2(needleY) })
    }
    function moveTaught(x, y) {
        if (kind === "")
            return
        if (taught === "needle")
            setNeedle(x, y, Number(Teach.fixed2(x)) !== needleX)
        else
            setStack(x, y)
    }
    function teach(which) {
        taught = which
        if (which === "needle")
            setNeedle(needleX, needleY, true)
        else
            setStack(stackX, stackY)
    }
    function afterCameraMove() {
        read()
        if (kind === "Bulk")
            specialEvent.bulkClear = stack
    }
    // A place set by a click, an arrow or the map replaces what the fields hold: leaving a field
    // afterwards must not write its older text back.
    signal placed()
    function click(mx, my, width, height) {
        if (locked || !materialValid() || enlarged)
            return
        var f = Teach.pixelMm(dbEvent.ucamScale)
        var p = Teach.clicked(shownX, shownY, Teach.clickOffset(mx, my, width, height, f, f), false)
        moveTaught(Number(p[0]), Number(p[1]))
        afterCameraMove()
        placed()
    }
    function arrow(direction) {
        if (locked || !materialValid())
            return
        var p = Teach.stepped(shownX, shownY, direction, 0.025, false)
        moveTaught(Number(p[0]), Number(p[1]))
        afterCameraMove()
        placed()
    }
    // The machine map takes clicks whatever the lock.
    function mapClick(mx, my) {
        if (!materialValid())
            return
        var p = Teach.mapPoint(mx, my)
        moveTaught(Number(p[0]), Number(p[1]))
        placed()
    }
    function typed(axis, text) {
        if (locked || !materialValid() || stack === "" || !Teach.acceptable(text))
            return
        var v = Number(Number(text).toFixed(2))
        if (axis === "x")
            moveTaught(v, shownY)
        else
            moveTaught(shownX, v)
    }
    // A further field of the row, written when changed.
    function field(column, text, reread) {
        if (stack === "" || text === bankValue(column))
            return
        var v = {}
        v[column] = text
        write(v)
        if (kind === "Bulk")
            specialEvent.bulkClear = stack
        if (reread) {
            read()
        } else {
            var b = bank
            b[column] = text
            bank = b
        }
    }
    function cornerTyped(column, text) {
        if (locked || !Teach.acceptable(text) || text === bankValue(column))
            return
        field(column, text, false)
        var columns = Stacks.positionColumns("Tray", trayPoint)
        if (columns && columns.indexOf(column) >= 0)
            setStack(column === columns[0] ? Number(text) : stackX, column === columns[1] ? Number(text) : stackY)
    }
    function lockCorner(point) {
        trayPoint = point
        takeTrayPoint()
    }
    function fixStack() {
        if (!materialValid() || stack === "")
            return
        editEvent.fixList = [stack]
        editEvent.cppMsg = { "fixstack": "start" }
    }
    function feed() {
        if (!materialValid() || stack === "")
            return
        editEvent.cppMsg = { "feed": "start", "offset": Qt.point(needleX, needleY), "stack": stack,
                             "pitch": material("Pitch"), "footprint": material("Footprint"), "name": material("Name") }
    }
    function chooseTemplate(name) {
        if (name === bankValue("Bulk"))
            return
        if (!settingDB.execBound("UPDATE [BulkBank] SET [Bulk] = ? WHERE [Name] = ?;", [name, stack]))
            console.warn("bulk template of", stack, "not written:", settingDB.lastError())
        specialEvent.bulkClear = stack
        read()
    }

    onStackChanged: read()

    Connections {
        target: editEvent
        function onQmlMsgChanged(m) {
            if (m.fixstack === "over")
                panel.read()
        }
    }

    ChooseBulkModel {
        id: bulkChooser
        holder: null
        onChosen: panel.chooseTemplate(name)
    }
    TrayInfo { id: trayInfo }

    // Two columns that fit beside the material list and its parameters at full size: the camera
    // view with what steers it, then the arrows, the stack kind's own settings and their buttons,
    // each label over its fields where a line would not fit.
    Row {
        id: content
        anchors.fill: parent
        anchors.margins: 8
        spacing: 10

        Column {
            spacing: 8
            Row {
                spacing: 10
                Text { text: qsTr("料栈设置"); font.pixelSize: 22 }
                Text { objectName: "stackName"; text: panel.stack; font.pixelSize: 22 }
            }
            Text {
                objectName: "noStack"
                visible: panel.kind === ""
                width: preview.width
                wrapMode: Text.Wrap
                color: "firebrick"
                font.pixelSize: 20
                text: panel.stack === "" ? qsTr("未选择料栈, 请在物料的菜单中选择\"修改料栈\"")
                                         : qsTr("%1 不是本机的料栈, 请在物料的菜单中选择\"修改料栈\"").arg(panel.stack)
            }
            Row {
                spacing: 10
                Button {
                    objectName: "lockButton"
                    enabled: panel.stack !== ""
                    text: panel.locked ? qsTr("已锁定") : qsTr("未锁定")
                    onClicked: panel.locked = !panel.locked
                }
                Button {
                    objectName: "moveMode"
                    text: panel.moveMode === "partial" ? qsTr("局部") : qsTr("全局")
                    onClicked: panel.moveMode = panel.moveMode === "partial" ? "global" : "partial"
                }
            }
            Row {
                objectName: "lockBox"
                visible: panel.tape
                spacing: 10
                Text { text: qsTr("锁定位置"); font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
                RadioButton { objectName: "teachStack"; text: qsTr("料位"); checked: panel.taught === "stack"; onClicked: panel.teach("stack") }
                RadioButton { objectName: "teachNeedle"; text: qsTr("针位"); checked: panel.taught === "needle"; onClicked: panel.teach("needle") }
            }
            Row {
                spacing: 8
                Repeater {
                    model: ["x", "y"]
                    Row {
                        spacing: 4
                        Text { text: modelData.toUpperCase() + " : "; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                        TeachField {
                            id: field
                            objectName: "field" + modelData.toUpperCase()
                            width: 130
                            readOnly: panel.locked
                            shown: Teach.fixed2(modelData === "x" ? panel.shownX : panel.shownY)
                            onTyped: panel.typed(modelData, text)
                            Connections {
                                target: panel
                                function onPlaced() { field.place() }
                            }
                        }
                    }
                }
            }
            Item {
                id: preview
                objectName: "preview"
                visible: panel.moveMode === "partial"
                width: panel.enlarged ? 960 : 480
                height: width * 3 / 4
                Rectangle { anchors.fill: parent; color: "#2b3440" }
                // The square picture keeps its shape, its middle shown: one factor on both axes.
                Image {
                    objectName: "live"
                    anchors.fill: parent
                    cache: false
                    fillMode: Image.PreserveAspectCrop
                    clip: true
                    source: preview.visible ? imgEvent.filter(imgEvent.queue, "UcamPreview") : ""
                }
                readonly property color crossColor: ({ "white": "white", "black": "black", "red": "red",
                                                       "blue": "blue" })[editEvent.cameraCross] || "lime"
                Rectangle { objectName: "crossV"; width: 1; height: parent.height; x: parent.width / 2; color: preview.crossColor }
                Rectangle { width: parent.width; height: 1; y: parent.height / 2; color: preview.crossColor }
                MouseArea {
                    objectName: "clickArea"
                    anchors.fill: parent
                    onClicked: panel.click(mouse.x, mouse.y, width, height)
                }
                Button {
                    objectName: "fullScreen"
                    anchors.right: parent.right
                    text: panel.enlarged ? "−" : "+"
                    onClicked: panel.enlarged = !panel.enlarged
                }
            }
            Rectangle {
                id: map
                objectName: "machineMap"
                visible: panel.moveMode === "global"
                width: 480
                height: 480
                color: "#e8eef4"
                border.color: "#9fb3c8"
                readonly property var marker: Teach.mapMarker(panel.shownX, panel.shownY, width, height)
                Rectangle { width: 12; height: 12; radius: 6; color: "red"; x: map.marker.left - 6; y: map.marker.top - 6 }
                MouseArea { anchors.fill: parent; onClicked: panel.mapClick(mouse.x, mouse.y) }
            }
            Row {
                visible: panel.moveMode === "partial"
                spacing: 6
                Text { text: qsTr("选择十字光标颜色"); font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
                ComboBox {
                    objectName: "crossColor"
                    width: 140
                    readonly property var values: ["original", "white", "black", "red", "blue"]
                    model: [qsTr("默认"), qsTr("白色"), qsTr("黑色"), qsTr("红色"), qsTr("蓝色")]
                    currentIndex: Math.max(0, values.indexOf(editEvent.cameraCross))
                    onActivated: editEvent.cameraCross = values[index]
                }
            }
        }

        Column {
            spacing: 8
            Grid {
                columns: 3
                spacing: 6
                Repeater {
                    model: ["", "up", "", "left", "", "right", "", "down", ""]
                    Item {
                        width: 56
                        height: 44
                        Button {
                            objectName: "arrow_" + modelData
                            visible: modelData !== ""
                            anchors.fill: parent
                            text: ({ up: "▲", down: "▼", left: "◀", right: "▶" })[modelData] || ""
                            onClicked: panel.arrow(modelData)
                        }
                    }
                }
            }
            Row {
                visible: panel.tape
                spacing: 8
                Button { objectName: "autoFix"; text: qsTr("自动校正"); onClicked: panel.fixStack() }
                Button { objectName: "feedButton"; visible: panel.taught === "needle"; text: qsTr("进料"); onClicked: panel.feed() }
            }

            Column {
                objectName: "feederBox"
                visible: panel.kind === "VibrationFeeder"
                spacing: 6
                Text { text: qsTr("震动飞达"); font.pixelSize: 20 }
                StackField { owner: panel; label: qsTr("取料延时"); column: "PickDelay"; low: 0; high: 3 }
            }

            Column {
                objectName: "trayBox"
                visible: panel.kind === "Tray"
                spacing: 6
                Row {
                    spacing: 8
                    Text { text: qsTr("托盘料栈"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
                    Button { text: "?"; width: 36; onClicked: trayInfo.open() }
                }
                StackField { owner: panel; label: qsTr("行"); column: "Row"; reread: true; low: 1; high: 1000; whole: true }
                StackField { owner: panel; label: qsTr("列"); column: "Column"; reread: true; low: 1; high: 1000; whole: true }
                Repeater {
                    model: [{ label: qsTr("左上角第一个点"), point: "LeftTop1" }, { label: qsTr("左上角第二个点"), point: "LeftTop2" },
                            { label: qsTr("右下角第一个点"), point: "RightBottom1" }, { label: qsTr("右下角第二个点"), point: "RightBottom2" }]
                    Column {
                        id: corner
                        spacing: 2
                        readonly property var columns: Stacks.trayPoints[modelData.point]
                        Text { text: modelData.label; font.pixelSize: 18 }
                        Row {
                            spacing: 4
                            Repeater {
                                model: corner.columns
                                TeachField {
                                    id: cornerField
                                    objectName: "corner_" + modelData
                                    width: 90
                                    readOnly: panel.locked
                                    shown: panel.bankValue(modelData)
                                    onTyped: panel.cornerTyped(modelData, text)
                                    Connections {
                                        target: panel
                                        function onPlaced() { cornerField.place() }
                                    }
                                }
                            }
                            Button {
                                objectName: "lock_" + modelData.point
                                text: qsTr("锁定")
                                highlighted: panel.trayPoint === modelData.point
                                onClicked: panel.lockCorner(modelData.point)
                            }
                        }
                    }
                }
                StackField { owner: panel; id: currentNum; label: qsTr("当前芯片号"); column: "CurrentNum"; reread: true; low: 1; high: 100000; whole: true
                             hidden: !editEvent.dbSync }
                Button {
                    objectName: "lock_CurrentNum"
                    text: qsTr("锁定")
                    highlighted: panel.trayPoint === "CurrentNum"
                    onClicked: { currentNum.apply(); panel.lockCorner("CurrentNum") }
                }
            }

            Column {
                objectName: "bulkBox"
                visible: panel.kind === "Bulk"
                spacing: 6
                Text { text: qsTr("散料托盘"); font.pixelSize: 20 }
                StackField { owner: panel; label: qsTr("最大值: "); column: "Max"; low: 1; high: 10; whole: true }
                StackField { owner: panel; label: qsTr("RoiX: "); column: "RoiX"; low: 100; high: 1400; whole: true }
                StackField { owner: panel; label: qsTr("RoiY: "); column: "RoiY"; low: 100; high: 1400; whole: true }
                StackField { owner: panel; label: qsTr("V1: "); column: "V1"; low: 0.1; high: 0.99 }
                StackField { owner: panel; label: qsTr("V2: "); column: "V2"; low: 0; high: 1e9 }
                StackField { owner: panel; label: qsTr("V3: "); column: "V3"; low: 0; high: 1e9 }
                Row {
                    spacing: 8
                    Text { text: qsTr("模板: "); font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
                    Button {
                        objectName: "templateButton"
                        text: panel.bankValue("Bulk")
                        onClicked: if (panel.materialValid()) bulkChooser.open()
                    }
                    Image { objectName: "templateImage"; width: 64; height: 48; fillMode: Image.PreserveAspectFit; source: panel.templateImage }
                }
                Row {
                    spacing: 8
                    Button {
                        objectName: "bulkClear"
                        text: qsTr("数据清除")
                        onClicked: if (panel.kind === "Bulk") specialEvent.bulkClear = panel.stack
                    }
                    Text {
                        objectName: "bulkCount"
                        text: qsTr("识别个数: ") + (editEvent.dbSync ? specialEvent.bulkList.length : 0)
                        font.pixelSize: 18
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
