import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "封装模糊匹配": the imported footprint names with the library name proposed for each; the checked
// lines are handed on as {position: [imported, proposed]}.
WindowPopup {
    id: popup
    objectName: "matchPopup"

    signal replaced(var pairs)
    readonly property alias lines: lines

    // Takes the answer of the matching function; only names whose proposal differs are offered.
    function start(answer) {
        lines.clear()
        if (answer && typeof answer === "object") {
            for (var key in answer) {
                var pair = answer[key]
                if (Array.isArray(pair) && pair.length === 2 && String(pair[0]) !== String(pair[1]))
                    lines.append({ "imported": String(pair[0]), "proposed": String(pair[1]), "checked": "false" })
            }
        }
        if (lines.count === 0) {
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("无数据匹配!") }
            return false
        }
        open()
        return true
    }
    function replace() {
        var pairs = {}
        for (var i = 0; i < lines.count; ++i) {
            var line = lines.get(i)
            if (line.checked === "true")
                pairs[String(i)] = [line.imported, line.proposed]
        }
        replaced(pairs)
        close()
    }

    boxWidth: 760
    boxHeight: 640
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    ListModel { id: lines }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        PopupHead { title: qsTr("封装模糊匹配"); onCloseClicked: popup.close() }
        Row {
            Text { width: 300; text: qsTr("封装名"); font.pixelSize: 20; font.bold: true }
            Text { width: 300; text: qsTr("匹配名"); font.pixelSize: 20; font.bold: true }
            Text { width: 100; text: qsTr("勾选"); font.pixelSize: 20; font.bold: true }
        }
        ListView {
            objectName: "matchList"
            width: parent.width
            height: parent.height - y - 70
            clip: true
            model: lines
            delegate: Row {
                height: 44
                Text { width: 300; text: imported + "  →"; font.pixelSize: 18; elide: Text.ElideRight }
                Text { width: 300; text: proposed; font.pixelSize: 18; elide: Text.ElideRight }
                CheckBox {
                    objectName: "check" + index
                    checked: model.checked === "true"
                    onToggled: lines.setProperty(index, "checked", checked ? "true" : "false")
                }
            }
        }
        Button {
            objectName: "replaceButton"
            text: qsTr("替换")
            font.pixelSize: 20
            onClicked: popup.replace()
        }
    }
}
