import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "../base/libformat.js" as Format

// Chooses the line-sensor scan of a footprint: a height and a range option, each shown on opening
// as the given string holds it (or none). "保存" emits saved(string); with `clearWhenEmpty` an
// empty choice gives the empty text, otherwise the string is always composed.
WindowPopup {
    id: chooser
    objectName: "scanChooser"

    property string value: ""
    property bool clearWhenEmpty: false
    readonly property alias heightBox: heightBox
    readonly property alias rangeBox: rangeBox
    signal saved(string text)

    function start(text) {
        value = String(text || "")
        open()
    }
    function composed() {
        return Format.composeScan(heightBox.currentIndex < 0 ? "" : heightBox.currentText,
                                  rangeBox.currentIndex < 0 ? "" : rangeBox.currentText, clearWhenEmpty)
    }
    function save() {
        saved(composed())
        close()
    }

    boxWidth: 460
    boxHeight: 300
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    onAboutToShow: {
        var s = Format.scan(value)
        heightBox.currentIndex = Format.heightOptions.indexOf(s.height)
        rangeBox.currentIndex = Format.rangeOptions.indexOf(s.range)
    }

    SensorInfo { id: help }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        PopupHead { title: qsTr("3D扫描参数"); onCloseClicked: chooser.close() }
        Row {
            spacing: 10
            Text { width: 140; text: qsTr("扫描高度: "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            ComboBox { id: heightBox; objectName: "heightBox"; width: 200; model: Format.heightOptions }
            Button { objectName: "helpButton"; text: "?"; width: 48; onClicked: help.open() }
        }
        Row {
            spacing: 10
            Text { width: 140; text: qsTr("扫描范围: "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            ComboBox { id: rangeBox; objectName: "rangeBox"; width: 200; model: Format.rangeOptions }
        }
        Button { objectName: "saveButton"; text: qsTr("保存"); onClicked: chooser.save() }
    }
}
