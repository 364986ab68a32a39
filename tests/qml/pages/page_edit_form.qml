import QtQuick 2.4
import QtTest 1.2
import "qrc:/edit"
import "qrc:/dialogs"

// The job-file frame: tabs and buttons by mode and run state, the order of its writes, and the
// save question with the real "file" module.
Item {
    id: root
    width: 1920
    height: 1080

    property var writes: []

    PageEditForm { id: frame }
    Dialogs { id: hub }

    Connections {
        target: editEvent
        function onCurrentFileChanged(v) { root.writes.push("editFile " + v) }
    }
    Connections {
        target: workEvent
        function onCurrentFileChanged(v) { root.writes.push("workFile " + v) }
    }
    Connections {
        target: pageEvent
        function onFilePageChanged(v) { root.writes.push("filePage " + v) }
    }

    TestCase {
        name: "PageEditForm"
        when: windowShown

        readonly property var tabNames: ["tabFiles", "tabCoordinate", "tabPcb", "tabMateriel", "tabComponent", "tabWork"]
        readonly property var buttonNames: ["fileLabel", "saveButton", "backButton", "workButton", "editButton"]

        function shown(names) { return names.filter(function (n) { return findChild(frame, n).visible }) }
        // Rows and columns place their items at the next polish: click only once they are placed.
        function click(name) {
            waitForRendering(frame)
            mouseClick(findChild(frame, name))
        }

        function init() {
            pageEvent.currentPage = "file"
            pageEvent.filePage = "files"
            workEvent.workState = "init"
            editEvent.currentPage = "pcb"
            editEvent.currentFile = "page.pcb"
            workEvent.currentFile = " "
            editEvent.fileSaved = false
            root.writes = []
        }

        function test_tabs_and_buttons_data() {
            return [
                { tag: "files", mode: "files", state: "init", tabs: ["tabFiles"], buttons: [] },
                { tag: "files while running", mode: "files", state: "active", tabs: ["tabFiles"], buttons: [] },
                { tag: "edit", mode: "edit", state: "init",
                  tabs: ["tabCoordinate", "tabPcb", "tabMateriel", "tabComponent"],
                  buttons: ["fileLabel", "saveButton", "backButton", "workButton"] },
                { tag: "work, standby", mode: "work", state: "standby", tabs: ["tabWork"],
                  buttons: ["fileLabel", "backButton", "editButton"] },
                { tag: "work, active", mode: "work", state: "active", tabs: ["tabWork"], buttons: ["fileLabel"] },
                { tag: "work, init", mode: "work", state: "init", tabs: ["tabWork"], buttons: ["fileLabel", "backButton"] }
            ]
        }
        function test_tabs_and_buttons(data) {
            workEvent.workState = data.state
            pageEvent.filePage = data.mode
            compare(shown(tabNames), data.tabs)
            compare(shown(buttonNames), data.buttons)
            compare(frame.files.visible, data.mode === "files")
        }

        function test_the_shown_page_has_its_pressed_tab_data() {
            return [
                { tag: "coordinateList", mode: "edit", sub: "coordinateList", pressed: "tabCoordinate" },
                { tag: "pcb", mode: "edit", sub: "pcb", pressed: "tabPcb" },
                { tag: "materiel", mode: "edit", sub: "materiel", pressed: "tabMateriel" },
                { tag: "component", mode: "edit", sub: "component", pressed: "tabComponent" },
                { tag: "files", mode: "files", sub: "pcb", pressed: "tabFiles" },
                { tag: "work", mode: "work", sub: "pcb", pressed: "tabWork" }
            ]
        }
        function test_the_shown_page_has_its_pressed_tab(data) {
            pageEvent.filePage = data.mode
            editEvent.currentPage = data.sub
            compare(tabNames.filter(function (n) { return findChild(frame, n).pressed }), [data.pressed])
            if (data.mode === "edit")
                compare(["PageCoordinateList", "PageNewEditPcb", "PageNewEditMaterial", "PageEditComponent"]
                        .filter(function (n) { return findChild(frame, n).visible }).length, 1)
        }

        function test_tab_clicks() {
            pageEvent.filePage = "edit"
            click("tabMateriel")
            compare(editEvent.currentPage, "materiel")
            click("tabCoordinate")
            compare(editEvent.currentPage, "coordinateList")
            compare(pageEvent.filePage, "edit")
            pageEvent.filePage = "work"
            click("tabWork")
            compare(pageEvent.filePage, "work")
        }

        function test_the_label_names_the_file_of_the_mode() {
            workEvent.currentFile = "run.pcb"
            pageEvent.filePage = "edit"
            compare(findChild(frame, "fileLabel").text, " 当前文件:page.pcb")
            pageEvent.filePage = "work"
            compare(findChild(frame, "fileLabel").text, " 当前文件:run.pcb")
        }

        function test_switching_modes_writes_the_file_first() {
            pageEvent.filePage = "edit"
            root.writes = []
            click("workButton")
            compare(root.writes, ["workFile page.pcb", "filePage work"])
            workEvent.workState = "standby"
            workEvent.currentFile = "run.pcb"
            root.writes = []
            click("editButton")
            compare(root.writes, ["editFile run.pcb", "filePage edit"])
            click("backButton")
            compare(pageEvent.filePage, "files")
        }

        // Without a working copy the module cannot save: the question stays until "否".
        function test_a_failing_save_keeps_the_question_open() {
            pageEvent.filePage = "edit"
            click("saveButton")
            tryCompare(hub.saveFile, "visible", true)
            mouseClick(findChild(hub.saveFile.contentItem, "yesButton"))
            tryCompare(hub.tips, "visible", true)
            compare(hub.tips.message, "保存失败!")
            compare(hub.saveFile.visible, true)
            compare(editEvent.fileSaved, false)
            hub.tips.close()
            mouseClick(findChild(hub.saveFile.contentItem, "noButton"))
            tryCompare(hub.saveFile, "visible", false)
            compare(editEvent.fileSaved, true)
        }

        function test_a_working_save_closes_the_question() {
            verify(runpy.callFunc("file.edit_backup", ["backup", "page.pcb"]).indexOf("/.edit/page.pcb") > 0)
            pageEvent.filePage = "edit"
            click("saveButton")
            tryCompare(hub.saveFile, "visible", true)
            mouseClick(findChild(hub.saveFile.contentItem, "yesButton"))
            tryCompare(hub.saveFile, "visible", false)
            compare(editEvent.fileSaved, true)
            compare(hub.tips.visible, false)
        }
    }
}
