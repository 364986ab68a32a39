import QtQuick 2.12
import QtTest 1.2
import "qrc:/setting"

// The settings frame with the program's engines and the private install directory: its tabs, the
// settings-modify lock with the real settings database, and the system update through the real
// "file" module.
Item {
    id: root
    width: 1920
    height: 1000

    property var settingMsgs: []
    property var imgMsgs: []
    property var dialogs: []

    PageSettingForm { id: form; anchors.fill: parent }

    Connections {
        target: settingEvent
        function onCppMsgChanged(m) { root.settingMsgs.push(m) }
    }
    Connections {
        target: imgEvent
        function onCppMsgChanged(m) { root.imgMsgs.push(m.srv + " " + (m.cam || "") + " " + (m.chl || "")) }
    }
    Connections {
        target: dialogEvent
        function onQmlMsgChanged(m) { root.dialogs.push(m.dialog + " " + (m.opt || "") + " " + (m.content || "")) }
    }

    TestCase {
        name: "PageSettingForm"
        when: windowShown

        readonly property string noCode: "27491658"

        function storedCode() {
            var rows = settingDB.query("SELECT [Value] FROM [SystemOptions] WHERE [Name] = ?", ["SNCode"])
            return rows.length === 1 ? String(rows[0].Value) : "<none>"
        }
        function otherRows() {
            return JSON.stringify(settingDB.query("SELECT * FROM [SystemOptions] WHERE [Name] <> 'SNCode' ORDER BY [Name]"))
        }
        function setCode(code) {
            verify(settingDB.execBound("UPDATE [SystemOptions] SET [Value] = ? WHERE [Name] = 'SNCode'", [code]))
            dbEvent.sncode = code
        }
        function enter(text) {
            form.snField.text = text
            form.snField.forceActiveFocus()
            keyClick(Qt.Key_Return)
        }
        function tipsShown() {
            return root.dialogs.filter(function (d) { return d.indexOf("tips ") === 0 })
        }
        function visiblePages() {
            var pages = findChild(form, "pages")
            var out = []
            for (var i = 0; i < pages.children.length; ++i)
                if (pages.children[i].visible && pages.children[i].objectName !== "")
                    out.push(pages.children[i].objectName)
            return out
        }

        function init() {
            root.settingMsgs = []
            root.imgMsgs = []
            root.dialogs = []
        }

        function test_0_at_start() {
            compare(settingEvent.currentPage, "platformInit")
            compare(visiblePages(), ["PagePlatform"])
            compare(form.snField.text, noCode)
            compare(dbEvent.sncode, noCode)  // the shipped seed
            verify(!pageEvent.setModify)
        }

        function test_nine_tabs_each_showing_its_page() {
            var expected = [["光栅参数", "linearEncoderInit", "PageLinearEncoder"],
                            ["贴装头参数", "placementHeadInit", "PagePlacementHead"],
                            ["平台参数", "platformInit", "PagePlatform"],
                            ["左料栈", "leftStackBankInit", "PageLeftStackBank"],
                            ["右料栈", "rightStackBankInit", "PageRightStackBank"],
                            ["震动飞达", "vibrationFeederInit", "PageVibrationFeeder"],
                            ["托盘", "trayInit", "PageTray"],
                            ["散料托盘", "bulkInit", "PageBulkBank"],
                            ["系统设置", "systemOptionsInit", "PageSystemOptions"]]
            var column = findChild(form, "tabs")
            var tabs = []
            for (var i = 0; i < column.children.length; ++i)
                if (column.children[i].objectName.indexOf("tab_") === 0)
                    tabs.push(column.children[i])
            compare(tabs.length, 9)
            for (i = 0; i < expected.length; ++i) {
                compare(tabs[i].label, expected[i][0])
                mouseClick(tabs[i])
                compare(settingEvent.currentPage, expected[i][1])
                compare(visiblePages(), [expected[i][2]])
                verify(tabs[i].pressed)
                compare(tabs.filter(function (t) { return t.pressed }).length, 1)
            }
            settingEvent.currentPage = "platformInit"
        }

        function test_showing_opens_after_50_ms_and_hiding_closes_the_camera_only() {
            form.visible = false
            compare(root.imgMsgs, ["CloseVideo Ucam "])
            form.visible = true
            compare(root.settingMsgs.length, 0)
            tryCompare(root.settingMsgs, "length", 1, 1000)
            compare(root.settingMsgs[0].machine, "open")
            compare(root.imgMsgs, ["CloseVideo Ucam ", "OpenVideo Ucam UcamPreview"])
            // hidden before the delay ends: nothing opens
            form.visible = false
            form.visible = true
            form.visible = false
            wait(150)
            compare(root.settingMsgs.length, 1)
            form.visible = true
            tryCompare(root.settingMsgs, "length", 2, 1000)
            verify(root.settingMsgs.every(function (m) { return m.machine === "open" }))
        }

        function test_lock_data() {
            return [
                { tag: "first code", stored: noCode, typed: "12345678", modify: true, code: "12345678",
                  tips: ["tips  SN码设置完成!"] },
                { tag: "no code, empty field", stored: noCode, typed: "", modify: true, code: noCode, tips: [] },
                { tag: "no code, the pre-filled text", stored: noCode, typed: noCode, modify: true, code: noCode, tips: [] },
                { tag: "the code", stored: "12345678", typed: "12345678", modify: true, code: "12345678", tips: [] },
                { tag: "another text locks", stored: "12345678", typed: "87654321", modify: false, code: "12345678",
                  tips: [] },
                { tag: "case matters", stored: "abcdEFGH", typed: "ABCDEFGH", modify: false, code: "abcdEFGH", tips: [] },
                { tag: "code set, empty field", stored: "12345678", typed: "", modify: false, code: "12345678", tips: [] },
                { tag: "a code with quotes", stored: noCode, typed: "a'b\"c;--", modify: true, code: "a'b\"c;--",
                  tips: ["tips  SN码设置完成!"] },
                { tag: "a code with a blank kept", stored: noCode, typed: " 12 ", modify: true, code: " 12 ",
                  tips: ["tips  SN码设置完成!"] }
            ]
        }
        function test_lock(data) {
            setCode(data.stored)
            var others = otherRows()
            pageEvent.setModify = !data.modify
            enter(data.typed)
            compare(pageEvent.setModify, data.modify)
            compare(dbEvent.sncode, data.code)
            compare(storedCode(), data.code)
            compare(tipsShown(), data.tips)
            compare(otherRows(), others)
            if (data.typed === "")
                compare(form.snField.text, noCode)
            setCode(noCode)
        }

        // Leaving the field again with the same text neither writes nor says anything.
        function test_an_unchanged_text_is_stored_and_said_once_data() {
            return [{ tag: "the pre-filled text", typed: noCode, tips: [] },
                    { tag: "a new code", typed: "12345678", tips: ["tips  SN码设置完成!"] }]
        }
        function test_an_unchanged_text_is_stored_and_said_once(data) {
            setCode(noCode)
            enter(data.typed)
            verify(settingDB.execBound("CREATE TRIGGER refuse BEFORE UPDATE ON SystemOptions BEGIN SELECT RAISE(ABORT, 'read-only'); END"))
            form.snField.focus = false
            enter(data.typed)
            form.snField.focus = false
            verify(settingDB.execBound("DROP TRIGGER refuse"))
            compare(tipsShown(), data.tips)
            verify(pageEvent.setModify)
            compare(dbEvent.sncode, data.typed)
            setCode(noCode)
        }

        function test_the_field_takes_eight_characters() {
            form.snField.text = ""
            form.snField.forceActiveFocus()
            for (var i = 1; i <= 9; ++i)
                keyClick(Qt.Key_0 + i)
            compare(form.snField.text, "12345678")
            form.snField.text = noCode
        }

        function test_a_failed_write_keeps_code_and_lock_data() {
            return [{ tag: "locked", modify: false }, { tag: "unlocked", modify: true }]
        }
        function test_a_failed_write_keeps_code_and_lock(data) {
            setCode(noCode)
            verify(settingDB.execBound("CREATE TRIGGER refuse BEFORE UPDATE ON SystemOptions BEGIN SELECT RAISE(ABORT, 'read-only'); END"))
            pageEvent.setModify = data.modify
            enter("11112222")
            verify(settingDB.execBound("DROP TRIGGER refuse"))
            compare(pageEvent.setModify, data.modify)
            compare(dbEvent.sncode, noCode)
            compare(storedCode(), noCode)
            compare(tipsShown(), ["tips  修改失败!"])
        }

        function test_update_button_opens_the_dialog_in_the_media_folder() {
            mouseClick(findChild(form, "updateButton"))
            verify(form.updateDialog.visible)
            compare(form.mediaFolder, "file:///media/pi")  // given to the dialog as it opens
            compare(form.updateDialog.title, "更新")
            compare(form.updateDialog.nameFilters, ["Update Files (*.tar *.TAR)"])
            form.updateDialog.close()
        }

        function makeArchive(path, member, text) {
            verify(runpy.evalScript("import io, tarfile\n" +
                                    "with tarfile.open(" + JSON.stringify(path) + ", 'w') as t:\n" +
                                    "    data = " + JSON.stringify(text) + ".encode()\n" +
                                    "    info = tarfile.TarInfo(" + JSON.stringify(member) + ")\n" +
                                    "    info.size = len(data)\n" +
                                    "    t.addfile(info, io.BytesIO(data))\n"))
        }
        function fileText(path) {
            return runpy.callScript("open(" + JSON.stringify(path) + ").read()")
        }

        function test_update_data() {
            return [
                { tag: "ok, a blank and Chinese in the name", name: "升级 包.tar", member: "update-note.txt",
                  tips: "更新成功!请重启!", installed: true },
                { tag: "refused archive", name: "bad.tar", member: "../outside.txt", tips: "更新失败!", installed: false },
                { tag: "python failure", name: "bad\u0001name.tar", member: "x.txt", tips: "更新失败!", installed: false }
            ]
        }
        function test_update(data) {
            var path = workDir + data.name
            makeArchive(path, data.member, "new")
            form.startUpdate("file://" + encodeURI(path))
            compare(root.dialogs, ["block open 更新系统..."])
            verify(form.updateTimer.running)
            wait(500)
            compare(root.dialogs.length, 1)  // the call waits a second under the block dialog
            tryCompare(root.dialogs, "length", 3, 3000)
            compare(root.dialogs[1], "tips  " + data.tips)
            compare(root.dialogs[2], "block close ")
            compare(form.updatePath, path)
            if (data.installed)
                compare(fileText(appDir + data.member), "new")
            verify(!runpy.callScript("__import__('os').path.exists(" + JSON.stringify(appDir + "../outside.txt") + ")"))
        }
    }
}
