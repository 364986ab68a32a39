import QtQuick 2.4
import QtTest 1.2
import "qrc:/edit"

// The fiducial popup's "高级设置" capture on the working copy of "page.pcb", with the real "image"
// module: the live picture (a bright mark in the middle of a dark one) cropped around the mark and
// stored as the template of that mark's row alone, behind a block dialog, then handed to the editor
// to convert. Beside it stands the mark with the other number and index, which keeps its template.
Item {
    id: root
    width: 1920
    height: 1080

    property var dialogs: []

    EditFiducialTeachAndCapture { id: popup }

    Connections {
        target: dialogEvent
        function onQmlMsgChanged() {
            var m = dialogEvent.qmlMsg
            if (m && m.dialog)
                root.dialogs.push(m.dialog + " " + (m.opt || m.content || ""))
        }
    }

    TestCase {
        name: "FiducialCapture"
        when: windowShown

        function sql(text, values) { verify(editfileDB.execBound(text, values || []), text + ": " + editfileDB.lastError()) }
        function template(value, index) {
            return String(editfileDB.query("SELECT [Type] FROM [PCB] WHERE [Name] = 'PcbFiducial' AND [Value] = ? AND [Index] = ?",
                                           [value, index])[0].Type)
        }
        // A camera picture of 640 x 480 with a bright disc of `radius` pixels at (x, y), base64 PNG.
        function picture(x, y, radius) {
            return runpy.callScript("__import__('base64').b64encode(__import__('cv2').imencode('.png', __import__('cv2').circle("
                                    + "__import__('numpy').zeros((480, 640), 'uint8'), (" + x + ", " + y + "), " + radius
                                    + ", 255, -1))[1].tobytes()).decode('ascii')")
        }

        // A base64 PNG's [width, height].
        function size(text) {
            return runpy.callScript("list(__import__('cv2').imdecode(__import__('numpy').frombuffer(__import__('base64')"
                                    + ".b64decode('" + text + "'), 'uint8'), 0).shape[::-1])")
        }

        function initTestCase() {
            var path = runpy.callFunc("file.edit_backup", ["backup", "page.pcb"])
            verify(editfileDB.load(path), path)
        }
        function init() {
            sql("DELETE FROM [PCB] WHERE [Name] = 'PcbFiducial'")
            sql("INSERT INTO [PCB] ([Name], [Value], [Index], [Type]) VALUES ('PcbFiducial', '1', 2, 'old'), ('PcbFiducial', '2', 1, 'other')")
            popup.fdname = "PcbFiducial"
            popup.fdvalue = "1"
            popup.fdindex = "2"
            root.dialogs = []
            editEvent.cppMsg = {}
        }

        function test_a_mark_in_the_picture_becomes_its_template_data() {
            return [{ tag: "in the middle", x: 320, y: 240, radius: 20 }, { tag: "a little off", x: 300, y: 250, radius: 12 }]
        }
        function test_a_mark_in_the_picture_becomes_its_template(data) {
            var live = picture(data.x, data.y, data.radius)
            verify(typeof live === "string" && live.length > 0, "a picture made")
            imgEvent.enqueue("UcamPreview", runpy.str2Img(live))
            verify(popup.capture())
            compare(root.dialogs, ["block open", "block close"])
            // The crop of what the camera showed (compared as pictures: the texts may differ in encoding).
            var stored = template("1", 2)
            var crop = runpy.callFunc("image.crop_temp", [live])
            compare(runpy.img2Str(runpy.str2Img(stored)), runpy.img2Str(runpy.str2Img(crop)))
            // Cropped square about the mark, with a margin of half its size.
            var side = size(stored)
            compare(side[0], side[1])
            verify(side[0] > 2 * data.radius && side[0] < 4 * data.radius, String(side))
            compare(template("2", 1), "other")
            compare(editEvent.cppMsg, { "editOpt": "getCropTemp", "name": "PcbFiducial", "value": "1", "index": "2" })
        }
    }
}
