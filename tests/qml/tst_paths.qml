import QtQuick 2.4
import QtTest 1.2

// The widget runner publishes the directories and the path function as the program does.
TestCase {
    name: "Paths"

    function test_directories_and_dialog_paths() {
        verify(workDir.charAt(workDir.length - 1) === "/", workDir)
        verify(appDir.charAt(appDir.length - 1) === "/", appDir)
        compare(paths.localPath("file:///media/pi/u%E7%9B%98/a%20b%23.pcb"), "/media/pi/u盘/a b#.pcb")
    }
}
