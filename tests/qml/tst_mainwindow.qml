import QtQuick 2.4
import QtTest 1.2

Item {
    id: root
    width: 200
    height: 200

    SignalSpy { id: pageSpy; target: pageEvent; signalName: "currentPageChanged" }
    SignalSpy { id: lampSpy; target: securityEvent; signalName: "lampChanged" }
    SignalSpy { id: manualSpy; target: manualEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: settingSpy; target: settingEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: toolsSpy; target: toolsEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: videoSpy; target: imgEvent; signalName: "cppMsgChanged" }

    TestCase {
        name: "MainWindow"
        when: windowShown

        property var win: null

        function initTestCase() {
            var component = Qt.createComponent("qrc:/main.qml")
            compare(component.status, Component.Ready, component.errorString())
            win = component.createObject(null)
            verify(win !== null)
            compare(win.title, "Q9")
            compare(win.width, 1920)
            compare(win.height, 1080)
            verify(win.flags & Qt.FramelessWindowHint)
        }

        function cleanupTestCase() {
            pageEvent.currentPage = ""
            win.destroy()
        }

        function init() {
            workEvent.workState = ""
            pageSpy.clear()
            lampSpy.clear()
            manualSpy.clear()
            settingSpy.clear()
            toolsSpy.clear()
            videoSpy.clear()
        }

        // The messages a spy has seen, oldest first.
        function sent(spy) {
            var out = []
            for (var i = 0; i < spy.count; ++i)
                out.push(spy.signalArguments[i][0])
            return out
        }

        // From the manual page, with every spy cleared.
        function fromManual() {
            pageEvent.currentPage = "manual"
            wait(100)
            settingSpy.clear()
            toolsSpy.clear()
            videoSpy.clear()
        }

        function item(name) {
            var found = findChild(win.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function test_title_shows_version_and_serial() {
            dbEvent.version = "V2.7"
            dbEvent.sncode = "SN-42"
            var texts = findChild(win.contentItem, "titleTexts")
            compare(texts.count, 4)
            compare(texts.itemAt(1).text, "V2.7")
            compare(texts.itemAt(2).text, "    --")
            compare(texts.itemAt(3).text, "SN-42")
        }

        // The title picture comes from the install directory the program was started with.
        function test_title_background_from_install_directory() {
            var background = item("titleBackground")
            compare(background.source.toString(), "file://" + appDir + "titleBackground.png")
            tryCompare(background, "status", Image.Ready)
        }

        // At the design size and at 1280 x 720 the title texts stay inside the title bar and the
        // tab labels keep clear of their tab's right edge.
        function test_title_and_tabs_fit_data() {
            return [{ tag: "1920x1080", width: 1920, height: 1080 }, { tag: "1280x720", width: 1280, height: 720 }]
        }
        function test_title_and_tabs_fit(data) {
            win.width = data.width
            win.height = data.height
            tryCompare(win.contentItem, "width", data.width)
            wait(50)
            var bar = item("mainTitle")
            var texts = findChild(win.contentItem, "titleTexts")
            for (var i = 0; i < texts.count; ++i) {
                var t = texts.itemAt(i)
                var top = t.mapToItem(bar, 0, t.height - t.paintedHeight).y
                verify(top >= -1 && top + t.paintedHeight <= bar.height + 1, "title text " + i + " at " + top)
            }
            ;["tabManual", "tabSetting", "tabTools"].forEach(function (name) {
                var tab = item(name)
                var label = tab.children[1]
                verify(!label.truncated, name)
                var right = label.x + (label.width + label.paintedWidth) / 2   // centred in its box
                verify(label.paintedWidth <= label.width + 1 && right <= tab.width * 29 / 30, name + " ends at " + right + " of " + tab.width)
            })
            win.width = 1920
            win.height = 1080
        }

        function test_tab_data() {
            return [
                { tag: "manual", tab: "tabManual", page: "manual", area: "manualPage" },
                { tag: "setting", tab: "tabSetting", page: "setting", area: "settingPage" },
                { tag: "tools", tab: "tabTools", page: "tools", area: "toolsPage" }
            ]
        }

        // A click selects the page and sets the lamp, also when both already hold that value.
        function test_tab(data) {
            mouseClick(item(data.tab))
            compare(pageEvent.currentPage, data.page)
            compare(securityEvent.lamp, "Yellow")
            compare(pageSpy.count, 1)
            compare(lampSpy.count, 1)
            var areas = ["manualPage", "settingPage", "toolsPage"]
            areas.forEach(function (a) {
                compare(item(a).visible, a === data.area, a)
            })
            mouseClick(item(data.tab))
            compare(pageSpy.count, 2)
            compare(lampSpy.count, 2)
        }

        function test_tabs_locked_during_a_run() {
            pageEvent.currentPage = "tools"
            pageSpy.clear()
            workEvent.workState = "active"
            var tabs = ["tabManual", "tabSetting", "tabTools"]
            tabs.forEach(function (t) {
                compare(item(t).opacity, 0.2, t)
                mouseClick(item(t))
            })
            compare(pageSpy.count, 0)
            compare(lampSpy.count, 0)
            compare(pageEvent.currentPage, "tools")
            workEvent.workState = ""
            compare(item("tabManual").opacity, 1)
        }

        function test_title_bar_toggles_size() {
            pageEvent.pageSize = "normal"
            var bar = item("titleDrag")
            mouseDoubleClickSequence(bar, 600, 10)
            compare(pageEvent.pageSize, "max")
            compare(item("sizeButton").source.toString(), "qrc:/base/main/max.png")
            mouseDoubleClickSequence(bar, 600, 10)
            compare(pageEvent.pageSize, "normal")
            mouseClick(item("sizeButton"))
            compare(pageEvent.pageSize, "max")
            mouseClick(item("minButton"))
            compare(pageEvent.pageSize, "normal")
            compare(item("sizeButton").source.toString(), "qrc:/base/main/normal.png")
            win.showNormal()
        }

        // A page opens its machine 50 ms after it is shown and closes it when hidden; one hidden
        // before the delay never opens it.
        function test_page_opens_and_closes_its_machine() {
            pageEvent.currentPage = "manual"
            tryCompare(manualSpy, "count", 1, 1000)
            compare(manualEvent.cppMsg.machine, "open")
            pageEvent.currentPage = "tools"
            compare(manualSpy.count, 2)
            compare(manualEvent.cppMsg.machine, "close")
            pageEvent.currentPage = "manual"
            pageEvent.currentPage = "tools"
            wait(150)
            compare(manualEvent.cppMsg.machine, "close")
        }

        // The settings page opens its machine and the top camera's preview 50 ms after it is shown,
        // closes only the video when hidden, and never closes its machine.
        function test_setting_page_video() {
            var open = { srv: "OpenVideo", cam: "Ucam", chl: "UcamPreview" }
            var close = { srv: "CloseVideo", cam: "Ucam" }
            fromManual()
            pageEvent.currentPage = "setting"
            compare(videoSpy.count, 0)
            compare(settingSpy.count, 0)
            tryCompare(videoSpy, "count", 1, 1000)
            compare(sent(videoSpy), [open])
            compare(sent(settingSpy), [{ machine: "open" }])

            pageEvent.currentPage = "tools"
            compare(sent(videoSpy), [open, close])
            // Shown and hidden again before the delay: the video is closed, nothing is opened.
            pageEvent.currentPage = "setting"
            pageEvent.currentPage = "manual"
            wait(150)
            compare(sent(videoSpy), [open, close, close])
            compare(sent(settingSpy), [{ machine: "open" }])
            // Shown twice: each showing opens again; no request ever closes the machine.
            pageEvent.currentPage = "setting"
            tryCompare(videoSpy, "count", 4, 1000)
            pageEvent.currentPage = "manual"
            compare(sent(videoSpy), [open, close, close, open, close])
            compare(sent(settingSpy), [{ machine: "open" }, { machine: "open" }])
        }

        // The tools page opens its machine 50 ms after it is shown and closes it at once when hidden
        // (the tool page shown asks its tool for its own things as well).
        function test_tools_page_machine() {
            function machine() { return sent(toolsSpy).filter(function (m) { return m.machine !== undefined }) }
            fromManual()
            pageEvent.currentPage = "tools"
            compare(toolsSpy.count, 0)
            tryVerify(function () { return machine().length === 1 }, 1000)
            compare(machine(), [{ machine: "open" }])
            pageEvent.currentPage = "setting"
            compare(machine(), [{ machine: "open" }, { machine: "close" }])
            // Hidden before the delay: closed, never opened.
            pageEvent.currentPage = "tools"
            pageEvent.currentPage = "manual"
            wait(150)
            compare(machine(), [{ machine: "open" }, { machine: "close" }, { machine: "close" }])
        }
    }
}
