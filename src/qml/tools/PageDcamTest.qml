import QtQuick 2.12
import QtQuick.Controls 2.2
import "tools.js" as ToolsPage

// The platform-camera page: a part picked at the position confirmed on the top-camera page and
// brought over the platform camera, its nozzle height and valve, the camera's angle against the
// gantry, a saved picture, and the part-recognition test with its results over the live picture.
// Opening (50 ms after the page shows) fills the head list with the enabled heads, copies the
// camera's scale for the test, starts the air pump and fills the algorithm list; hiding initialises
// the head, closes the camera and stops the pump (and a pending opening, which would start the pump
// on a page already left). With no head enabled the head controls send nothing.
Rectangle {
    id: dcamPage
    color: "white"
    border.color: "#9fb3c8"
    radius: 8

    property int chl: 1
    property bool shown: false
    readonly property bool hasHead: headBox.count > 0
    readonly property alias heads: headBox.model
    readonly property alias algorithms: algoBox.model

    function request(msg) { toolsEvent.cppMsg = msg }
    function headRequest(msg) {
        if (!hasHead)
            return
        msg.chl = chl
        request(msg)
    }
    function shootingHeight() { return (dbEvent.shootingHeightBase + Number(thickness.text)).toFixed(2) }
    function open() {
        headBox.model = ToolsPage.headsOf(dbEvent)
        headBox.currentIndex = headBox.count > 0 ? 0 : -1
        toolsEvent.dcamScale = dbEvent.dcamScale
        securityEvent.airPum = true
        nozzleHeight.text = shootingHeight()
        algoBox.model = ToolsPage.algorithmsOf(runpy.callFunc("file.dcam_algo_list", []))
    }

    Timer {
        id: opening
        objectName: "opening"
        interval: 50
        onTriggered: dcamPage.open()
    }
    onVisibleChanged: {
        view.enlarged = false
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
        imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Dcam" }
        securityEvent.airPum = false
    }

    Text { x: 20; y: 16; text: qsTr("下相机测试"); font.pixelSize: 28; color: "#1f3550" }

    Column {
        x: 30
        y: 70
        spacing: 14

        Text { text: qsTr("芯片所用贴头和气阀开关 : "); font.pixelSize: 22; color: "#1f3550" }
        Row {
            spacing: 10
            Text { text: qsTr("贴头 : "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            ComboBox {
                id: headBox
                objectName: "headBox"
                width: 140
                model: []
                onCurrentTextChanged: {
                    if (currentText === "")
                        return
                    dcamPage.chl = ToolsPage.headNumber(currentText)
                    securityEvent.cppMsg = { "srv": "InitHead" }
                }
            }
            Button { objectName: "suck"; text: qsTr("吸气"); onClicked: dcamPage.headRequest({ "dcamTest": "valve", "valve": "Suck" }) }
            Button { objectName: "blow"; text: qsTr("吹气"); onClicked: dcamPage.headRequest({ "dcamTest": "valve", "valve": "Blow" }) }
            Button { objectName: "close"; text: qsTr("关闭"); onClicked: dcamPage.headRequest({ "dcamTest": "valve", "valve": "Close" }) }
        }
        Button {
            objectName: "move2Dcam"
            text: qsTr("移动到下相机处")
            onClicked: dcamPage.headRequest({ "dcamTest": "move2Dcam" })
        }
        Row {
            spacing: 8
            Text { text: qsTr("拍摄高度:"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            TextField { objectName: "shootingBase"; width: 90; readOnly: true; text: String(dbEvent.shootingHeightBase) }
            Text { text: "+"; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            Text { text: qsTr("芯片厚度:"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: thickness
                objectName: "thickness"
                width: 90
                text: "0.8"
                validator: RegExpValidator { regExp: /^-?\d+(\.\d+)?$/ }
                onEditingFinished: nozzleHeight.text = dcamPage.shootingHeight()
            }
            Text { text: "="; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            Text { text: qsTr("贴头高度:"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: nozzleHeight
                objectName: "nozzleHeight"
                width: 90
                text: "-31.5"
                validator: RegExpValidator { regExp: /^-?\d+(\.\d+)?$/ }
            }
        }
        Row {
            spacing: 10
            Button { objectName: "up"; text: qsTr("上升"); onClicked: dcamPage.headRequest({ "dcamTest": "setHeight", "height": -5 }) }
            Button { objectName: "down"; text: qsTr("下降"); onClicked: dcamPage.headRequest({ "dcamTest": "setHeight", "height": nozzleHeight.text }) }
        }

        Text { text: qsTr("下相机测试 :"); font.pixelSize: 22; color: "#1f3550" }
        Row {
            spacing: 10
            Text { text: qsTr("下相机矫正方式 :"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            ComboBox { id: algoBox; objectName: "algoBox"; width: 180; model: [] }
            Button {
                objectName: "testAlgorithm"
                text: qsTr("算法测试")
                onClicked: dcamPage.request({ "dcamTest": "testAlgorithm", "way": algoBox.currentText })
            }
        }
        Row {
            spacing: 10
            Button { objectName: "calAngle"; text: qsTr("角度测试"); onClicked: dcamPage.headRequest({ "dcamTest": "calAngle" }) }
            Button { objectName: "saveImg"; text: qsTr("保存图片"); onClicked: dcamPage.request({ "dcamTest": "saveImg" }) }
        }
        Row {
            spacing: 8
            Text { text: qsTr("比例系数"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                objectName: "scale"
                width: 100
                text: String(toolsEvent.dcamScale)
                validator: RegExpValidator { regExp: /^-?\d+(\.\d+)?$/ }
                onEditingFinished: toolsEvent.dcamScale = Number(text)
            }
            Text { text: qsTr("焦距"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                objectName: "focus"
                width: 80
                text: String(imgEvent.dcamFocus)
                validator: IntValidator { bottom: 1; top: 100 }
                onEditingFinished: imgEvent.dcamFocus = Number(text)
            }
        }
        Row {
            spacing: 10
            Button { objectName: "open"; text: qsTr("打开"); onClicked: imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Dcam", "chl": "DcamPreview" } }
            Button { objectName: "shut"; text: qsTr("关闭"); onClicked: imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Dcam" } }
        }
    }

    CameraView {
        id: view
        objectName: "view"
        channel: "DcamPreview"
        x: dcamPage.width - width - 30
        y: 70
        Column {
            x: 8
            y: 8
            Repeater {
                model: [
                    { name: "angleLabel", text: "angle:" + toolsEvent.angle.toFixed(2) },
                    { name: "lengthLabel", text: "length:" + toolsEvent.length.toFixed(2) },
                    { name: "widthLabel", text: "width:" + toolsEvent.width.toFixed(2) },
                    { name: "centerLabel", text: "center:" + toolsEvent.center.x.toFixed(2) + ", " + toolsEvent.center.y.toFixed(2) }
                ]
                Text { objectName: modelData.name; text: modelData.text; color: "yellow"; font.pixelSize: 18 }
            }
        }
    }
}
