import QtQuick 2.4
import QtQuick.Controls 2.2
import "qrc:/base"

// What a job needs, by material: footprint, count and nozzle type, with a nozzle change that
// re-initialises the heads once the operator confirms it.
WindowPopup {
    id: popup
    objectName: "workSummary"
    property var rows: []      // {materiel, footprint, count, nozzle}

    boxWidth: 760
    boxHeight: 560
    boxColor: "#e2eaf5"
    boxRadius: 20

    function initHead() { securityEvent.cppMsg = { "srv": "InitHead" } }

    Text {
        x: 20 * popup.sx
        y: 14 * popup.sy
        font.pixelSize: 26 * popup.sy
        text: qsTr("工作总结")
    }
    Image {
        objectName: "closeMark"
        width: 50 * popup.sy
        height: width
        anchors.right: parent.right
        source: "qrc:/base/main/close.png"
        MouseArea {
            anchors.fill: parent
            onClicked: popup.close()
        }
    }
    ListView {
        objectName: "summaryList"
        x: 20 * popup.sx
        y: 70 * popup.sy
        width: parent.width - 40 * popup.sx
        height: parent.height - 160 * popup.sy
        clip: true
        header: Row {
            Repeater {
                model: [qsTr("物料"), qsTr("封装"), qsTr("数量"), qsTr("吸嘴型号")]
                Text { width: 170 * popup.sx; font.pixelSize: 20 * popup.sy; font.bold: true; text: modelData }
            }
        }
        model: popup.rows
        delegate: Row {
            Repeater {
                model: [modelData.materiel, modelData.footprint, modelData.count, modelData.nozzle]
                Text { width: 170 * popup.sx; font.pixelSize: 20 * popup.sy; text: String(modelData) }
            }
        }
    }
    Button {
        objectName: "replaceButton"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - height - 20 * popup.sy
        height: 56 * popup.sy
        font.pixelSize: 20 * popup.sy
        text: qsTr("更换吸嘴")
        onClicked: {
            workEvent.cppMsg = { "nozzle": "replace" }
            confirm.open()
        }
    }
    ConfirmBox {
        id: confirm
        objectName: "summaryConfirm"
        message.text: qsTr("更换吸嘴然后点击确定")
        message.color: "red"
        button.text: qsTr("确定")
        onClicked: popup.initHead()
        onClosed: popup.initHead()
    }
}
