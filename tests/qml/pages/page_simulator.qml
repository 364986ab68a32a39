import QtQuick 2.4
import QtTest 1.2

// A page test that asks for the machine: the simulator runs for this file only.
TestCase {
    name: "SimulatorPage"

    SignalSpy { id: ended; target: simulator; signalName: "locateEnded" }

    function initTestCase() {
        verify(simulator.start())
        verify(simulator.running)
    }

    function init() { ended.clear() }

    // The top camera goes over the dump point of the settings; the seeded machine puts that point
    // at (20, -25) mm on its platform.
    function test_a_gantry_move_arrives_in_the_simulated_world() {
        verify(simulator.runLocate({ srv: "Locate", head: "Ucam", table: "Platform", name: "Dump" }))
        verify(!simulator.runLocate({ srv: "Locate" }))  // one move at a time
        ended.wait(5000)
        compare(ended.signalArguments[0][0], true)
        compare(simulator.gantryCounts(), [7000, 15000])
        var at = simulator.toolAt(0)
        fuzzyCompare(at[0], 20, 0.01)
        fuzzyCompare(at[1], -25, 0.01)
        verify(!simulator.gantryMoving())
    }

    function test_a_move_with_an_offset_and_a_nozzle() {
        verify(simulator.runLocate({ srv: "Locate", head: "Head1", table: "Platform", name: "Dump",
                                     offset: Qt.point(5, -3) }))
        ended.wait(5000)
        var at = simulator.toolAt(1)
        fuzzyCompare(at[0], 25, 0.01)
        fuzzyCompare(at[1], -28, 0.01)
    }

    // What a page does: the start-up machine runs the safety service, and a "Locate" posted to it
    // protects the heads and moves the gantry.
    function test_a_page_request_moves_through_the_safety_service() {
        bootEvent.cppMsg = { machine: "open" }
        wait(100)  // the machine starts on the next pass of the event loop; a request before it is dropped
        securityEvent.cppMsg = { srv: "Locate", head: "Head2", table: "Platform", name: "Dump",
                                 offset: Qt.point(-4, 6) }
        tryVerify(function() {
            var at = simulator.toolAt(2)
            return Math.abs(at[0] - 16) < 0.01 && Math.abs(at[1] + 19) < 0.01 && !securityEvent.busy
        }, 5000, "the second nozzle over the dump point plus the offset")
        verify(!simulator.gantryMoving())
        bootEvent.cppMsg = { machine: "close" }
    }

    function cleanupTestCase() {
        simulator.stop()
        verify(!simulator.running)
        compare(simulator.gantryCounts(), [])
    }
}
