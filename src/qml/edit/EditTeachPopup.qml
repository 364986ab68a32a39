import QtQuick 2.12
import QtQuick.Controls 2.3
import "../base"
import "board.js" as Board

// The frame of the job-editing teach popups: the camera teach component in its job-editing variant
// (offset pair in millimetres posted as {"srv": "Locate", "head": "Ucam", "offset"}, the platform map
// in "global" mode, arrow step 0.025, clicks ignored while enlarged), the cross colour group, the
// "局部"/"全局" and enlarge buttons, a title and "保存". Every change of `valueX` or `valueY` posts
// one request, so setting both posts two and the Locate service carries out the newest. A popup
// opened with no place (placeUnknown(): a mark never taught) moves nothing until one is given.
Popup {
    id: popup
    font.pixelSize: 20
    // Shown over the whole window, also when opened from inside another popup.
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.NoAutoClose
    x: 60
    y: 20
    width: 1300
    height: 820
    // In a window smaller than the design the whole popup is shrunk to fit, controls included.
    transformOrigin: Popup.TopLeft
    scale: parent ? Math.min(1, (parent.width - x) / width, (parent.height - y) / height) : 1

    property real valueX: 0.0
    property real valueY: 0.0
    property string pcbTypeName: ""
    property string currentText: ""
    property string typeName: ""
    property string moveModel: "partial"
    property string previewState: "init"
    // The popups whose page keeps the preview running open none.
    property bool ownsVideo: true
    property alias teach: teach
    property alias unplaced: teach.unplaced
    property alias previewArea: overlay
    default property alias extra: side.data
    signal saved()

    property bool syncing: false
    function post() {
        securityEvent.cppMsg = { "srv": "Locate", "head": "Ucam", "offset": Qt.point(valueX, valueY) }
    }
    // A pair from the teach component: stored here without a second request.
    function takeFromTeach() { quietly(teach.valueX, teach.valueY) }
    function quietly(x, y) {
        var was = syncing
        syncing = true
        valueX = x
        valueY = y
        syncing = was
    }
    // The opener's pair: set, then one request.
    function place(x, y) {
        unplaced = false
        quietly(Number(x), Number(y))
        post()
    }
    // No pair to go to: the camera stays where it is, and the popup waits for a place.
    function placeUnknown() {
        quietly(0, 0)
        unplaced = true
    }
    onValueXChanged: {
        teach.valueX = valueX
        if (!syncing)
            post()
    }
    onValueYChanged: {
        teach.valueY = valueY
        if (!syncing)
            post()
    }
    onAboutToShow: {
        previewState = "init"
        if (ownsVideo)
            imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" }
    }
    onClosed: {
        if (ownsVideo)
            imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" }
    }

    background: Rectangle { color: "#e2eaf5"; radius: 12; border.color: "#9fb3c8" }

    Text {
        objectName: "title"
        x: 20
        y: 8
        text: popup.pcbTypeName
        font.pixelSize: 26
        color: "#1f3550"
    }
    Button {
        objectName: "closeButton"
        anchors.right: parent.right
        y: 4
        text: "✕"
        onClicked: popup.close()
    }
    Text {
        objectName: "positionLabel"
        x: 20
        y: 50
        text: popup.currentText + (popup.unplaced ? qsTr("未示教, 相机未移动: 请在全局平台图上点选其位置, 或输入 X 和 Y")
                                                  : teach.shownX + " , " + teach.shownY)
        font.pixelSize: 20
    }

    CameraTeach {
        id: teach
        objectName: "teach"
        x: 20
        y: 84
        pairKind: "offset"
        requestForm: "head"
        enlarge: "ignore"
        enlarged: popup.previewState === "full screen"
        showMap: popup.moveModel === "global"
        step: 0.025
        onValueXChanged: popup.takeFromTeach()
        onValueYChanged: popup.takeFromTeach()
    }
    // The cross in the colour of `cameraCross`, over the teach component's own.
    Item {
        id: overlay
        objectName: "crossOverlay"
        x: teach.x
        y: teach.y
        width: teach.previewWidth
        height: teach.previewHeight
        readonly property color crossColor: Board.crossColor(editEvent.cameraCross)
        Rectangle { width: 1; height: parent.height; x: Math.floor(parent.width / 2); color: overlay.crossColor }
        Rectangle { width: parent.width; height: 1; y: Math.floor(parent.height / 2); color: overlay.crossColor }
    }

    Column {
        id: side
        x: 1020
        y: 84
        spacing: 10
        Button {
            objectName: "moveModelButton"
            visible: popup.previewState === "init"
            text: popup.moveModel === "partial" ? qsTr("局部") : qsTr("全局")
            onClicked: popup.moveModel = popup.moveModel === "partial" ? "global" : "partial"
        }
        Button {
            objectName: "enlargeButton"
            text: popup.previewState === "init" ? qsTr("放大") : qsTr("还原")
            onClicked: popup.previewState = popup.previewState === "init" ? "full screen" : "init"
        }
        Column {
            objectName: "crossGroup"
            visible: popup.moveModel === "partial"
            Text { text: qsTr("选择十字光标颜色"); font.pixelSize: 18 }
            Repeater {
                model: [{ label: qsTr("默认"), value: "original" }, { label: qsTr("白色"), value: "white" },
                        { label: qsTr("黑色"), value: "black" }, { label: qsTr("红色"), value: "red" },
                        { label: qsTr("蓝色"), value: "blue" }]
                RadioButton {
                    objectName: "cross_" + modelData.value
                    text: modelData.label
                    checked: editEvent.cameraCross === modelData.value
                    onClicked: editEvent.cameraCross = modelData.value
                }
            }
        }
    }
    Button {
        objectName: "saveButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: qsTr("保存")
        font.pixelSize: 22
        onClicked: {
            popup.saved()
            popup.close()
        }
    }
}
