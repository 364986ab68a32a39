import QtQuick 2.12
import QtTest 1.2
import "qrc:/setting"

// The system options page with the real "dbEvent" (each assignment written back to its row) and the
// real "file" module, whose viewer is replaced by a recording stand-in where the notes are shown.
Item {
    id: root
    width: 1700
    height: 1000

    PageSystemOptions { id: options; anchors.fill: parent; visible: false }

    TestCase {
        name: "SystemOptionsPage"
        when: windowShown

        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        readonly property var order: ["ucamRotation", "dcamRotation", "dcamROIx", "dcamROIy", "dcamROIradius", "needleHigh",
            "pickHeightBase", "placeHeightBase", "shootingHeightBase", "movingSpeed", "feedTwice", "logWrite",
            "nozzleHead1", "nozzleHead2", "nozzleBank1", "nozzleBank2", "nozzleBank3", "nozzleBank4", "nozzleBank5",
            "originFix", "head1Enable", "head2Enable"]
        property var seen: []
        property var handlers: []

        function initTestCase() {
            handlers = order.map(function (name) {
                var h = function () { seen.push(name) }
                dbEvent[name + "Changed"].connect(h)
                return h
            })
        }
        function cleanupTestCase() {
            order.forEach(function (name, i) { dbEvent[name + "Changed"].disconnect(handlers[i]) })
        }
        function showLoaded() {
            options.visible = false
            options.visible = true
            tryCompare(options.loader, "running", false, 1000)
            wait(0)
        }
        function type(name, text) {
            var f = findChild(options, "field_" + name)
            f.forceActiveFocus()
            f.selectAll()
            if (text === "")
                keyClick(Qt.Key_Delete)
            else
                typeText(text)
        }
        function confirmYes() {
            mouseClick(findChild(options, "save"))
            tryCompare(options.confirm, "opened", true)
            mouseClick(findChild(options.confirm.contentItem, "button1"))
            tryCompare(options.confirm, "visible", false)
        }

        function init() {
            pageEvent.setModify = true
            dbEvent.nozzleBankExist = true
            seen = []
        }

        // Every property is assigned, in the order of the save, unchanged ones too; a change signal
        // of an unchanged value is not emitted, so each value is first put off its stored one.
        function test_yes_assigns_every_property_in_order() {
            showLoaded()
            options.edit = {}
            options.load()
            var e = Object.assign({}, options.edit)
            var stored = {}
            order.forEach(function (n) { stored[n] = dbEvent[n] })
            order.forEach(function (n) {
                var v = dbEvent[n]
                dbEvent[n] = typeof v === "boolean" ? !v : (typeof v === "number" ? v + 1 : v + "~")
            })
            seen = []
            options.edit = e
            confirmYes()
            compare(seen, order)
            order.forEach(function (n) { compare(dbEvent[n], stored[n], n) })
        }

        function test_edited_values_reach_their_rows() {
            showLoaded()
            type("movingSpeed", "55")
            type("needleHigh", "-20.5")
            mouseClick(findChild(options, "off_feedTwice"))
            confirmYes()
            compare(dbEvent.movingSpeed, 55)
            compare(Number(settingDB.query("SELECT [Light] FROM [Platform] WHERE [Name] = 'Origin'")[0].Light), 55)
            compare(Number(settingDB.query("SELECT [Value] FROM [SystemOptions] WHERE [Name] = 'NeedleHigh'")[0].Value), -20.5)
            compare(dbEvent.feedTwice, false)
        }

        function test_save_refused_data() {
            return [{ tag: "empty speed", name: "movingSpeed", text: "" }, { tag: "speed 0", name: "movingSpeed", text: "0" },
                    { tag: "speed 101", name: "movingSpeed", text: "101" }, { tag: "radius 0", name: "dcamROIradius", text: "0" },
                    { tag: "empty height", name: "pickHeightBase", text: "" }, { tag: "minus only", name: "ucamRotation", text: "-" },
                    { tag: "needle below", name: "needleHigh", text: "-51" }, { tag: "roi decimal", name: "dcamROIx", text: "1.5" }]
        }
        function test_save_refused(data) {
            showLoaded()
            type(data.name, data.text)
            verify(!findChild(options, "save").enabled)
            options.save()
            compare(seen, [])
        }

        function test_no_and_tab_switch_discard_edits() {
            showLoaded()
            var speed = dbEvent.movingSpeed
            type("movingSpeed", "7")
            mouseClick(findChild(options, "save"))
            tryCompare(options.confirm, "opened", true)
            mouseClick(findChild(options.confirm.contentItem, "button2"))
            compare(findChild(options, "field_movingSpeed").text, String(speed))
            type("movingSpeed", "8")
            var feedTwice = dbEvent.feedTwice
            mouseClick(findChild(options, feedTwice ? "off_feedTwice" : "on_feedTwice"))
            var origin = findChild(options, "originFix")
            origin.forceActiveFocus()
            keyClick(dbEvent.originFix < 2 ? Qt.Key_Down : Qt.Key_Up)
            verify(origin.currentIndex !== dbEvent.originFix)
            showLoaded()
            compare(findChild(options, "field_movingSpeed").text, String(speed))
            compare(findChild(options, "on_feedTwice").checked, feedTwice)
            compare(findChild(options, "originFix").currentIndex, dbEvent.originFix)
            compare(seen, [])
        }

        function test_nozzle_lists() {
            dbEvent.nozzleHead2 = "Unlisted"
            showLoaded()
            compare(options.nozzleTypes[0], "Error")
            verify(options.nozzleTypes.indexOf("CN040") > 0)
            compare(findChild(options, "nozzle_nozzleHead1").currentText, dbEvent.nozzleHead1)
            compare(findChild(options, "nozzle_nozzleHead2").currentIndex, -1)
            confirmYes()
            compare(dbEvent.nozzleHead2, "Unlisted")   // kept, not emptied
            dbEvent.nozzleHead2 = "CN065"
            dbEvent.nozzleBankExist = false
            verify(!findChild(options, "nozzleTip").visible)
        }

        // The notes in the machine's language, in Chinese when it names none: the file the viewer
        // is asked to show.
        function test_only_the_notes_work_while_locked_data() {
            return [{ tag: "english", language: "english", file: "english.txt" },
                    { tag: "no language", language: "", file: "chinese.txt" }]
        }
        function test_only_the_notes_work_while_locked(data) {
            var language = dbEvent.language
            dbEvent.language = data.language
            showLoaded()
            pageEvent.setModify = false
            verify(!findChild(options, "panel").enabled)
            verify(!findChild(options, "save").enabled)
            options.save()
            compare(seen, [])
            verify(runpy.evalScript("import viewer\n"
                                    + "viewer._installed_show = getattr(viewer, '_installed_show', viewer.show)\n"
                                    + "viewer._shown = []\n"
                                    + "viewer.show = lambda path, *args: viewer._shown.append(path) or True\n"))
            mouseClick(findChild(options, "notes"))
            var shown = runpy.callScript("viewer._shown")
            verify(runpy.evalScript("import viewer\nviewer.show = viewer._installed_show\n"))
            dbEvent.language = language
            compare(shown, [appDir + "update/" + data.file])
        }
    }
}
