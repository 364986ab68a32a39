import QtQuick 2.4
import QtTest 1.2
import "qrc:/tools"

// The nozzle-bank test page: its lists filled 200 ms after showing from the head enables and the
// nozzle library, and the requests of its two buttons.
Item {
    id: root
    width: 1920
    height: 1080

    property var sent: []

    Connections {
        target: toolsEvent
        function onCppMsgChanged(msg) {
            if (msg.nozzleBank !== undefined)
                root.sent.push(msg)
        }
    }

    Component { id: bankPage; PageNozzleBankTest { width: 1000; height: 600; visible: false } }

    TestCase {
        name: "PageNozzleBankTest"
        when: windowShown

        function show() {
            var page = createTemporaryObject(bankPage, root)
            page.visible = true
            return page
        }
        function choose(page, name, index) {
            var box = findChild(page, name)
            box.currentIndex = index
            box.activated(index)
        }

        function init() {
            root.sent = []
            dbEvent.head1Enable = true
            dbEvent.head2Enable = true
        }

        function test_lists_data() {
            return [
                { tag: "both heads", h1: true, h2: true, heads: ["Head1", "Head2"], chl: 1 },
                { tag: "only head 2", h1: false, h2: true, heads: ["Head2"], chl: 2 },
                { tag: "only head 1", h1: true, h2: false, heads: ["Head1"], chl: 1 }
            ]
        }
        function test_lists(data) {
            dbEvent.head1Enable = data.h1
            dbEvent.head2Enable = data.h2
            var page = show()
            compare(page.heads, [])
            tryCompare(page, "chl", data.chl, 1000)
            compare(page.heads, data.heads)
            compare(page.types, ["CN030", "CN040", "CN065", "CN100", "CN140", "CN220"])
            compare(findChild(page, "typeChoice").currentIndex, -1)
            mouseClick(findChild(page, "replace"))
            compare(root.sent, [])
            choose(page, "typeChoice", 4)
            mouseClick(findChild(page, "replace"))
            compare(root.sent, [{ "nozzleBank": "replace", "chl": data.chl, "type": "CN140" }])
            compare(typeof root.sent[0].chl, "number")
        }

        function test_choosing_the_other_head_sets_the_channel() {
            var page = show()
            tryCompare(page, "chl", 1, 1000)
            choose(page, "headChoice", 1)
            compare(page.chl, 2)
            choose(page, "typeChoice", 0)
            mouseClick(findChild(page, "replace"))
            compare(root.sent, [{ "nozzleBank": "replace", "chl": 2, "type": "CN030" }])
        }

        function test_scan_button() {
            var page = show()
            mouseClick(findChild(page, "scan"))
            compare(root.sent, [{ "nozzleBank": "scanNozzle" }])
        }

        function test_a_page_hidden_before_its_fill_fills_nothing() {
            var page = show()
            wait(50)
            page.visible = false
            wait(300)
            compare(page.heads, [])
            compare(page.types, [])
            compare(page.chl, 0)
        }

        function test_z_a_library_holding_only_empty_leaves_the_types_empty() {
            verify(libraryDB.execBoundList([["DELETE FROM [NozzleLib]", []],
                                            ["INSERT INTO [NozzleLib] ([Name]) VALUES (?)", ["Empty"]]]))
            var page = show()
            tryCompare(page, "chl", 1, 1000)
            compare(page.types, [])
            mouseClick(findChild(page, "replace"))
            compare(root.sent, [])
        }
    }
}
