import QtQuick 2.4
import QtTest 1.2
import "qrc:/work"
import "qrc:/dialogs"

// The work page on a small job file, with the program's Event objects and databases and its
// Python calls recorded and answered by the test (runner: recorded python). No machine is open:
// the tests play the run's states themselves.
Item {
    id: root
    width: 1920
    height: 1080

    property var workMsgs: []
    property var securityMsgs: []
    property var imgMsgs: []
    property var dialogMsgs: []

    // A message as text with its keys in order, the way it comes back through an Event object.
    function json(v) {
        if (Array.isArray(v))
            return "[" + v.map(json).join(",") + "]"
        if (v !== null && typeof v === "object")
            return "{" + Object.keys(v).sort().map(function (k) { return JSON.stringify(k) + ":" + json(v[k]) }).join(",") + "}"
        return JSON.stringify(v)
    }

    Connections {
        target: workEvent
        function onCppMsgChanged(msg) { root.workMsgs.push(root.json(msg)) }
    }
    Connections {
        target: securityEvent
        function onCppMsgChanged(msg) { root.securityMsgs.push(root.json(msg)) }
    }
    Connections {
        target: imgEvent
        function onCppMsgChanged(msg) { root.imgMsgs.push(root.json(msg)) }
    }
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(msg) { root.dialogMsgs.push(root.json(msg)) }
    }

    // The production run as it refuses a run it cannot start: at once, inside the setting of
    // "active", it logs "Abort" and ends the run.
    property bool refuseRun: false
    Connections {
        target: workEvent
        function onWorkStateChanged() {
            if (!root.refuseRun || workEvent.workState !== "active")
                return
            runpy.callFunc("database.loginput_opt", [dbEvent.logWrite, workEvent.currentFile, "Abort", "OffBoard", "", ""])
            workEvent.workState = "init"
        }
    }

    PageWorkProcess { id: page; visible: false }
    Component { id: hubMaker; Dialogs {} }

    TestCase {
        name: "PageWork"
        when: windowShown

        readonly property var states: ({
            "init": { ws: "init", pause: true, step: false },
            "standby": { ws: "standby", pause: true, step: false },
            "paused": { ws: "active", pause: true, step: false },
            "running": { ws: "active", pause: false, step: false },
            "stepping": { ws: "active", pause: false, step: true }
        })
        readonly property var buttons: ["runButton", "pauseButton", "stepButton", "abortButton"]

        function logCall(type) { return ["database.loginput_opt", dbEvent.logWrite, "page.pcb", type, "Key", "", ""] }
        function refusalCall() { return ["database.loginput_opt", dbEvent.logWrite, "page.pcb", "Abort", "OffBoard", "", ""] }
        function strategyCall(args) { return ["database.work_strategy"].concat(args) }
        function calls() {
            return runpy.calls.map(function (c) { return [c.name].concat(c.args) })
        }
        function enter(name) {
            var s = states[name]
            workEvent.workState = s.ws
            workEvent.pause = s.pause
            workEvent.stepMode = s.step
            securityEvent.lamp = "Red"
            tryCompare(page, "followPending", false)   // the table follows once the state is painted
            runpy.reset()
        }
        // The run state set as the machine sets it, the table following once it is painted.
        function setState(ws) {
            workEvent.workState = ws
            tryCompare(page, "followPending", false)
        }
        function cell(row, name) {
            page.table.positionViewAtIndex(row, 0)
            var item = page.table.itemAtIndex(row)
            verify(item !== null)
            return findChild(item, name)
        }

        function initTestCase() {
            verify(workfileDB.load("page.pcb"))
            verify(workfileDB.execBoundList([
                ["INSERT INTO Materiel (Name, Footprint, Stack) VALUES (?, ?, ?)", ["10k", "R0402", "LeftStack01"]],
                ["INSERT INTO Materiel (Name, Footprint, Stack) VALUES (?, ?, ?)", ["1uF", "R0603", "RightStack02"]],
                ["INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 ["R1", 10, 20, 90, "10k", "R0402", "False", "1"]],
                ["INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 ["C2", 30, 40, 0, "1uF", "R0603", "True", "1"]],
                ["INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 ["U3", 50, 60, 0, "none", "R0603", "False", "1"]]
            ]))
            workEvent.currentFile = "page.pcb"
            setState("standby")
            page.visible = true
            tryVerify(function () { return page.componentLib !== null && page.table.count === 3 })
            wait(200)
        }
        function init() {
            page.visible = true
            page.table.currentIndex = -1
            workEvent.standbyBusy = false
            root.workMsgs = []
            root.securityMsgs = []
            root.imgMsgs = []
            root.dialogMsgs = []
            runpy.reset()
        }
        // C2 as the job has it, after a test that spoilt its place.
        property bool spoilt: false
        function cleanup() {
            if (spoilt) {
                verify(workfileDB.execBound("UPDATE [Component] SET [X] = 30, [Y] = 40, [Designator] = 'C2' "
                                            + "WHERE rowid = (SELECT rowid FROM [Component] ORDER BY rowid LIMIT 1 OFFSET 1)"))
                page.componentLib.select()
                spoilt = false
            }
            verify(workfileDB.execScript("DROP TRIGGER IF EXISTS refuse_skip"))
            page.pickFailed.close()
            page.placing.close()
            page.resume.close()
            page.nozzleConfirm.close()
            page.locateQuestion.close()
        }

        function collect(item, name, out) {
            for (var i = 0; i < item.children.length; ++i) {
                if (item.children[i].objectName === name)
                    out.push(item.children[i])
                collect(item.children[i], name, out)
            }
            return out
        }
        function test_sort_indicator_on_the_first_column() {
            setState("standby")
            var indicators = collect(page, "sortIndicator", [])
            compare(indicators.length, page.columns.length)   // one per column header
            var shown = indicators.filter(function (t) { return t.visible })
            compare(shown.length, 1)
            compare(shown[0].text, "\u25B2")
            var left = indicators.map(function (t) { return t.parent.mapToItem(page, 0, 0).x })
            compare(shown[0].parent.mapToItem(page, 0, 0).x, Math.min.apply(null, left))
            // and the rows are in that order: the job's, ascending
            compare([0, 1, 2].map(function (r) { return cell(r, "cell_ID").value }), [1, 2, 3])
            compare([0, 1, 2].map(function (r) { return cell(r, "cell_Designator").value }), ["R1", "C2", "U3"])
        }

        function test_bar_data() {
            return [
                { tag: "standby", state: "standby", enabled: [true, false, true, true], down: [false, false, false, true] },
                { tag: "paused", state: "paused", enabled: [true, true, true, true], down: [false, true, false, false] },
                { tag: "running", state: "running", enabled: [true, true, true, true], down: [true, false, false, false] },
                { tag: "stepping", state: "stepping", enabled: [true, true, true, true], down: [false, false, true, false] }
            ]
        }
        function test_bar(data) {
            enter(data.state)
            verify(findChild(page, "controlBar").visible)
            compare(buttons.map(function (b) { return findChild(page, b).enabled }), data.enabled)
            compare(buttons.map(function (b) { return findChild(page, b).down }), data.down)
            compare(findChild(page, "nozzleBar").visible, data.state === "standby")
        }
        function test_bar_hidden_in_init() {
            enter("init")
            verify(!findChild(page, "controlBar").visible)
            verify(!findChild(page, "nozzleBar").visible)
        }

        function test_click_data() {
            return [
                { tag: "run from standby", state: "standby", button: "runButton",
                  after: { ws: "active", pause: false, step: false, lamp: "Green" },
                  calls: [logCall("Run")] },
                { tag: "run refused", state: "standby", button: "runButton", refused: true,
                  after: { ws: "init", pause: false, step: false, lamp: "Green" },
                  calls: [logCall("Run"), refusalCall()] },
                { tag: "step refused", state: "standby", button: "stepButton", refused: true,
                  after: { ws: "init", pause: false, step: true, lamp: "Yellow" },
                  calls: [logCall("Step"), refusalCall()] },
                { tag: "run while paused", state: "paused", button: "runButton",
                  after: { ws: "active", pause: false, step: false, lamp: "Green" }, calls: [logCall("Run")] },
                { tag: "run while stepping", state: "stepping", button: "runButton",
                  after: { ws: "active", pause: false, step: false, lamp: "Green" }, calls: [logCall("Run")] },
                // before standby a press starts nothing, changes nothing and says why
                { tag: "run in init", state: "init", button: "runButton",
                  after: { ws: "init", pause: true, step: false, lamp: "Red" }, calls: [], told: notInStandby },
                { tag: "step in init", state: "init", button: "stepButton",
                  after: { ws: "init", pause: true, step: false, lamp: "Red" }, calls: [], told: notInStandby },
                { tag: "start key while the run's files are written", state: "init", key: true, flushing: true,
                  after: { ws: "init", pause: true, step: false, lamp: "Red" }, calls: [], told: flushing },
                { tag: "start key in standby while files are written", state: "standby", key: true, flushing: true,
                  after: { ws: "active", pause: false, step: false, lamp: "Green" }, calls: [logCall("Run")] },
                { tag: "step from standby", state: "standby", button: "stepButton",
                  after: { ws: "active", pause: false, step: true, lamp: "Yellow" },
                  calls: [logCall("Step")] },
                { tag: "step while running", state: "running", button: "stepButton",
                  after: { ws: "active", pause: false, step: true, lamp: "Yellow" }, calls: [logCall("Step")] },
                { tag: "pause while running", state: "running", button: "pauseButton",
                  after: { ws: "active", pause: true, step: false, lamp: "Yellow" }, calls: [logCall("Pause")] },
                { tag: "pause in standby", state: "standby", button: "pauseButton",
                  after: { ws: "standby", pause: true, step: false, lamp: "Red" }, calls: [] },
                { tag: "pause in init", state: "init", button: "pauseButton",
                  after: { ws: "init", pause: true, step: false, lamp: "Red" }, calls: [] },
                { tag: "abort while stepping", state: "stepping", button: "abortButton",
                  after: { ws: "init", pause: true, step: false, lamp: "Yellow" }, calls: [logCall("Abort")] },
                { tag: "abort in standby", state: "standby", button: "abortButton",
                  after: { ws: "standby", pause: true, step: false, lamp: "Red" }, calls: [] },
                { tag: "abort in init", state: "init", button: "abortButton",
                  after: { ws: "init", pause: true, step: false, lamp: "Red" }, calls: [] }
            ]
        }
        readonly property string notInStandby: "设备尚未进入待机, 未启动: 请在待机后再按启动!"
        readonly property string flushing: "正在将文件写入磁盘, 未启动: 请在写完、进入待机后再按启动!"
        function test_click(data) {
            enter(data.state)
            root.refuseRun = data.refused === true
            workEvent.filesFlushing = data.flushing === true
            if (data.key)
                workEvent.qmlMsg = { "workOpt": "run" }
            else
                findChild(page, data.button).clicked()
            root.refuseRun = false
            workEvent.filesFlushing = false
            compare({ ws: workEvent.workState, pause: workEvent.pause, step: workEvent.stepMode, lamp: securityEvent.lamp },
                    data.after)
            compare(calls(), data.calls)
            compare(root.dialogMsgs, data.told ? [root.json({ "dialog": "tips", "content": data.told })] : [])
            tryCompare(page, "followPending", false)
            compare(page.table.model, data.after.ws === "active" ? page.complistLib : page.componentLib)
        }

        function test_pick_failed_data() {
            return [
                { tag: "skip component", button: "skipCompButton", step: false,
                  after: { ws: "active", pause: true, step: false, lamp: "Yellow" },
                  calls: [strategyCall(["skip-comp", "page.pcb", 2])] },
                { tag: "skip stack", button: "skipStackButton", step: true,
                  after: { ws: "active", pause: true, step: true, lamp: "Yellow" },
                  calls: [strategyCall(["skip-stack", "page.pcb", 2])] },
                { tag: "continue", button: "continueButton", step: false,
                  after: { ws: "active", pause: false, step: false, lamp: "Green" }, calls: [logCall("Run")] },
                { tag: "continue stepping", button: "continueButton", step: true,
                  after: { ws: "active", pause: false, step: true, lamp: "Green" }, calls: [logCall("Step")] },
                { tag: "abort", button: "abortButton", step: true,
                  after: { ws: "init", pause: true, step: false, lamp: "Yellow" }, calls: [] },
                { tag: "close mark", button: "closeMark", step: false,
                  after: { ws: "active", pause: true, step: false, lamp: "Red", beep: false }, calls: [] }
            ]
        }
        function test_pick_failed(data) {
            enter(data.step ? "stepping" : "paused")
            workEvent.pause = true
            securityEvent.beep = true
            var popup = page.pickFailed
            workEvent.qmlMsg = { "dialog": "pickFailed", "opt": "message", "msg": "吸取失败" }
            workEvent.qmlMsg = { "dialog": "pickFailed", "opt": "info", "row": 2 }
            tryCompare(popup, "opened", true)
            compare(findChild(popup.contentItem, "message").text, "吸取失败")
            compare(popup.row, 2)
            mouseClick(findChild(popup.contentItem, data.button))
            var after = { ws: workEvent.workState, pause: workEvent.pause, step: workEvent.stepMode, lamp: securityEvent.lamp }
            if (data.after.beep !== undefined)
                after.beep = securityEvent.beep
            compare(root.json(after), root.json(data.after))
            compare(calls(), data.calls)
            tryCompare(popup, "visible", false)
        }

        function test_pick_failed_closed_by_message_and_start_key() {
            enter("paused")
            workEvent.qmlMsg = { "dialog": "pickFailed", "opt": "message", "msg": "x" }
            tryCompare(page.pickFailed, "opened", true)
            workEvent.qmlMsg = { "dialog": "pickFailed", "opt": "close" }
            tryCompare(page.pickFailed, "visible", false)
            workEvent.qmlMsg = { "dialog": "pickFailed", "opt": "message", "msg": "x" }
            tryCompare(page.pickFailed, "opened", true)
            workEvent.qmlMsg = { "workOpt": "run" }
            tryCompare(page.pickFailed, "visible", false)
            compare(workEvent.pause, false)
            compare(calls(), [logCall("Run")])
        }

        function test_start_key_ignored_while_hidden() {
            enter("paused")
            page.visible = false
            workEvent.qmlMsg = { "workOpt": "run" }
            workEvent.qmlMsg = { "workOpt": "pause" }
            compare(workEvent.pause, true)
            compare(securityEvent.lamp, "Red")
            compare(calls(), [])
            page.visible = true
            wait(200)
            enter("running")
            workEvent.qmlMsg = { "workOpt": "pause" }
            compare(workEvent.pause, true)
            compare(calls(), [logCall("Pause")])
        }

        function test_resume_data() {
            return [
                { tag: "yes", button: "yesButton", calls: [], panel: 1, comp: 0 },
                { tag: "no", button: "noButton", panel: 2, comp: 1,
                  calls: [strategyCall(["set-over", "page.pcb"]), strategyCall(["work-status", "page.pcb"])] }
            ]
        }
        function test_resume(data) {
            workEvent.currentPanelNum = 1
            workEvent.currentCompNum = 0
            runpy.queue("database.work_strategy", "ok")
            runpy.queue("database.work_strategy", { "currentPanel": 2, "currentComp": "1", "compCount": 3 })
            workEvent.qmlMsg = { "dialog": "resume", "opt": "open" }
            tryCompare(page.resume, "opened", true)
            mouseClick(findChild(page.resume.contentItem, data.button))
            tryCompare(page.resume, "visible", false)
            compare(calls(), data.calls)
            compare(workEvent.currentPanelNum, data.panel)
            compare(workEvent.currentCompNum, data.comp)
            compare(root.workMsgs, [root.json({ "resume": "close" })])
        }

        function test_row_locate_data() {
            return [
                { tag: "standby", ws: "standby", busy: false, msgs: [{ "srv": "Locate", "head": "Ucam", "offset": [30, 40] }] },
                { tag: "standby busy", ws: "standby", busy: true, msgs: [] },
                { tag: "active", ws: "active", busy: false, msgs: [] },
                { tag: "init", ws: "init", busy: false, msgs: [] },
                // a row at no number: the camera is sent nowhere (not to the origin), the row is named
                { tag: "standby, X 'abc'", ws: "standby", busy: false, msgs: [], spoil: { X: "abc" },
                  told: "C2 的 X 不是有效数字, 无法移动!" },
                { tag: "standby, Y ''", ws: "standby", busy: false, msgs: [], spoil: { Y: "" },
                  told: "C2 的 Y 不是有效数字, 无法移动!" },
                { tag: "standby, X 'nan' and Y 'inf' of a row without a designator", ws: "standby", busy: false, msgs: [],
                  spoil: { X: "nan", Y: "inf", Designator: "" }, told: "第2行 的 X, Y 不是有效数字, 无法移动!" },
                { tag: "standby, X '1_0'", ws: "standby", busy: false, msgs: [], spoil: { X: "1_0" },
                  told: "C2 的 X 不是有效数字, 无法移动!" }
            ]
        }
        function test_row_locate(data) {
            spoilt = !!data.spoil
            for (var column in data.spoil)
                verify(workfileDB.execBound("UPDATE [Component] SET [" + column + "] = ? WHERE [Designator] = 'C2'",
                                            [data.spoil[column]]))
            page.componentLib.select()
            var rows = JSON.stringify(workfileDB.query("SELECT * FROM [Component] ORDER BY rowid"))
            setState(data.ws)
            workEvent.standbyBusy = data.busy
            root.securityMsgs = []
            root.dialogMsgs = []
            page.chooseRow(1)
            compare(root.securityMsgs, data.msgs.map(root.json))
            compare(findChild(page, "outline").visible, data.ws === "standby")
            compare(root.dialogMsgs, data.told ? [root.json({ "dialog": "tips", "content": data.told })] : [])
            compare(JSON.stringify(workfileDB.query("SELECT * FROM [Component] ORDER BY rowid")), rows, "nothing written")
            workEvent.standbyBusy = false
            compare(root.securityMsgs.length, data.msgs.length)   // a row chosen while busy moves nothing later
        }

        // A start chosen on the page; a row still being placed is asked about at once, in standby: the
        // answer is kept, the lamp and the pause are left as they are.
        function test_locate_question_data() {
            return [
                { tag: "nothing being placed", items: [] },
                { tag: "a row being placed", items: [{ id: 3, row: 2, designator: "U3", panel: 1, panels: 1 }] }
            ]
        }
        function test_locate_question(data) {
            setState("standby")
            workEvent.pause = true
            securityEvent.lamp = "Yellow"
            page.table.currentIndex = 1
            root.dialogMsgs = []
            runpy.setResult("database.work_strategy", data.items)
            mouseDoubleClickSequence(cell(1, "launchButton"))
            tryCompare(page.locateQuestion, "opened", true)
            mouseClick(findChild(page.locateQuestion.contentItem, "button1"))
            tryCompare(page.locateQuestion, "visible", false)
            compare(calls(), [strategyCall(["start-from-comp", "page.pcb", 1]), strategyCall(["work-status", "page.pcb"]),
                              strategyCall(["placing-rows", "page.pcb"])])
            compare(page.table.currentIndex, 1)
            compare(root.dialogMsgs, [root.json({ "dialog": "block", "opt": "open", "content": "定位中..." }),
                                      root.json({ "dialog": "block", "opt": "close" })])
            compare(page.placing.opened, data.items.length > 0)
            if (data.items.length === 0)
                return
            compare(findChild(page.placing.contentItem, "message").text, "以下元件贴装时被中断,请查看电路板上是否已贴上:\nU3")
            var rows = []
            tryVerify(function () {
                rows = collect(page.placing.contentItem, "placingRow", [])
                return rows.length === 1
            })
            runpy.reset()
            mouseClick(findChild(rows[0], "placedButton"))
            tryCompare(page.placing, "visible", false)
            compare(calls(), [strategyCall(["settle-placing", "page.pcb", { "3": "done" }])])
            compare([workEvent.pause, securityEvent.lamp], [true, "Yellow"])
        }

        // Each read-out shows the run's state or nothing (the counters as the machine sets them).
        function test_readouts_data() {
            return [
                { tag: "no job", counters: [0, -1, -1], texts: ["", "", ""] },
                { tag: "job open", counters: [0, -1, 3], texts: ["", "", "3"] },
                { tag: "running on panel 2", counters: [2, 14, 16], texts: ["2", "15", "16"] },
                { tag: "done", counters: [0, -1, 16], texts: ["", "", "16"] }
            ]
        }
        function test_readouts(data) {
            workEvent.currentPanelNum = data.counters[0]
            workEvent.currentCompNum = data.counters[1]
            workEvent.sumCompNum = data.counters[2]
            compare([findChild(page, "panelNum").text, findChild(page, "compNum").text, findChild(page, "sumNum").text],
                    ["当前拼板号 : " + data.texts[0], "当前元件号 : " + data.texts[1], "元件总数 : " + data.texts[2]])
        }

        // After the operator chose where the pass goes on, the counters are the strategy's again.
        function test_resume_and_locate_read_the_counters() {
            workEvent.currentPanelNum = 2
            workEvent.currentCompNum = 5
            runpy.setResult("database.work_strategy", { "currentPanel": 0, "currentComp": -1, "compCount": 3 })
            page.readStatus()
            compare([workEvent.currentPanelNum, workEvent.currentCompNum], [0, -1])
            runpy.setResult("database.work_strategy", "error: no job")
            workEvent.currentCompNum = 5
            page.readStatus()
            compare([workEvent.currentPanelNum, workEvent.currentCompNum], [0, -1])
        }

        function test_current_component_selected() {
            setState("active")
            workEvent.currentCompNum = 2
            compare(page.table.currentIndex, 2)
            compare(findChild(page, "compNum").text, "当前元件号 : 3")
            setState("standby")
            tryCompare(page.table, "currentIndex", -1)
        }

        // The visible texts under an item, its own included.
        function shownTexts(item) {
            var out = []
            if (!item || !item.visible)
                return out
            if (item.text !== undefined && typeof item.text === "string" && item.hasOwnProperty("font"))
                out.push(item.text)
            for (var i = 0; i < item.children.length; ++i)
                out = out.concat(shownTexts(item.children[i]))
            return out
        }
        // The table's titles are the operator's words; the colour marks need no column of their own.
        function test_headers_show_no_internal_names() {
            setState("standby")
            var texts = shownTexts(page)
            verify(texts.indexOf("位号") >= 0, texts)
            compare(texts.filter(function (t) { return t.indexOf("RoleColor") >= 0 }), [])
        }

        function test_cells() {
            setState("standby")
            compare(cell(0, "cell_ID").value, 1)
            compare(cell(2, "cell_ID").value, 3)
            compare(cell(0, "cell_Designator").value, "R1")
            compare(String(cell(1, "cell_Skip").value), "True")
            verify(cell(1, "skipBox").checked && !cell(0, "skipBox").checked)
            verify(Qt.colorEqual(cell(1, "cell_Designator").color, "gray"))   // a skipped row
            verify(Qt.colorEqual(cell(2, "cell_Materiel").color, "red"))      // no such material
            verify(Qt.colorEqual(cell(2, "cell_Designator").color, "transparent"))
            setState("active")
            verify(!cell(0, "skipBox").enabled && !cell(0, "launchButton").enabled)
        }

        // Back in standby the rows the run placed show placed (and those it left out, left out),
        // whatever ended the run; the other rows keep the component list's marks.
        function test_rows_placed_stay_marked_in_standby_data() {
            return [{ tag: "aborted", end: function () { mouseClick(findChild(page, "abortButton")) } },
                    { tag: "stopped by the machine", end: function () { setState("init") } }]
        }
        function test_rows_placed_stay_marked_in_standby(data) {
            verify(workfileDB.execBound("INSERT INTO RunComp (CompRowid, Designator, State) "
                                        + "SELECT rowid, Designator, 'Done' FROM Component WHERE Designator = 'R1'"))
            try {
                enter("running")
                verify(Qt.colorEqual(cell(0, "cell_Designator").color, "green"))
                data.end()
                compare(workEvent.workState, "init")
                setState("Standby")
                setState("standby")
                compare(page.tableModel, page.componentLib)
                verify(Qt.colorEqual(cell(0, "cell_Designator").color, "green"), "placed")
                verify(Qt.colorEqual(cell(0, "cell_Skip").color, "green"))
                verify(Qt.colorEqual(cell(1, "cell_Designator").color, "gray"), "skipped")
                verify(Qt.colorEqual(cell(2, "cell_Materiel").color, "red"), "no such material")
                verify(Qt.colorEqual(cell(2, "cell_Designator").color, "transparent"))
            } finally {
                verify(workfileDB.execBound("DELETE FROM RunComp"))
                setState("standby")
                page.reread()
            }
        }

        function test_skip_write() {
            setState("standby")
            var box = cell(0, "skipBox")
            verify(box.visible && box.enabled && !box.checked)
            mouseClick(box)
            verify(box.checked)
            compare(page.componentLib.roleData(0, "Skip"), "True")
            verify(cell(0, "skipBox").checked)
            mouseClick(cell(0, "skipBox"))
            compare(page.componentLib.roleData(0, "Skip"), "False")
            compare(root.dialogMsgs, [])
        }

        function test_refused_skip_write_shows_the_stored_value() {
            setState("standby")
            verify(workfileDB.execScript("CREATE TEMP TRIGGER refuse_skip BEFORE UPDATE OF Skip ON main.Component " +
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"))
            mouseClick(cell(0, "skipBox"))
            compare(page.componentLib.roleData(0, "Skip"), "False")
            verify(!cell(0, "skipBox").checked)
            compare(root.dialogMsgs, [root.json({ "dialog": "tips", "content": "修改失败!" })])
        }

        function test_nozzle_change_scans_twice() {
            setState("standby")
            mouseClick(findChild(page, "replaceNozzleButton"))
            tryCompare(page.nozzleConfirm, "opened", true)
            mouseClick(findChild(page.nozzleConfirm.contentItem, "button"))
            tryCompare(page.nozzleConfirm, "visible", false)
            compare(root.workMsgs, ['{"nozzle":"replace"}', '{"nozzle":"scan"}', '{"nozzle":"scan"}'])
            root.workMsgs = []
            mouseClick(findChild(page, "scanNozzleButton"))
            compare(root.workMsgs, ['{"nozzle":"scan"}'])
        }

        // While standby's preparation or a nozzle change moves, neither nozzle button acts.
        function test_nozzle_buttons_wait_for_standby() {
            setState("standby")
            workEvent.standbyBusy = true
            var buttons = ["replaceNozzleButton", "scanNozzleButton"].map(function (b) { return findChild(page, b) })
            compare(buttons.map(function (b) { return b.enabled }), [false, false])
            buttons.forEach(function (b) { mouseClick(b) })
            wait(100)
            verify(!page.nozzleConfirm.opened)
            compare(root.workMsgs, [])
            workEvent.standbyBusy = false
            compare(buttons.map(function (b) { return b.enabled }), [true, true])
        }

        // Standby's nozzle scan ends with a modal popup: a run button pressed under it would only
        // close it, and one pressed as it opens would start nothing and log nothing. So both run
        // buttons are not offered while a scan that ends in the popup runs (the preparation after
        // entering production, a scan asked for: standby is busy) nor while the popup shows, until it
        // has gone (by a press or by itself); a press meanwhile does nothing.
        function test_run_buttons_wait_for_the_nozzle_scan_popup_data() {
            return [{ tag: "closed by a press", busy: false, press: true },
                    { tag: "closed by itself", busy: false, press: false },
                    { tag: "pressed during the scan", busy: true, press: false }]
        }
        function test_run_buttons_wait_for_the_nozzle_scan_popup(data) {
            var hub = hubMaker.createObject(root)
            page.visible = true
            enter("standby")
            var run = findChild(page, "runButton"), step = findChild(page, "stepButton")
            if (data.busy) {
                workEvent.standbyBusy = true
                compare([run.enabled, step.enabled], [false, false])
                // Pressed as the popup opens, let go under it.
                mousePress(run)
                dialogEvent.qmlMsg = { "dialog": "scan" }
                workEvent.standbyBusy = false
                mouseRelease(run)
                compare(workEvent.workState, "standby")
                compare(calls(), [])
            } else {
                dialogEvent.qmlMsg = { "dialog": "scan" }
            }
            tryCompare(hub.scanNozzleInfo, "opened", true, 2000)
            compare([run.enabled, step.enabled], [false, false])
            if (data.press)
                mouseClick(run)
            tryCompare(hub.scanNozzleInfo, "visible", false, 5000)
            compare(workEvent.workState, "standby")
            compare([run.enabled, step.enabled], [true, true])
            mouseClick(run)
            compare(workEvent.workState, "active")
            page.visible = false
            hub.destroy()
            wait(0)
        }

        // Placements a crash or an abort interrupted: the operator says what the board shows for each
        // row on its own, named with its panel where the job has several; the run goes on once every
        // row is answered.
        function test_placing_question_data() {
            return [
                { tag: "one panel, placed", items: [{ id: 4, row: 0, designator: "R1", panel: 1, panels: 1 }],
                  names: ["R1"], clicks: [["placedButton"]], settled: [{ "4": "done" }] },
                { tag: "one panel, place again", items: [{ id: 4, row: 0, designator: "R1", panel: 1, panels: 1 }],
                  names: ["R1"], clicks: [["placeAgainButton"]], settled: [{ "4": "again" }] },
                { tag: "two panels, one answer each",
                  items: [{ id: 5, row: 4, designator: "R5", panel: 1, panels: 2 }, { id: 11, row: 10, designator: "R5", panel: 2, panels: 2 }],
                  names: ["R5 (拼板 1)", "R5 (拼板 2)"], clicks: [["placeAgainButton"], ["placedButton"]],
                  settled: [{ "5": "again" }, { "11": "done" }] }
            ]
        }
        function test_placing_question(data) {
            enter("paused")
            runpy.setResult("database.work_strategy", data.items)
            workEvent.qmlMsg = { "dialog": "placing", "opt": "open", "msg": "以下元件贴装时被中断,请查看电路板上是否已贴上:\nR1" }
            tryCompare(page.placing, "opened", true)
            compare(findChild(page.placing.contentItem, "message").text, "以下元件贴装时被中断,请查看电路板上是否已贴上:\nR1")
            compare(calls(), [strategyCall(["placing-rows", "page.pcb"])])
            var rows = []
            tryVerify(function () {
                rows = []
                collect(page.placing.contentItem, "placingRow", rows)
                return rows.length === data.items.length
            })
            rows.sort(function (a, b) { return a.y - b.y })
            compare(rows.map(function (r) { return findChild(r, "name").text }), data.names)
            compare(findChild(rows[0], "placedButton").text, "已贴装")
            compare(findChild(rows[0], "placeAgainButton").text, "重新贴装")
            runpy.reset()
            for (var i = 0; i < rows.length; ++i) {
                verify(page.placing.opened)
                compare(workEvent.pause, true)
                mouseClick(findChild(rows[i], data.clicks[i][0]))
                // an answered row takes no second answer
                verify(!findChild(rows[i], "placedButton").enabled && !findChild(rows[i], "placeAgainButton").enabled)
            }
            tryCompare(page.placing, "visible", false)
            compare(calls(), data.settled.map(function (a) { return strategyCall(["settle-placing", "page.pcb", a]) }))
            compare(workEvent.pause, false)
            compare(securityEvent.lamp, "Green")
        }

        function test_show_and_hide() {
            securityEvent.refresh = 1000
            workEvent.pause = false
            page.cameraFull = true
            page.visible = false
            compare(securityEvent.refresh, 0)
            compare(root.imgMsgs, [root.json({ "srv": "CloseVideo", "cam": "Ucam" })])
            page.visible = true
            tryCompare(securityEvent, "refresh", 5000)
            compare(workEvent.pause, true)
            compare(page.cameraFull, false)
        }

        function test_speed_and_readouts() {
            compare(page.speed.from, 15)
            compare(page.speed.to, 120)
            compare(page.speed.value, 100)
            page.speed.value = 42
            compare(assembleEvent.globalSpeed, 42)
            compare(findChild(page, "speedText").text, "42%")
            page.speed.value = 100
            securityEvent.p1 = -61
            compare(findChild(page, "pressure1").text, "贴头1 : -61")
            specialEvent.comp2Out = { "state": "CompOK", "sizeH": 1.02, "sizeV": 0.5, "centerDeviationX": 0.03,
                                      "centerDeviationY": -0.02, "rotation": 2 }
            var ccd = findChild(page, "ccd2")
            compare([ccd.state, ccd.compLength, ccd.compWidth, ccd.compX, ccd.compY, ccd.compRotation],
                    ["CompOK", 102, 50, 3, -2, 2])
        }

        function test_summary_change_reinitialises_heads() {
            page.summary.open()
            tryCompare(page.summary, "opened", true)
            mouseClick(findChild(page.summary.contentItem, "replaceButton"))
            var confirm = findChild(page.summary.contentItem, "summaryConfirm")
            tryCompare(confirm, "opened", true)
            mouseClick(findChild(confirm.contentItem, "button"))
            tryCompare(confirm, "visible", false)
            compare(root.workMsgs, ['{"nozzle":"replace"}'])
            compare(root.securityMsgs, ['{"srv":"InitHead"}', '{"srv":"InitHead"}'])
            page.summary.close()
        }
    }
}
