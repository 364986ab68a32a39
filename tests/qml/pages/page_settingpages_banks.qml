import QtQuick 2.12
import QtTest 1.2
import "qrc:/setting"

// The stack bank pages and the bank sets with the real "database" module on a private copy of the
// seeded databases (two sets, "LeftBank" and "RightBank", each current on its side); the left
// bank's marks are moved to the top of its table, so the page finds them by name.
Item {
    id: root
    width: 1800
    height: 1000

    property var requests: []
    property var settingMsgs: []
    property var tips: []

    PageLeftStackBank { id: left; anchors.fill: parent; visible: false }
    PageRightStackBank { id: right; anchors.fill: parent; visible: false }

    Connections {
        target: securityEvent
        function onCppMsgChanged(m) { root.requests.push(m) }
    }
    Connections {
        target: settingEvent
        function onCppMsgChanged(m) { root.settingMsgs.push(m) }
    }
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(m) { if (m.dialog === "tips") root.tips.push(m.content) }
    }

    TestCase {
        name: "StackBankPages"
        when: windowShown

        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function initTestCase() {
            verify(settingDB.execBound("UPDATE [LeftStackBank] SET rowid = -rowid WHERE [Name] IN ('Mark1', 'Mark2')"))
            settingDB.model("LeftStackBank").select()
            compare(String(left.model.roleData(0, "Name")), "Mark2")
        }
        function rowOf(page, name) {
            for (var i = 0; i < page.model.rowCount(); ++i)
                if (String(page.model.roleData(i, "Name")) === name)
                    return i
            return -1
        }
        function select(page, name) {
            var r = rowOf(page, name)
            page.bankTable.list.positionViewAtIndex(r, ListView.Center)
            wait(0)
            mouseClick(findChild(page.bankTable, "row_" + r))
        }
        function last() { return root.requests[root.requests.length - 1] }
        function button(page, name) { return findChild(page, name) }
        // Clicks a button where the page lays it out: a row places a button that just appeared at its
        // next polish, and till then the button stands where it stood last, over another one.
        function press(page, name) {
            var pressed = button(page, name)
            for (var item = pressed.parent; item; item = item.parent)
                verify(waitForItemPolished(item, 20000), "the page laid out")
            mouseClick(pressed)
        }
        function sets() { return libraryDB.query("SELECT DISTINCT [Name] FROM [FeederBankLib];").map(function (r) { return r.Name }) }
        function tableRows(table) { return JSON.stringify(settingDB.query("SELECT * FROM [" + table + "] ORDER BY rowid")) }

        function init() {
            left.visible = true
            right.visible = false
            left.mode = "料栈"
            root.requests = []
            root.settingMsgs = []
            root.tips = []
        }

        function test_mode_and_mark_rows() {
            select(left, "LeftStack03")
            compare(last(), { srv: "Locate", table: "LeftStackBank", name: "LeftStack03", tagX: "X", tagY: "Y" })
            verify(button(left, "toggle").visible)
            verify(button(left, "correct").visible)
            verify(!button(left, "calibrate").visible)
            verify(!button(left, "feed").visible)
            press(left, "toggle")
            compare(left.mode, "拉针")
            compare(last().tagX, "NeedleX")
            compare(findChild(left.teach, "fieldX").text, "20")
            verify(button(left, "feed").visible)
            select(left, "Mark1")
            compare(left.mode, "料栈")
            compare(last(), { srv: "Locate", table: "LeftStackBank", name: "Mark1", tagX: "X", tagY: "Y" })
            verify(!button(left, "toggle").visible)
            verify(!button(left, "correct").visible)
            verify(button(left, "calibrate").visible)
        }

        function lastSetting() { return root.settingMsgs[root.settingMsgs.length - 1] }
        function test_feed_correction_and_calibration_messages() {
            select(left, "LeftStack02")
            press(left, "toggle")
            press(left, "feed")
            compare(root.settingMsgs.length, 1)
            compare([lastSetting().peel, lastSetting().stack, lastSetting().offset], ["start", "LeftStack02", Qt.point(20, 33.5)])
            press(left, "toggle")
            press(left, "correct")
            compare(settingEvent.fixList, ["LeftStack02"])
            compare(lastSetting(), { fixstack: "start", name: "LeftStackBank" })
            select(left, "Mark2")
            press(left, "calibrate")
            compare(lastSetting(), { affine: "left" })
        }

        // A needle point that is no number feeds nothing: the needle would be sent to 0 (or nowhere).
        function test_needle_point_at_no_number_feeds_nothing_data() {
            return [{ tag: "NeedleX 'abc'", column: "NeedleX", value: "abc" },
                    { tag: "NeedleY ''", column: "NeedleY", value: "" },
                    { tag: "NeedleX 'inf'", column: "NeedleX", value: "inf" }]
        }
        function test_needle_point_at_no_number_feeds_nothing(data) {
            select(left, "LeftStack04")
            press(left, "toggle")
            var row = rowOf(left, "LeftStack04")
            var kept = left.model.roleData(row, data.column)
            verify(left.model.setRoleData(row, data.column, data.value))
            root.tips = []
            press(left, "feed")
            var told = root.tips.slice()
            verify(left.model.setRoleData(row, data.column, kept))
            compare(root.settingMsgs, [])
            compare(told, ["LeftStack04 的 " + data.column + " 不是有效数字, 无法移动!"])
        }

        function test_correction_reply_for_this_table_only() {
            select(left, "LeftStack05")
            root.requests = []
            settingEvent.qmlMsg = { fixstack: "RightStackBank" }
            compare(root.requests.length, 0)
            settingEvent.qmlMsg = { fixstack: "LeftStackBank" }
            compare(root.requests.length, 1)
            compare(last().name, "LeftStack05")
        }

        // ---- bank sets ----

        function test_create_data() {
            return [{ tag: "duplicate", name: "LeftBank", tips: ["库名重复,创建失败!"], open: true, created: false },
                    { tag: "empty", name: "", tips: ["创建失败!"], open: true, created: false },
                    { tag: "new", name: "Spare", tips: ["创建成功!"], open: false, created: true }]
        }
        function test_create(data) {
            var before = sets()
            press(left, "create")
            tryCompare(left.newPopup, "opened", true)
            left.newPopup.nameField.text = data.name
            mouseClick(findChild(left.newPopup.contentItem, "create"))
            compare(root.tips, data.tips)
            tryCompare(left.newPopup, "visible", data.open)
            left.newPopup.close()
            compare(sets().indexOf(data.name) >= 0, data.created || before.indexOf(data.name) >= 0)
            if (data.created)
                verify(libraryDB.execBound("DELETE FROM [FeederBankLib] WHERE [Name] = ?", [data.name]))
        }

        function test_replace_with_the_current_set_calls_nothing() {
            var before = tableRows("LeftStackBank")
            left.replaceWith("LeftBank")
            compare(root.tips, ["库名重复,修改失败!"])
            compare(tableRows("LeftStackBank"), before)
        }

        function test_replace_reads_both_models_again() {
            verify(libraryDB.execBound("INSERT INTO [FeederBankLib] SELECT 'Moved', [Stack], [X] + 1, [Y], [NeedleX], [NeedleY] " +
                                       "FROM [FeederBankLib] WHERE [Name] = 'LeftBank'"))
            var resets = 0
            var count = function () { resets++ }
            left.model.modelReset.connect(count)
            right.model.modelReset.connect(count)
            press(left, "replace")
            tryCompare(left.modifyPopup, "opened", true)
            compare(left.modifyPopup.bankName, "LeftBank")
            var entry = findChild(left.modifyPopup.contentItem, "set_Moved")
            mouseDoubleClickSequence(entry)
            tryCompare(left.modifyPopup, "visible", false)
            compare(dbEvent.leftBankName, "Moved")
            compare(resets, 2)
            compare(Number(left.model.roleData(rowOf(left, "LeftStack01"), "X")), 31)
            compare(root.tips, [])
            left.model.modelReset.disconnect(count)
            right.model.modelReset.disconnect(count)
            left.replaceWith("LeftBank")
            compare(dbEvent.leftBankName, "LeftBank")
        }

        function test_a_set_of_the_other_bank_is_refused() {
            var before = tableRows("LeftStackBank")
            left.replaceWith("RightBank")
            compare(root.tips, ["修改失败!"])
            compare(tableRows("LeftStackBank"), before)
            compare(dbEvent.leftBankName, "LeftBank")
        }

        function test_same_name_on_both_sides_is_warned() {
            verify(libraryDB.execBound("INSERT INTO [FeederBankLib] ([Name]) VALUES ('Fresh')"))
            left.replaceWith("Fresh")
            right.replaceWith("Fresh")
            compare(root.tips, ["左右料栈库名称相同,请修改!"])
            compare(dbEvent.rightBankName, "Fresh")
            left.deleteSet("Fresh")
            compare(dbEvent.leftBankName, "")
            compare(dbEvent.rightBankName, "")   // both sides forget the deleted set
            compare(root.tips[1], "删除成功,请确保左右料栈正确!")
            var stored = settingDB.query("SELECT [Unused1], [Unused2] FROM [SystemOptions] WHERE [Name] = 'SNCode'")[0]
            compare([stored.Unused1, stored.Unused2], ["", ""])
            root.tips = []
            press(left, "save")     // no current set: nothing
            compare(root.tips, [])
            dbEvent.leftBankName = "LeftBank"
            dbEvent.rightBankName = "RightBank"
        }

        function test_save_and_delete() {
            verify(settingDB.execBound("UPDATE [LeftStackBank] SET [X] = 33 WHERE [Name] = 'Mark1'"))
            press(left, "save")
            compare(root.tips, ["保存成功!"])
            compare(Number(libraryDB.query("SELECT [X] FROM [FeederBankLib] WHERE [Name] = 'LeftBank' AND [Stack] = 'Mark1'")[0].X), 33)
            verify(settingDB.execBound("UPDATE [LeftStackBank] SET [X] = 10 WHERE [Name] = 'Mark1'"))
            verify(libraryDB.execBound("INSERT INTO [FeederBankLib] ([Name]) VALUES ('Gone')"))
            press(left, "delete")
            tryCompare(left.deletePopup, "opened", true)
            mouseDoubleClickSequence(findChild(left.deletePopup.contentItem, "set_Gone"))
            tryCompare(left.deletePopup, "visible", false)
            compare(sets().indexOf("Gone"), -1)
            compare(dbEvent.leftBankName, "LeftBank")
            root.tips = []
            left.deleteSet("Gone")
            compare(root.tips, ["删除失败!"])
        }

        // A current name the module refuses (blank): its failure text is a failure.
        function test_a_python_failure_is_a_failure() {
            dbEvent.rightBankName = " "
            right.visible = true
            press(right, "save")
            compare(root.tips, ["保存失败!"])
            dbEvent.rightBankName = "RightBank"
        }
    }
}
