import QtQuick 2.4
import QtQuick.Controls 2.3
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4

// The production history of one day and one job. The selection is written to attch of "logDB" with
// bound values, where the installed query scripts read it; when that write fails no script runs, so
// the lists and totals stay empty rather than showing the previous selection's figures.
Item {
    id: page
    objectName: "pageWorkLog"

    property string day: ""
    property var jobs: []          // completion entries of the day, in write order: {time, name}
    property int jobIndex: -1
    property var jobEntries: []    // the chosen job's parsed entries
    property var entries: []       // those that match the search
    property var dayTotals: ({ "files": "", "comps": "", "dumps": "", "time": "" })
    property var jobTotals: ({ "comps": "", "dumps": "", "time": "" })
    readonly property alias search: searchField

    function count(script) {
        var rows = logDB.queryScript(script)
        return rows.length > 0 ? String(rows[0]["COUNT (*)"]) : "---"
    }
    function firstTime(script) {
        var rows = logDB.queryScript(script)
        return rows.length > 0 ? new Date(String(rows[0].Time).replace(" ", "T")) : null
    }
    function workingTime() {
        var start = firstTime("WorkFileStartTime.sql")
        var stop = firstTime("WorkFileStopTime.sql")
        if (!start || !stop || isNaN(start.getTime()) || isNaN(stop.getTime()))
            return "---"
        return Math.round((stop.getTime() - start.getTime()) / 1000) + "s"
    }
    // The day's jobs together, each from its first entry to its completion entry (as a job's own
    // working time is measured), in seconds.
    function dayTime(pattern) {
        var rows = logDB.query("SELECT IFNULL(SUM(strftime('%s', d.[Time]) - strftime('%s', (" +
                               "SELECT l.[Time] FROM [log] l WHERE l.[Name] = d.[Name] AND l.rowid > IFNULL((" +
                               "SELECT MAX(p.rowid) FROM [log] p WHERE p.[Type] = 'Abort' AND p.[Value] = 'Complete'" +
                               " AND p.[Name] = d.[Name] AND p.rowid < d.rowid), 0) ORDER BY l.rowid LIMIT 1))), 0) AS seconds" +
                               " FROM [log] d WHERE d.[Type] = 'Abort' AND d.[Value] = 'Complete' AND (d.[Time] LIKE ?);",
                               [pattern])
        return rows.length > 0 ? Math.round(Number(rows[0].seconds)) + "s" : "---"
    }
    function parseEntry(row) {
        var parts = String(row.Value).split("|")
        return { "designator": parts[0], "name": (parts[2] || "") + "(" + (parts[1] || "") + ")",
                 "result": String(row.Type), "head": String(row.Extend) }
    }

    function clearJob() {
        jobIndex = -1
        jobEntries = []
        entries = []
        jobTotals = { "comps": "", "dumps": "", "time": "" }
    }
    function loadDay() {
        clearJob()
        searchField.text = ""
        var pattern = day + "%"
        if (!logDB.execBound("UPDATE [attch] SET [Value] = ? WHERE [Name] = 'Date'", [pattern])) {
            jobs = []
            dayTotals = { "files": "", "comps": "", "dumps": "", "time": "" }
            return
        }
        var rows = logDB.query("SELECT [Time],[Name] FROM [log] WHERE [Type] = 'Abort' AND [Value] = 'Complete'" +
                               " AND ([Time] LIKE ?) ORDER BY [rowid];", [pattern])
        jobs = rows.map(function (r) { return { "time": String(r.Time), "name": String(r.Name) } })
        dayTotals = { "files": String(jobs.length), "comps": count("SumDateComp.sql"),
                      "dumps": count("SumDateJump.sql"), "time": dayTime(pattern) }
    }
    function chooseJob(index) {
        clearJob()
        var job = jobs[index]
        if (!job)
            return
        jobIndex = index
        if (!logDB.execBound("UPDATE [attch] SET [Value] = ?, [Extend] = ? WHERE [Name] = 'File';",
                             [job.name, job.time]))
            return
        jobEntries = logDB.queryScript("SelectCurrentDayWork.sql").map(parseEntry)
        applySearch()
        jobTotals = { "comps": count("SumWorkFileComp.sql"), "dumps": count("SumWorkFileJump.sql"),
                      "time": workingTime() }
    }
    function applySearch() {
        var text = searchField.text.toLowerCase()
        entries = jobEntries.filter(function (e) {
            return [e.name, e.result, e.head].some(function (t) { return t.toLowerCase().indexOf(text) >= 0 })
        })
    }

    onDayChanged: loadDay()

    // A press anywhere on the page outside the calendar closes it.
    MouseArea {
        anchors.fill: parent
        onPressed: {
            calendarPopup.close()
            mouse.accepted = false
        }
    }

    Row {
        id: dayBar
        spacing: 20
        height: 56
        Button {
            id: dateField
            objectName: "dateField"
            width: 260
            height: parent.height
            font.pixelSize: 24
            text: page.day === "" ? qsTr("选择日期") : page.day
            onClicked: calendarPopup.open()
        }
        Text {
            objectName: "dayTotals"
            visible: page.day !== ""
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 22
            text: qsTr("总计: ") + qsTr("工作时间: ") + page.dayTotals.time + "    " + qsTr("文件数: ") + page.dayTotals.files +
                  "    " + qsTr("元件数: ") + page.dayTotals.comps + "    " + qsTr("抛料数: ") + page.dayTotals.dumps
        }
    }

    Popup {
        id: calendarPopup
        objectName: "calendarPopup"
        x: dateField.x
        y: dayBar.height + 4
        padding: 4
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        C1.Calendar {
            id: calendar
            objectName: "calendar"
            width: 420
            height: 360
            minimumDate: new Date(2020, 8, 1)
            maximumDate: new Date(2200, 0, 1)
            weekNumbersVisible: false
            onClicked: {
                page.day = Qt.formatDate(date, "yyyy-MM-dd")
                calendarPopup.close()
            }
            style: CalendarStyle {
                navigationBar: Row {
                    height: 44
                    spacing: 4
                    C1.Button { text: "<<"; width: 48; height: parent.height; onClicked: calendar.showPreviousYear() }
                    C1.Button { text: "<"; width: 48; height: parent.height; onClicked: calendar.showPreviousMonth() }
                    Text {
                        objectName: "calendarTitle"
                        width: 420 - 4 * 48 - 5 * 4
                        height: parent.height
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 20
                        text: qsTr("%1年 %2月").arg(calendar.visibleYear).arg(calendar.visibleMonth + 1)
                    }
                    C1.Button { text: ">"; width: 48; height: parent.height; onClicked: calendar.showNextMonth() }
                    C1.Button { text: ">>"; width: 48; height: parent.height; onClicked: calendar.showNextYear() }
                }
            }
        }
    }

    Column {
        id: jobColumn
        objectName: "jobColumn"
        visible: page.day !== ""
        y: dayBar.height + 20
        width: 560
        spacing: 4
        LogRow { width: parent.width; heading: true; cells: [qsTr("时间"), qsTr("名称")]; widths: [260, 300] }
        ListView {
            id: jobList
            objectName: "jobList"
            width: parent.width
            height: page.height - jobColumn.y - 40
            clip: true
            model: page.jobs
            delegate: LogRow {
                width: jobList.width
                cells: [modelData.time, modelData.name]
                widths: [260, 300]
                stripe: index % 2 === 1
                chosen: page.jobIndex === index
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.chooseJob(index)
                }
            }
        }
    }

    Column {
        id: jobDetails
        objectName: "jobDetails"
        visible: page.jobIndex >= 0
        x: jobColumn.width + 30
        y: dayBar.height + 20
        width: page.width - x
        spacing: 8
        Row {
            spacing: 20
            height: 50
            Text {
                objectName: "jobTotals"
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 22
                text: qsTr("文件信息: ") + qsTr("元件数: ") + page.jobTotals.comps + "    " + qsTr("抛料数: ") +
                      page.jobTotals.dumps + "    " + qsTr("工作时间: ") + page.jobTotals.time
            }
            TextField {
                id: searchField
                objectName: "searchField"
                width: 260
                height: parent.height
                font.pixelSize: 20
                placeholderText: qsTr("搜索")
                onTextChanged: page.applySearch()
            }
            Button {
                objectName: "analyseButton"
                height: parent.height
                font.pixelSize: 22
                text: qsTr("文件分析")
                onClicked: editEvent.cppMsg = { "editOpt": "runpytest" }
            }
        }
        LogRow {
            width: parent.width
            heading: true
            cells: [qsTr("位号"), qsTr("名称"), qsTr("贴装结果"), qsTr("所用贴头")]
            widths: [160, 420, 180, 160]
        }
        ListView {
            id: entryList
            objectName: "entryList"
            width: parent.width
            height: page.height - jobDetails.y - 120
            clip: true
            model: page.entries
            delegate: LogRow {
                width: entryList.width
                cells: [modelData.designator, modelData.name, modelData.result, modelData.head]
                widths: [160, 420, 180, 160]
                stripe: index % 2 === 1
            }
        }
    }
}
