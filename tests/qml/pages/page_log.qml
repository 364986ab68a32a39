import QtQuick 2.4
import QtTest 1.2
import "qrc:/loginfo"

// The log screen on a small log of two days and two jobs (one named with an apostrophe): the tabs
// and the machine, the day and job choice with their totals, the search, a refused selection, and
// entries written by the program's own run log writer. With DAVADI_SCREENSHOTS naming a folder, the
// page with a day and a job chosen is saved there, for a look by eye.
Item {
    id: root
    width: 1920
    height: 1080

    property var machineMsgs: []
    property var editMsgs: []

    Connections {
        target: logEvent
        function onCppMsgChanged(msg) { if (msg.machine !== undefined) root.machineMsgs.push(msg.machine) }
    }
    Connections {
        target: editEvent
        function onCppMsgChanged(msg) { root.editMsgs.push(msg) }
    }

    PageLogInfoForm { id: form; visible: false }

    TestCase {
        name: "PageLog"
        when: windowShown

        // Two runs of "a.pcb" (the second with a dump and a part kept on the nozzle), "o'k.pcb", and
        // a run the next day that never completed.
        readonly property var fixture: [
            ["2026-03-01 08:00:00", "a.pcb", "Run", "Key", ""],
            ["2026-03-01 08:00:05", "a.pcb", "CompOK", "R1|0402|10k|1|0.5|0", "Head1"],
            ["2026-03-01 08:00:05", "a.pcb", "CompDone", "R1|0402|10k", ""],
            ["2026-03-01 08:00:09", "a.pcb", "Abort", "Complete", ""],
            ["2026-03-01 09:00:00", "a.pcb", "Run", "Key", ""],
            ["2026-03-01 09:00:03", "a.pcb", "CompErr", "C1|0603|1uF|1.6|0.8|0", "Head2"],
            ["2026-03-01 09:00:03", "a.pcb", "Dump", "C1|0603|1uF", "Head2"],
            ["2026-03-01 09:00:06", "a.pcb", "CompDone", "C1|0603|1uF", ""],
            ["2026-03-01 09:00:07", "a.pcb", "Retention", "C1|0603|1uF", "Head1"],
            ["2026-03-01 09:00:10", "a.pcb", "CompOK", "C1|0603|1uF|1.6|0.8|0", "Head1"],
            ["2026-03-01 09:00:10", "a.pcb", "CompDone", "C1|0603|1uF", ""],
            ["2026-03-01 09:00:30", "a.pcb", "Abort", "Complete", ""],
            ["2026-03-01 10:00:00", "o'k.pcb", "Step", "Key", ""],
            ["2026-03-01 10:00:04", "o'k.pcb", "NoComp", "U1|SOT23|LDO|0|0|0", "Head1"],
            ["2026-03-01 10:00:09", "o'k.pcb", "Abort", "Complete", ""],
            ["2026-03-02 07:00:00", "a.pcb", "Run", "Key", ""],
            ["2026-03-02 07:00:02", "a.pcb", "CompDone", "R1|0402|10k", ""]
        ]

        function workLog() { return findChild(form, "pageWorkLog") }
        function shown(name) { return findChild(form, name).visible }
        function jobTexts() { return workLog().jobs.map(function (j) { return j.time + " " + j.name }) }
        function chooseDay(day) {
            workLog().day = ""
            workLog().day = day
        }
        function entryTexts() {
            return workLog().entries.map(function (e) { return [e.designator, e.name, e.result, e.head].join(" ") })
        }

        function initTestCase() {
            verify(logDB.execBoundList(fixture.map(function (r) {
                return ["INSERT INTO log (Time, Name, Type, Value, Extend, Image) VALUES (?, ?, ?, ?, ?, '')", r]
            })))
        }
        function init() {
            root.machineMsgs = []
            root.editMsgs = []
            logEvent.currentPage = "workLog"
            form.visible = true
        }
        function cleanup() {
            logDB.execScript("DROP TRIGGER IF EXISTS refuse_selection")
            form.visible = false
            workLog().day = ""
        }

        function test_machine_and_tabs() {
            tryCompare(root, "machineMsgs", ["open"])
            verify(shown("pageWorkLog") && !shown("pageUpdateLog"))
            verify(findChild(form, "tabWorkLog").down && !findChild(form, "tabUpdateLog").down)
            mouseClick(findChild(form, "tabUpdateLog"))
            compare(logEvent.currentPage, "updateLog")
            verify(!shown("pageWorkLog") && shown("pageUpdateLog"))
            verify(findChild(form, "tabUpdateLog").down)
            form.visible = false
            compare(root.machineMsgs, ["open", "close"])
        }

        function test_hidden_before_the_delay_never_opens() {
            form.visible = false
            root.machineMsgs = []
            form.visible = true
            form.visible = false
            wait(120)
            compare(root.machineMsgs, ["close"])
        }

        function test_release_notes_newest_first() {
            var text = findChild(form, "notes").text
            var dates = text.match(/^----\d{8}$/gm).map(function (h) { return h.substring(4) })
            verify(dates.length >= 2)
            compare(dates.slice().sort().reverse(), dates)
            compare(text.indexOf("----"), 0)
        }

        function test_day_data() {
            return [
                // the working time: the day's completed jobs, each from its first entry (9 + 30 + 9 s)
                { tag: "two jobs", day: "2026-03-01",
                  jobs: ["2026-03-01 08:00:09 a.pcb", "2026-03-01 09:00:30 a.pcb", "2026-03-01 10:00:09 o'k.pcb"],
                  totals: { files: "3", comps: "2", dumps: "1", time: "48s" } },
                { tag: "none completed", day: "2026-03-02", jobs: [], totals: { files: "0", comps: "1", dumps: "0", time: "0s" } },
                { tag: "empty day", day: "2026-03-03", jobs: [], totals: { files: "0", comps: "0", dumps: "0", time: "0s" } }
            ]
        }
        function test_day(data) {
            verify(!shown("jobColumn") && !shown("dayTotals"))
            workLog().search.text = "left over"
            workLog().day = data.day
            verify(shown("jobColumn") && shown("dayTotals") && !shown("jobDetails"))
            compare(jobTexts(), data.jobs)
            compare(workLog().dayTotals, data.totals)
            compare(findChild(form, "jobList").count, data.jobs.length)
            compare(workLog().search.text, "")
            verify(findChild(form, "dayTotals").text.indexOf("工作时间: " + data.totals.time + " ") >= 0)
        }

        function test_job_data() {
            return [
                { tag: "first run", index: 0, totals: { comps: "1", dumps: "0", time: "9s" },
                  entries: ["R1 10k(0402) CompOK Head1"] },
                { tag: "second run", index: 1, totals: { comps: "1", dumps: "1", time: "30s" },
                  entries: ["C1 1uF(0603) CompErr Head2", "C1 1uF(0603) Dump Head2",
                            "C1 1uF(0603) Retention Head1", "C1 1uF(0603) CompOK Head1"] },
                { tag: "apostrophe", index: 2, totals: { comps: "0", dumps: "0", time: "9s" },
                  entries: ["U1 LDO(SOT23) NoComp Head1"] }
            ]
        }
        function test_job(data) {
            chooseDay("2026-03-01")
            var list = findChild(form, "jobList")
            waitForRendering(list)
            mouseClick(list.itemAtIndex ? list.itemAtIndex(data.index) : list.contentItem.children[data.index])
            compare(workLog().jobIndex, data.index)
            verify(shown("jobDetails") && shown("analyseButton"))
            compare(entryTexts(), data.entries)
            compare(workLog().jobTotals, data.totals)
            compare(findChild(form, "entryList").count, data.entries.length)
            mouseClick(findChild(form, "analyseButton"))
            compare(root.editMsgs, [{ "editOpt": "runpytest" }])
            var shots = String(runpy.callScript("__import__('os').environ.get('DAVADI_SCREENSHOTS', '')"))
            if (shots !== "" && data.index === 1) {
                wait(300)
                grabImage(root).save(shots + "/log-day-job.png")
            }
        }

        function test_search_data() {
            return [
                { tag: "material, any case", text: "1UF", count: 4 },
                { tag: "footprint", text: "0603", count: 4 },
                { tag: "result", text: "dump", count: 1 },
                { tag: "head", text: "head1", count: 2 },
                { tag: "designator is not searched", text: "C1", count: 0 },
                { tag: "cleared", text: "", count: 4 }
            ]
        }
        function test_search(data) {
            chooseDay("2026-03-01")
            workLog().chooseJob(1)
            workLog().search.text = data.text
            compare(workLog().entries.length, data.count)
            compare(workLog().jobEntries.length, 4)
        }

        function test_job_without_start_or_stop_shows_no_time() {
            chooseDay("2026-03-01")
            workLog().jobs = [{ "time": "2026-03-01 23:59:59", "name": "gone.pcb" }]
            workLog().chooseJob(0)
            compare(workLog().jobTotals, { comps: "0", dumps: "0", time: "---" })
            compare(workLog().entries, [])
        }

        function test_refused_selection_leaves_lists_empty() {
            chooseDay("2026-03-01")
            workLog().chooseJob(1)
            verify(logDB.execScript("CREATE TRIGGER refuse_selection BEFORE UPDATE ON attch " +
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"))
            workLog().chooseJob(0)
            compare(workLog().entries, [])
            compare(workLog().jobTotals, { comps: "", dumps: "", time: "" })
            chooseDay("2026-03-02")
            compare(workLog().jobs, [])
            compare(workLog().dayTotals, { files: "", comps: "", dumps: "", time: "" })
        }

        // The program's writer and the page agree on the columns and on what a job is.
        function test_entries_from_the_run_log_writer() {
            var job = "w'riter.pcb"
            var log = function (type, value, extend, extra) {
                compare(runpy.callFunc("database.loginput_opt", [true, job, type, value, extend, extra]), "ok")
            }
            log("Run", "Key", "", "")
            log("CompOK", "R9|0402|1k|1|0.5|0", "Head2", "Vision")
            log("CompDone", "R9|0402|1k", "", "")
            log("CompErr", "R8|0402|2k|1|0.5|0", "Head1", "Vision")
            log("Dump", "R8|0402|2k", "", "Head1")
            log("Abort", "Complete", "", "")
            compare(runpy.callFunc("database.loginput_opt", [false, job, "Dump", "R7|0402|3k", "", "Head1"]), "off")
            chooseDay(Qt.formatDate(new Date(), "yyyy-MM-dd"))
            var jobs = workLog().jobs.map(function (j) { return j.name })
            compare(jobs[jobs.length - 1], job)
            workLog().chooseJob(jobs.length - 1)
            compare(entryTexts(), ["R9 1k(0402) CompOK Head2", "R8 2k(0402) CompErr Head1", "R8 2k(0402) Dump Head1"])
            compare(workLog().jobTotals.comps, "1")
            compare(workLog().jobTotals.dumps, "1")
            verify(/^\d+s$/.test(workLog().jobTotals.time))
        }

        function test_calendar() {
            mouseClick(findChild(form, "dateField"))
            var popup = findChild(form, "calendarPopup")
            tryCompare(popup, "opened", true)
            var calendar = findChild(form, "calendar")
            compare(calendar.minimumDate.getFullYear(), 2020)
            compare(calendar.minimumDate.getMonth(), 8)
            compare(calendar.maximumDate.getFullYear(), 2200)
            verify(!calendar.weekNumbersVisible)
            calendar.clicked(new Date(2026, 2, 1))
            compare(workLog().day, "2026-03-01")
            tryCompare(popup, "visible", false)
            mouseClick(findChild(form, "dateField"))
            tryCompare(popup, "opened", true)
            mouseClick(form, 1800, 900)
            tryCompare(popup, "visible", false)
        }
    }
}
