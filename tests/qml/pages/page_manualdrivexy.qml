import QtQuick 2.4
import QtTest 1.2
import "qrc:/manual"

// The gantry page on a private copy of the settings whose LinerEncoder rows stand in another order:
// the slider ranges from the rows found by name, the requests to the Locate service, the click
// mapping of the machine's picture, and disabled sliders when a row or a scale is missing.
Item {
    id: root
    width: 1920
    height: 1000

    PageDrivexy { id: page; visible: false }

    SignalSpy { id: securitySpy; target: securityEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: manualSpy; target: manualEvent; signalName: "cppMsgChanged" }

    TestCase {
        name: "ManualGantry"
        when: windowShown

        function item(name) {
            var found = findChild(page, name)
            verify(found, name)
            return found
        }
        function offsets() {
            var out = []
            for (var i = 0; i < securitySpy.count; ++i) {
                var m = securitySpy.signalArguments[i][0]
                compare(m.srv, "Locate")
                out.push([m.offset.x, m.offset.y])
            }
            return out
        }
        function exec(sql, values) { verify(settingDB.execBound(sql, values || []), sql) }
        function showAgain() {
            page.visible = false
            page.visible = true
            securitySpy.clear()
            manualSpy.clear()
        }

        // Origin and Min moved behind Scale and Max: the page must not take rows by position.
        function initTestCase() {
            exec("DELETE FROM [LinerEncoder] WHERE [Name] IN ('Origin', 'Min')")
            exec("INSERT INTO [LinerEncoder] ([Name], [X], [Y]) VALUES ('Min', 0, 0), ('Origin', 5000, 40000)")
            compare(settingDB.query("SELECT [Name] FROM [LinerEncoder] ORDER BY rowid").map(function (r) { return r.Name }),
                    ["Scale", "Max", "Min", "Origin"])
        }
        function init() {
            dbEvent.linScaleX = 100
            dbEvent.linScaleY = 1000
            showAgain()
            item("xSlider").value = 0
            item("ySlider").value = 0
            securitySpy.clear()
        }

        function test_ranges_come_from_the_rows_by_name() {
            verify(page.ready)
            var x = item("xSlider"), y = item("ySlider")
            verify(x.enabled && y.enabled)
            fuzzyCompare(x.from, -49, 1e-9)
            fuzzyCompare(x.to, 549, 1e-9)
            fuzzyCompare(y.from, -39.9, 1e-9)
            fuzzyCompare(y.to, 409.9, 1e-9)
            compare([x.stepSize, y.stepSize], [1, 1])
        }

        function test_each_slider_change_posts_a_locate_with_whole_millimetres() {
            item("xSlider").value = 10.7
            item("ySlider").value = -3.6
            compare(offsets(), [[10, 0], [10, -3]])
        }

        function test_a_click_on_the_picture_sets_x_then_y() {
            var picture = item("machinePicture")
            compare([picture.width, picture.height], [1120, 710])
            mouseClick(picture, 25 + 560, 710 - 50 - 300)
            var x = 598 / 1120 * 560 - 49
            var y = 449.8 / 710 * 300 - 39.9
            fuzzyCompare(item("xSlider").value, x, 1e-6)
            fuzzyCompare(item("ySlider").value, y, 1e-6)
            compare(offsets(), [[Math.trunc(x), 0], [Math.trunc(x), Math.trunc(y)]])
        }

        // The sliders then show the origin, without a move of their own.
        function test_xy_reset_asks_the_manual_machine() {
            item("xSlider").value = 120
            item("ySlider").value = 45
            securitySpy.clear()
            mouseClick(item("buttonInitCoordinate"))
            compare(manualSpy.count, 1)
            compare(manualSpy.signalArguments[0][0].InitCoordinate, "start")
            compare([item("xSlider").value, item("ySlider").value], [0, 0])
            compare(securitySpy.count, 0)
        }

        function test_without_a_row_or_a_scale_the_sliders_stay_disabled_data() {
            return [
                { tag: "no Origin", row: "Origin" },
                { tag: "no Min", row: "Min" },
                { tag: "no Max", row: "Max" },
                { tag: "X scale 0", scaleX: 0 },
                { tag: "Y scale below 0", scaleY: -1 }
            ]
        }
        function test_without_a_row_or_a_scale_the_sliders_stay_disabled(data) {
            var kept = null
            if (data.row) {
                kept = settingDB.query("SELECT [X], [Y] FROM [LinerEncoder] WHERE [Name] = ?", [data.row])[0]
                exec("DELETE FROM [LinerEncoder] WHERE [Name] = ?", [data.row])
            }
            if (data.scaleX !== undefined)
                dbEvent.linScaleX = data.scaleX
            if (data.scaleY !== undefined)
                dbEvent.linScaleY = data.scaleY
            showAgain()
            verify(!page.ready)
            verify(!item("xSlider").enabled)
            verify(!item("ySlider").enabled)
            mouseClick(item("machinePicture"), 300, 300)
            item("xSlider").value = 5
            compare(securitySpy.count, 0)
            if (kept)
                exec("INSERT INTO [LinerEncoder] ([Name], [X], [Y]) VALUES (?, ?, ?)", [data.row, kept.X, kept.Y])
        }
    }
}
