import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "取料高度测试" / "贴料高度测试": brings a head over the stack (pick) or over the board's default
// origin (place) and lowers its nozzle with the slider, so the operator sees how deep it must go.
// The value shown is the slider's depth less the machine's base height (and, placing, the board's
// thickness); the operator types it into the settings. Every close lifts the heads again.
WindowPopup {
    id: test
    objectName: "heightTest"

    property bool placing: false
    property string stack: ""
    readonly property var heads: (dbEvent.head1Enable ? ["Head1"] : []).concat(dbEvent.head2Enable ? ["Head2"] : [])
    readonly property alias slider: slider
    readonly property alias headBox: headBox
    readonly property string shown: (Number(slider.value.toFixed(2))
        - (placing ? dbEvent.placeHeightBase + editEvent.pcbThickness : dbEvent.pickHeightBase)).toFixed(2)

    function locateHead(head) {
        if (head === undefined || head === "")
            return
        var msg = { "srv": "Locate", "head": head }
        if (placing)
            msg.name = "DefaultPcbOrigin"
        else
            msg.stack = stack
        securityEvent.cppMsg = msg
        slider.value = 0
    }
    function height(value) {
        var head = String(headBox.currentText)
        editEvent.cppMsg = { "head": "setHeight", "chl": Number(head.replace("Head", "")), "height": value }
    }

    boxWidth: 480
    boxHeight: 720
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    onOpened: { headBox.currentIndex = 0; locateHead(headBox.currentText) }
    onClosed: {
        slider.value = 0
        securityEvent.cppMsg = { "srv": "InitHead" }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        PopupHead { title: test.placing ? qsTr("贴料高度测试") : qsTr("取料高度测试"); onCloseClicked: test.close() }
        Row {
            spacing: 8
            Text { text: qsTr("选择贴装头:"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            ComboBox { id: headBox; objectName: "headBox"; model: test.heads; onActivated: test.locateHead(currentText) }
        }
        Row {
            spacing: 12
            Text { text: qsTr("高度:"); font.pixelSize: 20 }
            ESlider {
                id: slider
                objectName: "slider"
                orientation: Qt.Vertical
                handleOnly: true
                width: 44
                height: 480
                from: -40
                to: 10
                stepSize: 0.1
                value: 0
                onValueChanged: if (test.opened) test.height(value)
            }
            Text { objectName: "shown"; text: test.shown; font.pixelSize: 24 }
        }
    }
}
