import QtQuick 2.4
import QtTest 1.2
import "qrc:/manual"
import "slidertouch.js" as Touch

// The manual form and its pages in the program's context, with the manual machine behind them
// running against the simulator: the form's opening and closing, the tabs, the head page's
// visibility effects and controls, the camera pages' video requests and the peeler names.
Item {
    id: root
    width: 1920
    height: 1000

    PageManualForm { id: form; visible: false }

    SignalSpy { id: manualSpy; target: manualEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: securitySpy; target: securityEvent; signalName: "cppMsgChanged" }
    SignalSpy { id: imgSpy; target: imgEvent; signalName: "cppMsgChanged" }

    TestCase {
        id: test
        name: "ManualPages"
        when: windowShown

        function item(name) {
            var found = findChild(form, name)
            verify(found, name)
            return found
        }
        // A flat map as text with its keys in order (maps come back from C++ sorted by key).
        function canon(m) {
            return "{" + Object.keys(m).sort().map(function (k) { return JSON.stringify(k) + ":" + JSON.stringify(m[k]) }).join(",") + "}"
        }
        function messages(spy) {
            var out = []
            for (var i = 0; i < spy.count; ++i)
                out.push(canon(spy.signalArguments[i][0]))
            return out
        }
        function count(spy, msg) {
            var wanted = canon(msg)
            return messages(spy).filter(function (m) { return m === wanted }).length
        }
        function clearSpies() {
            manualSpy.clear()
            securitySpy.clear()
            imgSpy.clear()
        }
        function show(pageName) {
            manualEvent.currentPage = pageName
            form.visible = true
            // What the showing sends 50 ms later is not counted against the test.
            tryVerify(function () { return count(manualSpy, { machine: "open" }) === 1 }, 1000)
            clearSpies()
        }
        function slider(panel, control) { return item(panel)[control].slider }

        function initTestCase() {
            verify(simulator.start())
        }
        function init() {
            form.visible = false
            manualEvent.currentPage = "drivexyInit"
            dbEvent.head1Enable = true
            dbEvent.head2Enable = true
            wait(60)
            clearSpies()
        }
        function cleanupTestCase() {
            form.visible = false
            simulator.stop()
        }

        // ---- the form ----

        function test_a_form_shown_and_hidden_in_one_turn_opens_nothing() {
            form.visible = true
            form.visible = false
            wait(150)
            compare(count(manualSpy, { machine: "open" }), 0)
            compare(count(manualSpy, { machine: "close" }), 1)
        }

        function test_the_form_opens_its_machine_50_ms_after_it_is_shown() {
            form.visible = true
            compare(count(manualSpy, { machine: "open" }), 0)
            tryVerify(function () { return count(manualSpy, { machine: "open" }) === 1 }, 1000)
            form.visible = false
            compare(messages(manualSpy).slice(-1)[0], canon({ machine: "close" }))
        }

        function test_tabs_data() {
            return [
                { tag: "head", tab: "tabHead", current: "headInit", page: "pageHead" },
                { tag: "ucam", tab: "tabUcam", current: "ucamInit", page: "pageUcam" },
                { tag: "dcam", tab: "tabDcam", current: "dcamInit", page: "pageDcam" },
                { tag: "peel", tab: "tabPeel", current: "peelInit", page: "pagePeel" },
                { tag: "drivexy", tab: "tabDrivexy", current: "drivexyInit", page: "pageDrivexy" }
            ]
        }
        function test_tabs(data) {
            manualEvent.currentPage = data.tag === "head" ? "peelInit" : "headInit"
            form.visible = true
            mouseClick(item(data.tab))
            compare(manualEvent.currentPage, data.current)
            var pages = ["pageHead", "pageUcam", "pageDcam", "pagePeel", "pageDrivexy"]
            for (var i = 0; i < pages.length; ++i)
                compare(item(pages[i]).visible, pages[i] === data.page, pages[i])
            var tabs = ["tabHead", "tabUcam", "tabDcam", "tabPeel", "tabDrivexy"]
            for (var j = 0; j < tabs.length; ++j)
                compare(item(tabs[j]).current, tabs[j] === data.tab, tabs[j])
            // The form reopens on the last tab.
            form.visible = false
            compare(manualEvent.currentPage, data.current)
            form.visible = true
            verify(item(data.page).visible)
        }

        // ---- the head page ----

        function test_showing_the_head_page_inits_the_heads_and_turns_readings_on_50_ms_later() {
            securityEvent.refresh = 0
            securityEvent.airPum = false
            show("drivexyInit")
            manualEvent.currentPage = "headInit"
            compare(count(securitySpy, { srv: "InitHead" }), 1)
            compare(securityEvent.refresh, 0)
            compare(securityEvent.airPum, false)
            tryCompare(securityEvent, "refresh", 100, 1000)
            compare(securityEvent.airPum, true)
        }

        function test_a_head_page_hidden_before_its_timer_leaves_readings_and_pump_off() {
            securityEvent.refresh = 0
            securityEvent.airPum = false
            show("drivexyInit")
            manualEvent.currentPage = "headInit"
            manualEvent.currentPage = "ucamInit"
            wait(150)
            compare(securityEvent.refresh, 0)
            compare(securityEvent.airPum, false)
            compare(count(securitySpy, { srv: "InitHead" }), 2)
        }

        function test_leaving_the_head_page_stops_readings_and_returns_both_heads() {
            show("headInit")
            tryCompare(securityEvent, "refresh", 100, 1000)
            var base = dbEvent.pickHeightBase
            var panels = ["head1", "head2"]
            for (var i = 0; i < 2; ++i) {
                slider(panels[i], "heightControl").value = 10
                slider(panels[i], "rotationControl").value = 30
                item(panels[i]).valveControl.value = -1
            }
            item("needle").value = -10
            clearSpies()
            manualEvent.currentPage = "peelInit"
            compare(securityEvent.refresh, 0)
            compare(securityEvent.airPum, false)
            compare(count(securitySpy, { srv: "InitHead" }), 1)
            var expected = []
            for (var chl = 1; chl <= 2; ++chl) {
                expected.push(canon({ head: "setHeight", chl: chl, height: 0 }))
                expected.push(canon({ head: "setRotation", chl: chl, rotation: 0 }))
                expected.push(canon({ valve: "Close", chl: chl }))
            }
            compare(messages(manualSpy), expected)   // the needle slider is silent while hidden
            compare(item("needle").value, 0)
            fuzzyCompare(slider("head1", "heightControl").value, -base, 1e-9)
        }

        // "贴头复位" resets the heads; the controls then show what it left, without sending.
        function test_head_reset_shows_the_heads_at_rest() {
            show("headInit")
            var base = dbEvent.pickHeightBase
            for (var i = 1; i <= 2; ++i) {
                slider("head" + i, "heightControl").value = 10
                slider("head" + i, "rotationControl").value = 30
                item("head" + i).valveControl.value = -1
            }
            clearSpies()
            mouseClick(item("buttonInitHead"))
            compare(messages(securitySpy), [canon({ srv: "InitHead" })])
            compare(manualSpy.count, 0)
            for (i = 1; i <= 2; ++i) {
                fuzzyCompare(slider("head" + i, "heightControl").value, -base, 1e-9)
                compare(slider("head" + i, "rotationControl").value, 0)
                compare(item("head" + i).valveControl.value, 0)
            }
        }

        function test_controls_send_their_messages_data() {
            var base = -15
            return [
                { tag: "suck 1", panel: "head1", control: "valve", value: -1, msg: { valve: "Suck", chl: 1 } },
                { tag: "blow 2", panel: "head2", control: "valve", value: 1, msg: { valve: "Blow", chl: 2 } },
                { tag: "rotation 1", panel: "head1", control: "rotationControl", value: 12.5,
                  msg: { head: "setRotation", chl: 1, rotation: 12.5 } },
                { tag: "rotation 2", panel: "head2", control: "rotationControl", value: -90,
                  msg: { head: "setRotation", chl: 2, rotation: -90 } },
                { tag: "height 1", panel: "head1", control: "heightControl", value: 3,
                  msg: { head: "setHeight", chl: 1, height: 3 + base } },
                { tag: "height 2", panel: "head2", control: "heightControl", value: 20,
                  msg: { head: "setHeight", chl: 2, height: 20 + base } },
                { tag: "needle", panel: "", control: "needle", value: -10, msg: { head: "needleDown", height: -10 } }
            ]
        }
        function test_controls_send_their_messages(data) {
            compare(dbEvent.pickHeightBase, -15)
            show("headInit")
            var control = data.panel === "" ? item(data.control).slider
                        : data.control === "valve" ? item(data.panel).valveControl : slider(data.panel, data.control)
            control.value = data.value
            compare(messages(manualSpy), [canon(data.msg)])
            if (data.control === "valve") {
                control.value = 0
                compare(messages(manualSpy)[1], canon({ valve: "Close", chl: data.msg.chl }))
            }
        }

        // The sliders that drive a nozzle or the needle: a press on the track moves nothing and
        // sends nothing; a drag of the handle and a wheel turn move it, each change sent.
        function test_nozzle_sliders_move_only_by_their_handle_data() {
            var base = -15
            return [
                { tag: "height 1", panel: "head1", control: "heightControl", pixels: 40,
                  msg: function (v) { return { head: "setHeight", chl: 1, height: v + base } } },
                { tag: "rotation 1", panel: "head1", control: "rotationControl", pixels: -40,
                  msg: function (v) { return { head: "setRotation", chl: 1, rotation: v } } },
                { tag: "height 2", panel: "head2", control: "heightControl", pixels: -40,
                  msg: function (v) { return { head: "setHeight", chl: 2, height: v + base } } },
                { tag: "rotation 2", panel: "head2", control: "rotationControl", pixels: 40,
                  msg: function (v) { return { head: "setRotation", chl: 2, rotation: v } } },
                { tag: "needle", panel: "", control: "needle", pixels: -60,
                  msg: function (v) { return { head: "needleDown", height: v } } }
            ]
        }
        function test_nozzle_sliders_move_only_by_their_handle(data) {
            compare(dbEvent.pickHeightBase, -15)
            show("headInit")
            var s = data.panel === "" ? item(data.control).slider : slider(data.panel, data.control)
            var rest = s.value
            Touch.touchTrack(test, s)
            compare(s.value, rest)
            compare(messages(manualSpy), [])

            Touch.dragHandle(test, s, data.pixels)
            var moved = s.value
            fuzzyCompare(moved - rest, Touch.draggedBy(s, data.pixels), 2 * s.stepSize)
            verify(manualSpy.count >= 1)
            compare(messages(manualSpy).slice(-1)[0], canon(data.msg(moved)))
            clearSpies()

            mouseWheel(s, s.width / 2, s.height / 2, 0, -120)
            fuzzyCompare(s.value, moved - s.stepSize, 1e-9)
            compare(messages(manualSpy), [canon(data.msg(s.value))])
        }

        function test_the_needle_buttons_and_the_page_buttons() {
            show("headInit")
            mouseClick(item("needleUp"))
            mouseClick(item("needleDown"))
            compare(messages(manualSpy), [canon({ head: "needleIn" }),
                                          canon({ head: "needleOut", height: dbEvent.needleHigh })])
            mouseClick(item("buttonReplace"))
            compare(messages(manualSpy)[2], canon({ head: "replace" }))
            mouseClick(item("buttonInitHead"))
            compare(messages(securitySpy), [canon({ srv: "InitHead" })])
            // The step test's buttons stay hidden.
            verify(!item("stepPanel").visible)
            compare(item("step_putup").text, "putup")
        }

        function test_a_disabled_head_cannot_be_operated_but_is_reset() {
            dbEvent.head2Enable = false
            show("headInit")
            var panel = item("head2")
            verify(!panel.enabled)
            var s = panel.rotationControl.slider
            mouseClick(s, s.width * 0.9, s.height / 2)
            compare(s.value, 0)
            compare(count(manualSpy, { head: "setRotation", chl: 2, rotation: s.value }), 0)
            s.value = 45   // as left by an earlier session
            clearSpies()
            manualEvent.currentPage = "ucamInit"
            compare(count(manualSpy, { head: "setRotation", chl: 2, rotation: 0 }), 1)
        }

        // ---- the camera pages ----

        function test_camera_pages_data() {
            return [
                { tag: "Ucam", current: "ucamInit", page: "pageUcam", to: 40, step: 1, property: "ucamExp", value: 20 },
                { tag: "Dcam", current: "dcamInit", page: "pageDcam", to: 4, step: 0.1, property: "dcamExp", value: 2.5 }
            ]
        }
        function test_camera_pages(data) {
            show("headInit")
            manualEvent.currentPage = data.current
            compare(messages(imgSpy), [canon({ srv: "OpenVideo", cam: data.tag, chl: data.tag + "Preview" })])
            var page = item(data.page)
            var s = page.exposure.slider
            compare(s.from, 1)
            compare(s.to, data.to)
            compare(s.stepSize, data.step)
            s.value = data.value
            compare(imgEvent[data.property], data.value)
            var view = findChild(page, "view")
            mouseClick(findChild(page, "sizeButton"))
            compare(view.state, "full screen")
            manualEvent.currentPage = "peelInit"
            compare(messages(imgSpy)[1], canon({ srv: "CloseVideo", cam: data.tag }))
            compare(view.state, "init")
        }

        // ---- the peeler page ----

        // A click on each drawn slot (at its place in the picture: 29 slots 29.7 px apart from x 8,
        // 24 px wide) chooses and shows its own stack without peeling; "剥料" peels the shown one.
        function test_peel_slots_data() {
            return [{ tag: "left", bank: "leftBank", name: function (k) { return "L-" + (k < 10 ? "0" : "") + k } },
                    { tag: "right", bank: "rightBank", name: function (k) { var n = 30 - k; return "R-" + (n < 10 ? "0" : "") + n } }]
        }
        function test_peel_slots(data) {
            show("peelInit")
            var bank = item(data.bank)
            for (var k = 1; k <= 29; ++k) {
                mouseClick(bank, 8 + (k - 1) * 29.7 + 12, 75)
                compare(item("shownStack").text, data.name(k), "drawn slot " + k)
                compare(findChild(bank, "slot" + data.name(k).slice(2).replace(/^0/, "")).border.color.toString(), "#c30d23")
            }
            compare(manualSpy.count, 0)
            mouseClick(bank, 8 + 2 * 29.7 + 12, 75)
            mouseClick(item("peelButton"))
            compare(messages(manualSpy), [canon({ peel: "start", name: data.name(3) })])
        }
    }
}
