import QtQuick 2.12
import QtTest 1.2
import "qrc:/base"
import "qrc:/dialogs"
import "qrc:/edit"
import "qrc:/librarys"
import "qrc:/loginfo"
import "qrc:/manual"
import "qrc:/setting"
import "qrc:/tools"
import "qrc:/work"

// runner: language english
// One page of each folder under the English translation the program installs for the seeded
// language: each shows its labels in English and no text in Chinese (the databases hold none).
Item {
    id: root
    width: 1920
    height: 1080

    Component { id: widgets; Item { ConfirmBox {} PopUpSaveFile {} InputBoxForm {} SensorInfo {} TrayInfo {} } }
    Component { id: dialogs; Dialogs {} }
    Component { id: edit; PageEditForm {} }
    Component { id: librarys; PageLibrarysForm {} }
    Component { id: loginfo; PageLogInfoForm {} }
    Component { id: manual; PageManualForm {} }
    Component { id: setting; PageSettingForm {} }
    Component { id: tools; PageToolsForm {} }
    Component { id: work; PageWorkProcess {} }

    TestCase {
        name: "EnglishPages"
        when: windowShown

        // Every text under an object: children, popups' and views' content, each object once.
        function texts(top) {
            var seen = [], out = [], pending = [top]
            while (pending.length > 0) {
                var o = pending.shift()
                if (!o || seen.indexOf(o) >= 0)
                    continue
                seen.push(o)
                if (typeof o.text === "string" && o.text !== "")
                    out.push(o.text)
                if (typeof o.title === "string" && o.title !== "")
                    out.push(o.title)
                var lists = [o.data, o.children, o.contentChildren]
                for (var l = 0; l < lists.length; ++l)
                    for (var i = 0; lists[l] && i < lists[l].length; ++i)
                        pending.push(lists[l][i])
                if (o.contentItem)
                    pending.push(o.contentItem)
            }
            return out
        }

        function test_page_data() {
            return [
                { tag: "base", page: widgets, english: ["Message", "OK", "Text input", "Angle range", "Top", "Middle", "Bottom", "Upper left", "Point 1"] },
                { tag: "dialogs", page: dialogs, english: ["Tips", "Warning", "Alarm", "Nozzle information", "Save the job file?"] },
                { tag: "edit", page: edit, english: ["Job files", "New job file", "Back to job files"] },
                { tag: "librarys", page: librarys, english: ["Material library", "Footprint library", "Nozzle library"] },
                { tag: "loginfo", page: loginfo, english: ["Production log", "Update notes"] },
                { tag: "manual", page: manual, english: ["Head", "Top camera", "Platform camera", "Peeler", "XY drive", "Vacuum"] },
                { tag: "setting", page: setting, english: ["Linear encoder", "Head settings", "Platform", "Tray", "System"] },
                { tag: "tools", page: tools, english: ["Head test", "Tower lamp test", "Nozzle bank test"] },
                { tag: "work", page: work, english: ["Placement", "Pressure", "Start", "Pause", "Step", "Stop"] }
            ]
        }

        // Words as a technician says them: no placeholder column names, dates in English order,
        // units with values, on and off for options, one name for each of two different controls.
        function test_wording_data() {
            return [
                { tag: "coordinate list", page: edit, has: ["Extra 1", "Extra 6", "Show:", "Place from:", "Imported list", "Hand-made list"],
                  match: [/^ Current file: /], none: /Unused|Original coordinates|→→/ },
                { tag: "log calendar", page: loginfo, has: [], match: [/^\d{1,2}\/\d{4}$/], none: /Year|Month/ },
                { tag: "nozzle scan", page: dialogs, has: [], match: [/^ Head 1: .*, radius H .* mm, V .* mm$/], none: /--/ },
                { tag: "camera exposure", page: manual, has: ["Exposure"], match: [], none: /Light \(0-100\)/ },
                { tag: "options", page: setting, has: ["On", "Off"], match: [], none: /^(Open|Close)$/ }
            ]
        }
        function test_wording(data) {
            var page = data.page.createObject(root, { width: root.width, height: root.height })
            verify(page, data.tag)
            if (data.tag === "options")
                settingEvent.currentPage = "systemOptionsInit"
            wait(300)
            var shown = texts(page)
            data.has.forEach(function (t) { verify(shown.indexOf(t) >= 0, t + " in " + shown.join(" | ")) })
            data.match.forEach(function (m) {
                verify(shown.some(function (t) { return m.test(t) }), m + " in " + shown.join(" | "))
            })
            compare(shown.filter(function (t) { return data.none.test(t) }), [])
            page.destroy()
            wait(50)
        }

        function test_page(data) {
            var page = data.page.createObject(root, { width: root.width, height: root.height })
            verify(page, data.tag)
            wait(300)
            var shown = texts(page)
            for (var i = 0; i < data.english.length; ++i)
                verify(shown.indexOf(data.english[i]) >= 0, data.english[i] + " in " + shown.join(" | "))
            var chinese = shown.filter(function (t) { return /[\u4e00-\u9fff]/.test(t) })
            compare(chinese, [], "untranslated")
            page.destroy()
            wait(50)
        }
    }
}
