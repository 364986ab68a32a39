import QtQuick 2.12
import QtQuick.Controls 2.2
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/base"

// Every page form (each of its tabs) and every popup of the shell in a window of the main window's
// layout, in the language the page file names: at 1920 x 1080 each visible, enabled button and
// field shows without scrolling (only a list's own rows may scroll), a view that scrolls shows a
// scroll bar, and no text is cut or runs out of its box; at 1280 x 720 a page may need scrolling,
// but every button and field can still be reached (it lies inside the content of the views that
// hold it); the popups shrink to fit. The pages a finger operates (tools, library, log and the job
// pages) and their popups carry text of a touch screen's size.
Item {
    id: root
    width: 1920
    height: 1080

    // The main window's page area: below the title (50 of 1080) and the tab row (a thirteenth).
    PageArea {
        id: area
        y: root.height * 50 / 1080 + root.height / 13
        width: root.width
        height: root.height - y
    }

    TestCase {
        id: test
        name: "PageFit"
        when: windowShown

        readonly property var forms: [
            { url: "qrc:/manual/PageManualForm.qml", event: "manualEvent", key: "page" },
            { url: "qrc:/setting/PageSettingForm.qml", event: "settingEvent", key: "name" },
            { url: "qrc:/tools/PageToolsForm.qml", event: "toolsEvent", key: "value", touch: true },
            { url: "qrc:/librarys/PageLibrarysForm.qml", event: "libraryEvent", key: "page", touch: true },
            { url: "qrc:/loginfo/PageLogInfoForm.qml", event: "logEvent", key: "value", touch: true },
            { url: "qrc:/edit/PageEditForm.qml", event: "editEvent", key: "sub", touch: true }
        ]
        // The folders of the touch pages' own popups.
        readonly property var touchPopups: ["edit/", "work/", "librarys/", "tools/"]
        readonly property var popups: [
            "base/ChooseBulkMaterial", "base/ChooseTrayMaterial", "base/ChooseVibrationFeederMaterial",
            "base/ConfirmBox", "base/InputBoxForm", "base/MaterialChooser", "base/PopUpSaveFile", "base/SensorInfo",
            "base/TemplateChooser", "base/TrayInfo", "dialogs/Alert", "dialogs/Block", "dialogs/LogInfo",
            "dialogs/SaveFile", "dialogs/ScanNozzleInfo", "dialogs/Tips", "dialogs/Warning", "edit/CameraChooser",
            "edit/EditCoordinateCorrection", "edit/EditCorrectionLanuch", "edit/EditFiducialTeachAndCapture",
            "edit/EditManualTeach", "edit/EditPanelView", "edit/EditPcbPositionTeach", "edit/FiducialModel",
            "edit/FootprintChooser", "edit/NozzleTypeChooser", "edit/PopupAddFootprint", "edit/PopupColumnExchange",
            "edit/PopupComponentBatch", "edit/PopupComponentMaterial", "edit/PopupFootprintMatch",
            "edit/PopupFootprintParams", "edit/PopupHeightTest", "edit/PopupMaterialAdvanced", "edit/PopupMaterialCopy",
            "edit/PopupMaterialFootprint", "edit/PopupMaterialStack", "edit/PopupMaterialSync", "edit/PopupMoveToRow",
            "edit/PopupNozzleTypesInUse", "edit/ScanChooser", "librarys/PopupAddMateriel", "librarys/PopupChooseAccuracy",
            "librarys/PopupChooseFootprint", "librarys/PopupChoosePitch", "librarys/PopupChooseStack",
            "setting/ModifyStackBank", "setting/PopupDeleteStackBank", "setting/PopupNewStackBank",
            "setting/ShowDcamImage", "tools/PopupBulkBank", "tools/PopupExportBulk", "tools/PopupImportBulk",
            "work/WorkPickFailed", "work/WorkResume", "work/WorkSummary"
        ]

        // Buttons (anything pressable and checkable as a control) and text fields.
        function isControl(item) {
            var button = item.hasOwnProperty("autoExclusive") && item.hasOwnProperty("pressed")
            var field = item.hasOwnProperty("cursorPosition") && item.hasOwnProperty("readOnly")
            return button || field
        }
        // Whether no shown item below `item` waits for its next polish (positioners and layouts).
        function laidOut(item) {
            if (!item.visible)
                return true
            if (isPolishScheduled(item))
                return false
            for (var i = 0; i < item.children.length; ++i)
                if (!laidOut(item.children[i]))
                    return false
            return true
        }
        // Whether a view that `item` belongs to is a scrolling one: the Flickable whose content it is.
        function flickableOf(item) {
            var p = item.parent
            return p && p.parent && p.parent.contentItem === p && p.parent.hasOwnProperty("flickableDirection") ? p.parent : null
        }
        // The window rectangle the item can be brought into, or a text saying why it cannot: inside
        // each scrolling view the item must lie in its content, and the view itself in the window.
        function unreachable(item, size) {
            var node = item
            var rect = Qt.rect(0, 0, item.width, item.height)
            for (var p = item; p; p = p.parent) {
                var flick = flickableOf(p)
                if (!flick)
                    continue
                var r = node.mapToItem(flick.contentItem, rect.x, rect.y, rect.width, rect.height)
                var left = flick.originX, top = flick.originY
                if (r.x < left - 1 || r.y < top - 1 || r.x + r.width > left + Math.max(flick.contentWidth, flick.width) + 1
                        || r.y + r.height > top + Math.max(flick.contentHeight, flick.height) + 1)
                    return "outside the content of " + (flick.objectName || flick)
                node = flick
                rect = Qt.rect(0, 0, flick.width, flick.height)
            }
            var w = node.mapToItem(null, rect.x, rect.y, rect.width, rect.height)
            if (w.x < -1 || w.y < -1 || w.x + w.width > size.width + 1 || w.y + w.height > size.height + 1)
                return "at " + Math.round(w.x) + "," + Math.round(w.y) + " " + Math.round(w.width) + "x" + Math.round(w.height)
            return ""
        }
        // A list or grid of rows: its rows scroll by nature, a page's other items do not.
        function isItemView(flick) { return flick.hasOwnProperty("currentIndex") && flick.hasOwnProperty("model") }
        // At the design size: the item shows without scrolling, inside each view that holds it (but
        // a list's own rows) and inside the window; "" or why not.
        function hidden(item, size) {
            if (item.hasOwnProperty("textDocument"))
                return ""   // a text area scrolls its own lines
            for (var p = item; p; p = p.parent) {
                var flick = flickableOf(p)
                if (!flick || isItemView(flick))
                    continue
                var r = item.mapToItem(flick, 0, 0, item.width, item.height)
                if (r.x < -1 || r.y < -1 || r.x + r.width > flick.width + 1 || r.y + r.height > flick.height + 1)
                    return "not shown without scrolling " + (flick.objectName || flick)
            }
            var w = item.mapToItem(null, 0, 0, item.width, item.height)
            if (w.x < -1 || w.y < -1 || w.x + w.width > size.width + 1 || w.y + w.height > size.height + 1)
                return "at " + Math.round(w.x) + "," + Math.round(w.y) + " " + Math.round(w.width) + "x" + Math.round(w.height)
            return ""
        }
        // Shown items that fail a check, each as a text.
        function shownItems(item, test, out) {
            if (!item || !item.visible || item.opacity === 0)
                return out
            var why = test(item)
            if (why)
                out.push(why)
            for (var i = 0; i < item.children.length; ++i)
                shownItems(item.children[i], test, out)
            return out
        }
        // Whether an item lies in a view that scrolls (but the page area): there it may run on.
        function insideView(item) {
            for (var p = item.parent; p; p = p.parent) {
                var flick = flickableOf(p)
                if (flick && flick !== area)
                    return true
            }
            return false
        }
        // A text cut short, painted beyond its box or running out of the box that holds it (into its
        // neighbour's place); a label of a button included.
        function cutText(item) {
            if (!item.hasOwnProperty("truncated") || !item.hasOwnProperty("paintedWidth") || item.width <= 0
                    || typeof item.text !== "string" || item.text.trim() === "")
                return ""
            var wider = item.parent && item.parent.width > 0 && item.x + item.width > item.parent.width + 1
            if (!wider && !insideView(item)) {
                var w = item.mapToItem(null, 0, 0, item.width, item.height)
                wider = w.x + Math.min(item.width, item.paintedWidth + 2) > root.width + 1
            }
            if (item.truncated || item.paintedWidth > item.width + 1 || (item.lineCount > 1 && item.paintedHeight > item.height + 2)
                    || wider)
                return "'" + item.text + "' " + Math.round(item.paintedWidth) + "x" + Math.round(item.paintedHeight)
                        + " in " + Math.round(item.width) + "x" + Math.round(item.height)
            return ""
        }
        // A view whose content is larger than it keeps a scroll bar in sight in that direction (a
        // list of rows only sideways: its rows scroll by nature).
        function barless(item) {
            if (!item.hasOwnProperty("flickableDirection") || !item.interactive)
                return ""
            var bars = { vertical: !isItemView(item) && item.contentHeight > item.height + 1,
                         horizontal: item.contentWidth > item.width + 1 }
            for (var i = 0; i < item.children.length; ++i) {
                var c = item.children[i]
                if (c.hasOwnProperty("policy") && c.hasOwnProperty("orientation") && c.visible && c.policy === ScrollBar.AlwaysOn)
                    bars[c.orientation === Qt.Vertical ? "vertical" : "horizontal"] = false
            }
            return bars.vertical || bars.horizontal ? "scrolls without a scroll bar: " + (item.objectName || item) : ""
        }
        // Pixels of a control's text as it shows: a panel shrunk to fit shrinks its text with it.
        function textPixels(item) {
            var pixels = item.font.pixelSize > 0 ? item.font.pixelSize : item.font.pointSize * 96 / 72
            for (var p = item; p; p = p.parent)
                pixels *= p.scale
            return pixels
        }
        // The least text sizes a finger-operated page shows: a button's or field's text (in a table
        // row too), that of the main pages' buttons; any other text (labels, table headers and
        // cells), that of the library tables. The labels a picture draws on itself (the line-sensor
        // view) follow the picture's scale and are not counted.
        readonly property int touchPixels: 20
        readonly property int readPixels: 18
        function smallText(top, where) {
            var out = controls(top, []).filter(function (c) {
                return typeof c.text === "string" && c.text !== "" && textPixels(c) < touchPixels
            }).map(function (c) { return where + ": " + name(c) + " text of " + Math.round(textPixels(c)) + " px" })
            shownItems(top, function (t) {
                var label = t.hasOwnProperty("truncated") && typeof t.text === "string" && t.text.trim() !== ""
                return label && textPixels(t) < readPixels && !within(t, isPressable) && !within(t, isPicture)
                       ? "'" + t.text + "' text of " + Math.round(textPixels(t)) + " px" : ""
            }, []).forEach(function (why) { out.push(where + ": " + why) })
            return out
        }
        function isPressable(item) { return item.hasOwnProperty("pressed") && item.hasOwnProperty("hovered") }
        function isPicture(item) { return item.hasOwnProperty("compRotation") }
        function within(item, test) {
            for (var p = item.parent; p; p = p.parent)
                if (test(p))
                    return true
            return false
        }
        function controls(item, out) {
            if (!item || !item.visible || item.opacity === 0)
                return out
            if (isControl(item) && item.enabled && item.width > 0 && item.height > 0)
                out.push(item)
            for (var i = 0; i < item.children.length; ++i)
                controls(item.children[i], out)
            return out
        }
        function name(item) {
            return (item.objectName || "") + " '" + (item.text !== undefined ? String(item.text) : "") + "'"
        }
        function faults(top, where, size) {
            var found = controls(top, [])
            var out = []
            var design = size.width === 1920
            for (var i = 0; i < found.length; ++i) {
                var why = design ? hidden(found[i], size) : unreachable(found[i], size)
                if (why !== "")
                    out.push(where + ": " + name(found[i]) + " " + why)
            }
            if (design) {
                shownItems(top, function (t) { return cutText(t) || barless(t) }, []).forEach(function (why) {
                    out.push(where + ": " + why)
                })
            }
            return { count: found.length, faults: out }
        }

        // A job with a material of each stack kind, so the job pages show all they can.
        function initTestCase() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            verify(editfileDB.load(path), path)
            ;["LeftStack01", "VibrationFeeder01", "Tray01", "Bulk01"].forEach(function (stack) {
                verify(editfileDB.execBound("INSERT INTO [Materiel] ([Name], [Footprint], [Stack], [Pitch], [Accuracy], [PickHeight], "
                                            + "[PickSpeed], [PickRetry]) VALUES (?, 'R0603', ?, 4, 'Normal', 0, 100, 3)", [stack, stack]))
            })
            // A mark, a panel unit, an imported and a hand-made row and a component, so that the
            // editing pages' tables show a row each.
            verify(editfileDB.execBound("INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y]) "
                                        + "VALUES ('PcbFiducial', '1', 1, 10, 20)", []))
            verify(editfileDB.execBound("INSERT INTO [PanelList] ([Value], [X], [Y], [Rotation], [Skip], [Index]) "
                                        + "VALUES ('1', 0, 0, 0, 'False', 1)", []))
            ;["OriginalList", "ManualList"].forEach(function (list) {
                verify(editfileDB.execBound("INSERT INTO [" + list + "] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], "
                                            + "[Rotation], [Layer]) VALUES ('R1', '10k', 'R0603', 10.5, 20.25, 90, 'Top')", []))
            })
            verify(editfileDB.execBound("INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Materiel], [Footprint], "
                                        + "[Skip], [Panel]) VALUES ('R1', 10.5, 20.25, 90, 'LeftStack01', 'R0603', 'False', '1')", []))
            editEvent.currentFile = "page.pcb"
            editEvent.dbSync = true
            editEvent.compListExist = 0
        }
        // The states a tab is checked in: one per material on the materials page, the board page
        // once it shows its tables' rows, else one.
        function states(page, tab) {
            if (tab.sub === "pcb") {
                return [function () {
                    var tables = [findChild(page, "fiducialView"), findChild(page, "panelTable")]
                    tryVerify(function () { return tables.every(function (t) { return t.count > 0 }) }, 5000, "the board's tables")
                }]
            }
            if (tab.sub !== "materiel")
                return [function () {}]
            var materials = findChild(page, "PageNewEditMaterial")
            tryVerify(function () { return materials.model !== null }, 2000)
            materials.setFilter("All")
            var out = []
            for (var r = 0; r < materials.model.rowCount(); ++r)
                out.push(function (row) { return function () { materials.currentRow = row; materials.evaluate() } }(r))
            return out
        }

        function sizes() { return [{ tag: "1920x1080", width: 1920, height: 1080 }, { tag: "1280x720", width: 1280, height: 720 }] }
        function resize(data) {
            root.width = data.width
            root.height = data.height
            tryVerify(function () { return root.Window.window.width === data.width && root.Window.window.height === data.height }, 2000)
        }
        function cleanup() {
            root.width = 1920
            root.height = 1080
        }

        function test_pages_data() {
            var rows = []
            sizes().forEach(function (s) {
                forms.forEach(function (f) { rows.push({ tag: s.tag + " " + f.url.split("/").pop(), size: s, form: f }) })
            })
            return rows
        }
        function test_pages(data) {
            resize(data.size)
            var component = Qt.createComponent(data.form.url)
            compare(component.status, Component.Ready, component.errorString())
            var page = component.createObject(area.contentItem)
            page.anchors.fill = area.contentItem
            verify(page, data.form.url)
            var editTabs = [{ mode: "files", sub: "" }, { mode: "edit", sub: "coordinateList" }, { mode: "edit", sub: "pcb" },
                            { mode: "edit", sub: "materiel" }, { mode: "edit", sub: "component" }, { mode: "work", sub: "" }]
            var events = { manualEvent: manualEvent, settingEvent: settingEvent, toolsEvent: toolsEvent,
                           libraryEvent: libraryEvent, logEvent: logEvent }
            var tabs = data.form.event === "editEvent" ? editTabs : page.tabs
            verify(tabs.length > 0, "the form's tabs")
            var all = [], checked = 0
            for (var i = 0; i < tabs.length; ++i) {
                if (data.form.event === "editEvent") {
                    editEvent.currentPage = tabs[i].sub
                    pageEvent.filePage = tabs[i].mode
                } else {
                    events[data.form.event].currentPage = tabs[i][data.form.key]
                }
                var shown = states(page, tabs[i])
                for (var k = 0; k < shown.length; ++k) {
                    shown[k]()
                    // Positioners lay out at the next polish: a check before it reads the places of the
                    // previous state (a busy machine renders late).
                    tryVerify(function () { return laidOut(page) }, 5000, "layout of " + tabs[i].sub)
                    var where = (tabs[i][data.form.key] || tabs[i].mode) + (shown.length > 1 ? " " + k : "")
                    var result = faults(page, where, data.size)
                    checked += result.count
                    all = all.concat(result.faults)
                    if (data.form.touch && data.size.width === 1920)
                        all = all.concat(smallText(page, where))
                }
            }
            page.visible = false
            page.destroy()
            verify(checked > 0)
            all.forEach(function (f) { console.log("fit: " + f) })
            compare(all, [])
        }

        function test_popups_data() {
            var rows = []
            sizes().forEach(function (s) {
                popups.forEach(function (p) { rows.push({ tag: s.tag + " " + p, size: s, url: "qrc:/" + p + ".qml" }) })
            })
            return rows
        }
        function test_popups(data) {
            resize(data.size)
            var component = Qt.createComponent(data.url)
            compare(component.status, Component.Ready, component.errorString())
            // The models a page hands its popup before opening it.
            var inputs = {
                "EditManualTeach.qml": { manualList: editfileDB.model("ManualList"), manualRow: 0 },
                "EditPanelView.qml": { panelList: editfileDB.model("PanelList"), fiducialList: editfileDB.model("FiducialList") }
            }
            var popup = component.createObject(area, inputs[data.url.split("/").pop()] || {})
            verify(popup, data.url)
            popup.open()
            tryVerify(function () { return popup.opened }, 2000)
            var where = data.url.split("/").pop()
            var result = faults(popup.contentItem, where, data.size)
            var touch = touchPopups.some(function (folder) { return data.url.indexOf("qrc:/" + folder) === 0 })
            if (touch && data.size.width === 1920)
                result.faults = result.faults.concat(smallText(popup.contentItem, where))
            popup.close()
            popup.destroy()
            result.faults.forEach(function (f) { console.log("fit: " + f) })
            compare(result.faults, [])
        }
    }
}
