import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "../base/libformat.js" as Format

// Chooses the platform-camera alignment of a footprint: an algorithm of "file.dcam_algo_list", shown
// on opening as the given string names it (or none), and P1..P3, which keep what was typed last and
// are never read from the string. An empty field counts as 0. "保存" emits saved(string); with `clearWhenEmpty` no algorithm gives
// the empty text.
WindowPopup {
    id: chooser
    objectName: "cameraChooser"

    property string value: ""
    property bool clearWhenEmpty: false
    property var algorithms: []
    readonly property alias algorithm: algorithmBox
    readonly property alias p1: p1Row.field
    readonly property alias p2: p2Row.field
    readonly property alias p3: p3Row.field
    signal saved(string text)

    function start(text) {
        value = String(text || "")
        open()
    }
    function composed() {
        return Format.composeCamera(algorithmBox.currentIndex < 0 ? "" : algorithmBox.currentText,
                                    p1Row.field.text, p2Row.field.text, p3Row.field.text, clearWhenEmpty)
    }
    function save() {
        saved(composed())
        close()
    }

    boxWidth: 460
    boxHeight: 400
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    onAboutToShow: {
        var answer = runpy.callFunc("file.dcam_algo_list", [])
        algorithms = Array.isArray(answer) ? answer.map(String) : []
        algorithmBox.currentIndex = algorithms.indexOf(Format.cameraAlgorithm(value))
    }

    // A whole-number field that refuses, while typing, a value above `high`; one below `low` is
    // kept as typed.
    component NumberRow: Row {
        property alias label: labelText.text
        property int low: 0
        property int high: 0
        readonly property alias field: field
        spacing: 10
        Text { id: labelText; width: 120; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
        TextField {
            id: field
            property string kept: "0"
            objectName: labelText.text
            width: 120
            text: "0"
            inputMethodHints: Qt.ImhDigitsOnly
            onTextChanged: {
                if (text !== "" && (!/^[0-9]+$/.test(text) || Number(text) > parent.high))
                    text = kept
                else
                    kept = text
            }
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        PopupHead { title: qsTr("相机扫描参数"); onCloseClicked: chooser.close() }
        Row {
            spacing: 10
            Text { width: 120; text: qsTr("算法: "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            ComboBox { id: algorithmBox; objectName: "algorithmBox"; width: 240; model: chooser.algorithms }
        }
        NumberRow { id: p1Row; label: "P1:"; low: 0; high: 255 }
        NumberRow { id: p2Row; label: "P2:"; low: 40; high: 150 }
        NumberRow { id: p3Row; label: "P3:"; low: 10; high: 70 }
        Button { objectName: "saveButton"; text: qsTr("保存"); onClicked: chooser.save() }
    }
}
