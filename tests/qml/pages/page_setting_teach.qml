import QtQuick 2.12
import QtTest 1.2
import "qrc:/base"
import "qrc:/base/teach.js" as Teach

// The camera teach controls in each variant, on the real settings tables of the private install
// directory; the Locate requests are read from "securityEvent".
Item {
    id: root
    width: 1400
    height: 1000

    property var requests: []

    CameraTeach { id: teach }

    Connections {
        target: securityEvent
        function onCppMsgChanged(m) { root.requests.push(m) }
    }

    TestCase {
        name: "CameraTeach"
        when: windowShown

        // The seeded machine: 1.5 hundredths of a mm per camera pixel; 100 and 1000 counts per mm.
        readonly property real mmPerPx: 1400 / 480 / 100 * 1.5

        function variant(props) {
            var defaults = { pairKind: "row", model: null, row: -1, tagX: "X", tagY: "Y", valueX: 0, valueY: 0,
                             units: "mm", reversed: false, step: 0.025, gated: false, fixed: false, hold: false,
                             requestForm: "row", table: "", rowName: "", speed: 100, enlarge: "none",
                             enlarged: false, showMap: false, showSliders: false }
            for (var k in defaults)
                teach[k] = props.hasOwnProperty(k) ? props[k] : defaults[k]
        }
        function platform() { return settingDB.model("Platform") }
        function rowPair(model, row, tagX, tagY) {
            return [Number(model.roleData(row, tagX || "X")).toFixed(2), Number(model.roleData(row, tagY || "Y")).toFixed(2)]
        }
        function setRow(model, row, x, y, tagX, tagY) {
            verify(model.setRoleData(row, tagX || "X", x))
            verify(model.setRoleData(row, tagY || "Y", y))
            teach.revision++
        }
        function clickAt(dx, dy) {
            var area = findChild(teach, "clickArea")
            mouseClick(area, area.width / 2 + dx, area.height / 2 - dy)
        }
        function field(name) { return findChild(teach, name) }

        function init() {
            dbEvent.ucamScale = 1.5
            dbEvent.linScaleX = 100
            dbEvent.linScaleY = 1000
            pageEvent.setModify = true
            variant({})
            root.requests = []
        }

        function test_factors() {
            fuzzyCompare(Teach.pixelMm(1.5), mmPerPx, 1e-12)
            fuzzyCompare(Teach.pixelCounts(1.5, 1000), 1400 / 480 * 1.5 * 10, 1e-9)
            fuzzyCompare(Teach.overlayFactor(1.5), 480 / 1400 / 0.015, 1e-9)
        }

        // From the row (10, 20): centre, right and above by 40 display pixels.
        function test_click_conversion_data() {
            var d = 40 * 1400 / 480 / 100 * 1.5   // 1.75 mm
            var c = 40 * 1400 / 480 * 1.5          // counts per 40 pixels at 100 counts per mm: 175
            return [
                { tag: "mm, centre", props: {}, dx: 0, dy: 0, pair: ["10.00", "20.00"] },
                { tag: "mm, right and above", props: {}, dx: 40, dy: 40, pair: [(10 + d).toFixed(2), (20 + d).toFixed(2)] },
                { tag: "counts, centre", props: { units: "counts" }, dx: 0, dy: 0, pair: ["10.00", "20.00"] },
                { tag: "counts, right and above", props: { units: "counts" }, dx: 40, dy: 40,
                  pair: [(10 + c).toFixed(2), (20 + 10 * c).toFixed(2)] },
                { tag: "reversed, centre", props: { reversed: true }, dx: 0, dy: 0, pair: ["10.00", "20.00"] },
                { tag: "reversed, right and above", props: { reversed: true }, dx: 40, dy: 40,
                  pair: [(10 - d).toFixed(2), (20 - d).toFixed(2)] },
                { tag: "scaled 3 times, normal factor", props: { enlarge: "scaled", enlarged: true }, dx: 40, dy: 40,
                  pair: [(10 + d).toFixed(2), (20 + d).toFixed(2)] },
                { tag: "720 wide, normal factor", props: { enlarge: "wide", enlarged: true }, dx: 40, dy: 40,
                  pair: [(10 + d).toFixed(2), (20 + d).toFixed(2)] }
            ]
        }
        function test_click_conversion(data) {
            var props = { model: platform(), row: 1, table: "Platform" }
            for (var k in data.props)
                props[k] = data.props[k]
            variant(props)
            setRow(platform(), 1, 10, 20)
            clickAt(data.dx, data.dy)
            compare(rowPair(platform(), 1), data.pair)
            compare(root.requests.length, 1)  // a click on the centre still asks for the move
            compare(root.requests[0].name, String(platform().roleData(1, "Name")))
        }

        function test_preview_sizes_data() {
            return [{ tag: "normal", props: {}, width: 480, scale: 1 },
                    { tag: "scaled", props: { enlarge: "scaled", enlarged: true }, width: 480, scale: 3 },
                    { tag: "wide", props: { enlarge: "wide", enlarged: true }, width: 720, scale: 1 },
                    { tag: "wide, not enlarged", props: { enlarge: "wide" }, width: 480, scale: 1 },
                    { tag: "clicks ignored", props: { enlarge: "ignore", enlarged: true }, width: 900, scale: 1 },
                    { tag: "clicks ignored, not enlarged", props: { enlarge: "ignore" }, width: 480, scale: 1 }]
        }
        function test_preview_sizes(data) {
            variant(data.props)
            compare(findChild(teach, "preview").width, data.width)
            compare(findChild(teach, "preview").height, data.width * 3 / 4)
            compare(findChild(teach, "live").scale, data.scale)
        }

        function test_arrow_sequences_data() {
            return [
                { tag: "up from 0.00", start: [0, 0], dir: "up", props: {},
                  seq: [["0.00", "0.03"], ["0.00", "0.06"], ["0.00", "0.08"], ["0.00", "0.11"], ["0.00", "0.14"]] },
                { tag: "down from 1.00", start: [0, 1], dir: "down", props: {},
                  seq: [["0.00", "0.97"], ["0.00", "0.94"], ["0.00", "0.91"]] },
                { tag: "right", start: [0, 0], dir: "right", props: {}, seq: [["0.03", "0.00"], ["0.06", "0.00"]] },
                { tag: "left", start: [0, 0], dir: "left", props: {}, seq: [["-0.03", "0.00"], ["-0.06", "0.00"]] },
                { tag: "reversed up", start: [0, 0], dir: "up", props: { reversed: true }, seq: [["0.00", "-0.03"]] },
                { tag: "reversed left", start: [0, 0], dir: "left", props: { reversed: true }, seq: [["0.03", "0.00"]] },
                { tag: "encoder step", start: [100, 100], dir: "up", props: { step: 10 }, seq: [["100.00", "110.00"]] }
            ]
        }
        function test_arrow_sequences(data) {
            var props = { pairKind: "offset", requestForm: "offset", valueX: data.start[0], valueY: data.start[1] }
            for (var k in data.props)
                props[k] = data.props[k]
            variant(props)
            var button = findChild(teach, "arrow_" + data.dir)
            for (var i = 0; i < data.seq.length; ++i) {
                mouseClick(button)
                compare([teach.shownX, teach.shownY], data.seq[i])
            }
            compare(root.requests.length, data.seq.length)
        }

        function test_row_bound_arrows_write_the_row() {
            variant({ model: platform(), row: 2, table: "Platform" })
            setRow(platform(), 2, 0, 1)
            mouseClick(findChild(teach, "arrow_down"))
            compare(rowPair(platform(), 2), ["0.00", "0.97"])
            var stored = settingDB.query("SELECT [Y] FROM [Platform] WHERE [Name] = ?", [String(platform().roleData(2, "Name"))])
            fuzzyCompare(Number(stored[0].Y), 0.97, 1e-9)
        }

        function test_platform_map_data() {
            return [{ tag: "lower left", x: 25, y: 455, pair: ["-100.00", "-50.00"] },
                    { tag: "middle", x: 265, y: 215, pair: ["175.00", "225.00"] }]
        }
        function test_platform_map(data) {
            variant({ pairKind: "offset", requestForm: "head", showMap: true })
            var map = findChild(teach, "platformMap")
            verify(map.visible)
            mouseClick(map, data.x, data.y)
            compare([teach.shownX, teach.shownY], data.pair)
            compare(root.requests[0].head, "Ucam")
            var marker = Teach.mapMarker(Number(data.pair[0]), Number(data.pair[1]), 480, 480)
            var head = findChild(teach, "headMarker")
            fuzzyCompare(head.x + head.width / 2, marker.left, 1e-6)
            fuzzyCompare(head.y + head.height / 2, marker.top, 1e-6)
            compare(Teach.mapMarker(0, 0, 480, 480).left, 100)
            compare(Teach.mapMarker(0, 0, 480, 480).top, 395)
        }

        // Clicks, arrows and fields do nothing: the pair and the requests stay as they were.
        function test_nothing_done_data() {
            return [
                { tag: "no row selected", props: { row: -1 }, shown: "---" },
                { tag: "lock off on a gated variant", props: { row: 1, gated: true }, modify: false },
                { tag: "fixed row", props: { row: 1, fixed: true } },
                { tag: "page holds", props: { row: 1, hold: true } },
                { tag: "enlarged, clicks ignored", props: { row: 1, enlarge: "ignore", enlarged: true }, clicksOnly: true }
            ]
        }
        function test_nothing_done(data) {
            var props = { model: platform(), table: "Platform" }
            for (var k in data.props)
                props[k] = data.props[k]
            variant(props)
            setRow(platform(), 1, 10, 20)
            if (data.modify === false)
                pageEvent.setModify = false
            clickAt(40, 40)
            compare(rowPair(platform(), 1), ["10.00", "20.00"])
            compare(root.requests.length, 0)
            if (data.clicksOnly) {
                mouseClick(findChild(teach, "arrow_up"))
                compare(rowPair(platform(), 1), ["10.00", "20.02"])  // the arrows still act (20.025 is below the half)
                return
            }
            mouseClick(findChild(teach, "arrow_up"))
            verify(!field("fieldX").enabled)
            compare(rowPair(platform(), 1), ["10.00", "20.00"])
            compare(root.requests.length, 0)
            if (data.shown)
                compare(field("fieldX").text, data.shown)
        }

        // A row whose pair holds no number moves nothing and writes nothing: the operator is told which
        // row and columns, where a click or an arrow would have made the text a number again.
        function test_a_row_at_no_number_moves_nothing_data() {
            var up = function () { mouseClick(findChild(teach, "arrow_up")) }
            return [
                { tag: "click, X 'abc'", spoil: { X: "abc" }, act: function () { clickAt(40, 40) }, told: "X" },
                { tag: "arrow, Y ''", spoil: { Y: "" }, act: up, told: "Y" },
                { tag: "arrow, X 'nan' and Y 'inf'", spoil: { X: "nan", Y: "inf" }, act: up, told: "X, Y" },
                { tag: "the point itself asked for, X '1_0'", props: { requestForm: "head" }, spoil: { X: "1_0" },
                  act: function () { teach.post() }, told: "X" },
                { tag: "needle columns", props: { tagX: "NeedleX", tagY: "NeedleY", requestForm: "rowTags" },
                  spoil: { NeedleY: "abc" }, act: up, told: "NeedleY" }
            ]
        }
        function test_a_row_at_no_number_moves_nothing(data) {
            var bank = settingDB.model("LeftStackBank")
            var props = { model: bank, row: 1, table: "LeftStackBank" }
            for (var k in data.props)
                props[k] = data.props[k]
            variant(props)
            setRow(bank, 1, 30, 30, teach.tagX, teach.tagY)
            for (var column in data.spoil)
                verify(bank.setRoleData(1, column, data.spoil[column]))
            var stored = JSON.stringify(settingDB.query("SELECT * FROM [LeftStackBank] ORDER BY rowid"))
            dialogEvent.qmlMsg = {}
            data.act()
            compare(root.requests.length, 0)
            compare(JSON.stringify(settingDB.query("SELECT * FROM [LeftStackBank] ORDER BY rowid")), stored)
            compare(dialogEvent.qmlMsg.content, String(bank.roleData(1, "Name")) + " 的 " + data.told
                    + " 不是有效数字, 无法移动!")
            setRow(bank, 1, 30, 30, teach.tagX, teach.tagY)
        }

        function test_fields_follow_a_reselected_table() {
            variant({ model: platform(), row: 1, table: "Platform" })
            setRow(platform(), 1, 10, 20)
            var name = String(platform().roleData(1, "Name"))
            verify(settingDB.execBound("UPDATE [Platform] SET [X] = 12.5 WHERE [Name] = ?", [name]))
            platform().select()
            compare(field("fieldX").text, "12.5")
        }

        function test_unlocking_takes_effect_at_once() {
            variant({ model: platform(), row: 1, table: "Platform", gated: true })
            pageEvent.setModify = false
            verify(!field("fieldX").enabled)
            pageEvent.setModify = true
            verify(field("fieldX").enabled)
        }

        // Only whole numbers reach the row; finishing the edit asks for the move.
        function test_typing_stores_only_whole_numbers() {
            variant({ model: platform(), row: 1, table: "Platform" })
            setRow(platform(), 1, 10, 20)
            var x = field("fieldX")
            x.forceActiveFocus()
            x.selectAll()
            keyClick(Qt.Key_Minus)
            compare(rowPair(platform(), 1)[0], "10.00")
            keyClick(Qt.Key_3)
            compare(rowPair(platform(), 1)[0], "-3.00")
            keyClick(Qt.Key_Period)
            compare(x.text, "-3.")
            compare(rowPair(platform(), 1)[0], "-3.00")
            keyClick(Qt.Key_5)
            compare(rowPair(platform(), 1)[0], "-3.50")
            x.selectAll()
            keyClick(Qt.Key_Backspace)
            compare(x.text, "")
            compare(rowPair(platform(), 1)[0], "-3.50")
            compare(root.requests.length, 0)
            keyClick(Qt.Key_7)
            keyClick(Qt.Key_Return)
            compare(rowPair(platform(), 1)[0], "7.00")
            compare(root.requests.length, 1)
            compare(root.requests[0].table, "Platform")
        }

        function test_request_forms_data() {
            return [
                { tag: "row", props: { requestForm: "row" },
                  msg: { srv: "Locate", table: "LeftStackBank", name: "LeftStack02" } },
                { tag: "row with columns", props: { requestForm: "rowTags", tagX: "NeedleX", tagY: "NeedleY" },
                  msg: { srv: "Locate", table: "LeftStackBank", name: "LeftStack02", tagX: "NeedleX", tagY: "NeedleY" } },
                { tag: "offset", props: { pairKind: "offset", requestForm: "offset", valueX: 1, valueY: 2 },
                  msg: { srv: "Locate", offset: Qt.point(1, 2.02) } },
                { tag: "offset with speed and cancel", props: { pairKind: "offset", requestForm: "offsetCancel", valueX: 1,
                                                                valueY: 2, speed: 40 },
                  msg: { srv: "Locate", offset: Qt.point(1, 2.02), speed: 40, cancel: true } },
                { tag: "head", props: { pairKind: "offset", requestForm: "head", valueX: 1, valueY: 2 },
                  msg: { srv: "Locate", head: "Ucam", offset: Qt.point(1, 2.02) } },
                { tag: "component row as the point", props: { requestForm: "head" },
                  msg: { srv: "Locate", head: "Ucam", offset: Qt.point(30, 30.02) } }
            ]
        }
        function test_request_forms(data) {
            var bank = settingDB.model("LeftStackBank")
            var props = { model: bank, row: 1, table: "LeftStackBank" }
            for (var k in data.props)
                props[k] = data.props[k]
            variant(props)
            setRow(bank, 1, 30, 30)
            mouseClick(findChild(teach, "arrow_up"))
            compare(root.requests.length, 1)
            var got = root.requests[0]
            compare(Object.keys(got).sort(), Object.keys(data.msg).sort())
            for (var key in data.msg) {
                if (key === "offset") {
                    fuzzyCompare(got.offset.x, data.msg.offset.x, 1e-9)
                    fuzzyCompare(got.offset.y, data.msg.offset.y, 1e-9)
                } else {
                    compare(got[key], data.msg[key], key)
                }
            }
            setRow(bank, 1, 30, 30)
        }

        function test_sliders_only_while_not_enlarged() {
            variant({ pairKind: "offset", requestForm: "offset", showSliders: true })
            verify(findChild(teach, "sliderX").visible)
            verify(findChild(teach, "sliderY").visible)
            teach.enlarged = true
            verify(!findChild(teach, "sliderX").visible)
            compare(findChild(teach, "sliderX").from, -100)
            compare(findChild(teach, "sliderX").to, 450)
            compare(findChild(teach, "sliderY").from, -50)
            compare(findChild(teach, "sliderY").to, 500)
            teach.slide("X", 12.345)
            compare(teach.shownX, "12.35")
        }

        function test_the_validator() {
            ["0", "-1", "12.5", "-0.25"].forEach(function (t) { verify(Teach.acceptable(t), t) })
            ;["", "-", "3.", ".5", "1e3", "+1", "1.2.3", " 1"].forEach(function (t) { verify(!Teach.acceptable(t), t) })
        }
    }
}
