import QtQuick 2.12
import QtTest 1.2
import "qrc:/setting"

// The placement-head page against the simulated machine: the request a tool row posts brings the top
// camera to the trace position minus that tool's offset.
Item {
    id: root
    width: 1700
    height: 1000

    property var requests: []

    PagePlacementHead { id: head; anchors.fill: parent; visible: false }

    Connections {
        target: securityEvent
        function onCppMsgChanged(m) { root.requests.push(m) }
    }
    SignalSpy { id: ended; target: simulator; signalName: "locateEnded" }

    TestCase {
        name: "PlacementHeadOnTheMachine"
        when: windowShown

        function initTestCase() {
            verify(simulator.start())
            head.visible = true
        }
        function cleanupTestCase() { simulator.stop() }
        function rowOf(name) {
            for (var i = 0; i < head.model.rowCount(); ++i)
                if (String(head.model.roleData(i, "Name")) === name)
                    return i
            return -1
        }
        function cell(name, column) { return Number(head.model.roleData(rowOf(name), column)) }

        function test_tool_row_brings_the_camera_to_the_trace_position_minus_the_row_data() {
            return [{ tag: "nozzle 1", name: "Head1" }, { tag: "needle", name: "Needle" },
                    { tag: "trace position", name: "TracePosition" }]
        }
        function test_tool_row_brings_the_camera_to_the_trace_position_minus_the_row(data) {
            root.requests = []
            ended.clear()
            mouseClick(findChild(head.pointTable, "row_" + rowOf(data.name)))
            compare(root.requests.length, 1)
            verify(simulator.runLocate(root.requests[0]))
            ended.wait(10000)
            compare(ended.signalArguments[0][0], true)
            var own = data.name === "TracePosition" ? [0, 0] : [cell(data.name, "X"), cell(data.name, "Y")]
            var at = simulator.toolAt(0)
            fuzzyCompare(at[0], cell("TracePosition", "X") - own[0], 0.01)
            fuzzyCompare(at[1], cell("TracePosition", "Y") - own[1], 0.01)
        }
    }
}
