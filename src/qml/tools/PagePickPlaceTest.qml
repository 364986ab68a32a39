import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "tools.js" as ToolsPage

// The vision pick-and-place page: the top camera taught over a position of the platform (the camera
// teach controls), a part picked there with the chosen head, aligned on the line sensor or the
// platform camera, and placed at a position taught the same way; a slider for the nozzle's height and
// the nozzle-change position. Opening (200 ms after the page shows) fills the algorithm list, starts
// the air pump and brings the camera over the pair; hiding initialises the head, closes the camera and
// stops the pump (and a pending opening). A height that is no number within -40 .. 40 is refused.
Rectangle {
    id: pickPage
    color: "white"
    border.color: "#9fb3c8"
    radius: 8

    property int chl: 1
    property bool shown: false
    // The taught pair: the teach controls store it and post its "Locate" request (with "cancel").
    property alias valueX: teach.valueX
    property alias valueY: teach.valueY
    readonly property alias algorithms: algoBox.model
    readonly property alias heightSlider: heightSlider

    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function locate() {
        securityEvent.cppMsg = { "srv": "Locate", "offset": Qt.point(valueX, valueY), "speed": movingSpeed.value }
    }
    // The first field whose text is no height within -40 .. 40 shows its tips; true when all pass.
    function heightsPass(fields) {
        for (var i = 0; i < fields.length; ++i)
            if (isNaN(ToolsPage.heightOf(fields[i].field.text))) {
                tips(fields[i].tips)
                return false
            }
        return true
    }
    function pick() {
        if (!heightsPass([{ field: pickHeight, tips: qsTr("取料高度范围请设置在±40内!") },
                          { field: holdingHeight, tips: qsTr("持料高度范围请设置在±40内!") }]))
            return
        toolsEvent.cppMsg = {
            "pickTest": "start", "chl": chl, "offset": Qt.point(valueX, valueY), "thickness": 0.5,
            "targetRotation": targetRotation.text, "pickHeight": pickHeight.text, "pickSpeed": pickSpeed.value,
            "movingSpeed": movingSpeed.value, "holdingHeight": holdingHeight.text, "align": alignBox.currentText,
            "ccd": scanHeight.currentText + scanRange.currentText, "dcam": algoBox.currentText
        }
    }
    function place() {
        if (!heightsPass([{ field: placeHeight, tips: qsTr("贴料高度范围请设置在±40内!") },
                          { field: holdingHeight, tips: qsTr("持料高度范围请设置在±40内!") }]))
            return
        toolsEvent.cppMsg = {
            "placeTest": "start", "chl": chl, "offset": Qt.point(valueX, valueY), "placeSpeed": placeSpeed.value,
            "movingSpeed": movingSpeed.value, "placeHeight": placeHeight.text, "holdingHeight": holdingHeight.text
        }
    }
    function open() {
        algoBox.model = ToolsPage.algorithmsOf(runpy.callFunc("file.dcam_algo_list", []))
        securityEvent.airPum = true
        algoBox.currentIndex = 0
        locate()
    }

    Timer {
        id: opening
        objectName: "opening"
        interval: 200
        onTriggered: pickPage.open()
    }
    onVisibleChanged: {
        heightSlider.value = -5
        teach.enlarged = false
        if (visible) {
            shown = true
            opening.restart()
            return
        }
        opening.stop()
        // Only a page that was shown has anything to undo (a page made hidden has not).
        if (!shown)
            return
        shown = false
        securityEvent.cppMsg = { "srv": "InitHead" }
        imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" }
        securityEvent.airPum = false
    }
    Connections {
        target: toolsEvent
        function onQmlMsgChanged(msg) {
            if (msg.clearHeight !== undefined)
                heightSlider.value = 0
        }
    }

    Text { x: 20; y: 16; text: qsTr("视觉机械手"); font.pixelSize: 28; color: "#1f3550" }

    CameraTeach {
        id: teach
        objectName: "teach"
        x: 30
        y: 70
        pairKind: "offset"
        requestForm: "offsetCancel"
        enlarge: "wide"
        showSliders: true
        speed: movingSpeed.value
    }
    Column {
        x: 30
        y: teach.y + teach.height + 10
        spacing: 6
        Row {
            spacing: 10
            Button { objectName: "fullScreen"; text: teach.enlarged ? qsTr("还原") : qsTr("全屏"); onClicked: teach.enlarged = !teach.enlarged }
            Button { objectName: "open"; text: qsTr("打开"); onClicked: imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" } }
            Button { objectName: "shut"; text: qsTr("关闭"); onClicked: imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" } }
        }
    }

    Grid {
        x: pickPage.width - 760
        y: 70
        columns: 2
        rowSpacing: 8
        columnSpacing: 12

        Text { text: qsTr("选择贴装头:"); font.pixelSize: 20 }
        ComboBox {
            objectName: "headBox"
            width: 160
            model: ["Head1", "Head2"]
            onCurrentTextChanged: {
                securityEvent.cppMsg = { "srv": "InitHead" }
                pickPage.chl = ToolsPage.headNumber(currentText)
                heightSlider.value = -5
            }
        }
        Text { text: qsTr("矫正方式:"); font.pixelSize: 20 }
        ComboBox { id: alignBox; objectName: "alignBox"; width: 160; model: ["3DSensor", "Camera"] }
        Text { text: alignBox.currentText === "3DSensor" ? qsTr("CCD矫正方式:") : qsTr("下相机矫正方式:"); font.pixelSize: 20 }
        Item { width: 1; height: 1 }
        Text { visible: alignBox.currentText === "3DSensor"; text: qsTr("扫描高度:"); font.pixelSize: 20 }
        ComboBox {
            id: scanHeight
            objectName: "scanHeight"
            visible: alignBox.currentText === "3DSensor"
            width: 160
            model: ["Top=0.05;", "Top=0.1;", "Top=0.15;", "Top=0.2;", "Middle;", "Bottom=0.1;", "Bottom=0.2;"]
        }
        Text { visible: alignBox.currentText === "3DSensor"; text: qsTr("扫描范围:"); font.pixelSize: 20 }
        ComboBox {
            id: scanRange
            objectName: "scanRange"
            visible: alignBox.currentText === "3DSensor"
            width: 160
            model: ["Range=45;", "Range=90;", "Range=180;"]
        }
        Text { visible: alignBox.currentText === "Camera"; text: qsTr("算法:"); font.pixelSize: 20 }
        ComboBox { id: algoBox; objectName: "algoBox"; visible: alignBox.currentText === "Camera"; width: 160; model: [] }

        Text { text: qsTr("目标角度:"); font.pixelSize: 20 }
        TextField { id: targetRotation; objectName: "targetRotation"; width: 120; text: "0"; validator: DoubleValidator { bottom: -180; top: 180 } }
        Text { text: qsTr("持料高度:"); font.pixelSize: 20 }
        TextField { id: holdingHeight; objectName: "holdingHeight"; width: 120; text: "-5"; validator: DoubleValidator { bottom: -40; top: 40 } }
        Text { text: qsTr("取料高度:"); font.pixelSize: 20 }
        TextField { id: pickHeight; objectName: "pickHeight"; width: 120; text: String(dbEvent.pickHeightBase); validator: DoubleValidator { bottom: -40; top: 40 } }
        Text { text: qsTr("贴料高度:"); font.pixelSize: 20 }
        TextField { id: placeHeight; objectName: "placeHeight"; width: 120; text: String(dbEvent.placeHeightBase); validator: DoubleValidator { bottom: -40; top: 40 } }

        Text { text: qsTr("取料速度:"); font.pixelSize: 20 }
        Row { Slider { id: pickSpeed; objectName: "pickSpeed"; width: 200; from: 1; to: 150; stepSize: 1; value: 100 } Text { text: pickSpeed.value + "%"; font.pixelSize: 18 } }
        Text { text: qsTr("移动速度:"); font.pixelSize: 20 }
        Row { Slider { id: movingSpeed; objectName: "movingSpeed"; width: 200; from: 1; to: 150; stepSize: 1; value: 100 } Text { text: movingSpeed.value + "%"; font.pixelSize: 18 } }
        Text { text: qsTr("贴料速度:"); font.pixelSize: 20 }
        Row { Slider { id: placeSpeed; objectName: "placeSpeed"; width: 200; from: 1; to: 150; stepSize: 1; value: 100 } Text { text: placeSpeed.value + "%"; font.pixelSize: 18 } }

        Button { objectName: "pick"; text: qsTr("取料"); onClicked: pickPage.pick() }
        Button { objectName: "place"; text: qsTr("贴料"); onClicked: pickPage.place() }
        Button { objectName: "initHead"; text: qsTr("贴头复位"); onClicked: securityEvent.cppMsg = { "srv": "InitHead" } }
        Button { objectName: "replace"; text: qsTr("更换吸嘴"); onClicked: toolsEvent.cppMsg = { "pickplace": "replace" } }
    }

    Column {
        x: pickPage.width - 120
        y: 70
        spacing: 6
        Text { text: qsTr("贴头升降:"); font.pixelSize: 18 }
        ESlider {
            id: heightSlider
            objectName: "heightSlider"
            orientation: Qt.Vertical
            handleOnly: true
            width: 44
            height: 500
            from: -34
            to: 5
            stepSize: 0.01
            value: -5
            onValueChanged: toolsEvent.cppMsg = { "head": "setHeight", "chl": pickPage.chl, "height": value }
        }
        Text { objectName: "heightText"; text: heightSlider.value.toFixed(2); font.pixelSize: 18 }
    }
}
