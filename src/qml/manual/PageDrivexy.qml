import QtQuick 2.4
import QtQuick.Controls 2.3
import "../base"

// The gantry page: two sliders move the top camera over the platform (millimetres from the origin,
// 100 counts inside each travel limit), a click on the machine's picture sets both, and "XY复位"
// has the origin found again. The ranges come from the LinerEncoder rows, looked up by name, when
// the page is shown; without a row or a usable scale the sliders stay disabled.
Item {
    id: page
    width: 1500
    height: 900

    property bool ready: false
    property real xFrom: 0
    property real xTo: 0
    property real yFrom: 0
    property real yTo: 0
    // While the ranges are being set, a slider's clamp moves nothing.
    property bool computing: false
    readonly property int pictureWidth: 1120
    readonly property int pictureHeight: 710

    function row(name) {
        var rows = settingDB.query("SELECT [X], [Y] FROM [LinerEncoder] WHERE [Name] = ?", [name])
        if (rows.length < 1)
            return null
        var x = Number(rows[0].X), y = Number(rows[0].Y)
        if (rows[0].X === null || rows[0].Y === null || rows[0].X === "" || rows[0].Y === "" || !isFinite(x) || !isFinite(y))
            return null
        return { x: x, y: y }
    }

    function computeRanges() {
        var origin = row("Origin"), min = row("Min"), max = row("Max")
        var sx = dbEvent.linScaleX, sy = dbEvent.linScaleY
        if (!origin || !min || !max || !(sx > 0) || !(sy > 0) || !isFinite(sx) || !isFinite(sy)) {
            console.warn("PageDrivexy: no gantry ranges: a LinerEncoder row (Origin, Min, Max) or a scale is missing")
            ready = false
            return
        }
        computing = true
        xFrom = (min.x - origin.x + 100) / sx
        xTo = (max.x - origin.x - 100) / sx
        yFrom = (min.y - origin.y + 100) / sy
        yTo = (max.y - origin.y - 100) / sy
        computing = false
        ready = true
    }

    function locate() {
        if (computing || !ready)
            return
        securityEvent.cppMsg = { "srv": "Locate", "offset": Qt.point(Math.trunc(xSlider.value), Math.trunc(ySlider.value)) }
    }

    // "XY复位" leaves the gantry at the origin: the sliders show it without a move of their own.
    function showOrigin() {
        computing = true
        xSlider.value = 0
        ySlider.value = 0
        computing = false
    }

    // Where a click on the machine's picture puts the top camera.
    function clickAt(px, py) {
        xSlider.value = (xTo - xFrom) / pictureWidth * (px - 25) + xFrom
        ySlider.value = (yTo - yFrom) / pictureHeight * (pictureHeight - py - 50) + yFrom
    }

    onVisibleChanged: {
        if (visible)
            computeRanges()
    }

    Image {
        id: picture
        objectName: "machinePicture"
        width: page.pictureWidth
        height: page.pictureHeight
        source: "machine.png"
        MouseArea {
            anchors.fill: parent
            enabled: page.ready
            onClicked: page.clickAt(mouse.x, mouse.y)
        }
    }

    ESlider {
        id: ySlider
        objectName: "ySlider"
        anchors.left: picture.right
        anchors.leftMargin: 30
        height: picture.height
        width: 44
        orientation: Qt.Vertical
        enabled: page.ready
        from: page.yFrom
        to: page.yTo
        stepSize: 1
        value: 0
        onValueChanged: page.locate()
    }
    Text {
        anchors.left: ySlider.right
        anchors.leftMargin: 10
        anchors.verticalCenter: ySlider.verticalCenter
        text: "Y: " + Math.trunc(ySlider.value)
        font.pixelSize: 22
        color: "#1f3550"
    }

    ESlider {
        id: xSlider
        objectName: "xSlider"
        anchors.top: picture.bottom
        anchors.topMargin: 20
        width: picture.width
        height: 44
        enabled: page.ready
        from: page.xFrom
        to: page.xTo
        stepSize: 1
        value: 0
        onValueChanged: page.locate()
    }
    Row {
        anchors.top: xSlider.bottom
        anchors.topMargin: 10
        spacing: 40
        Text {
            text: "X: " + Math.trunc(xSlider.value)
            font.pixelSize: 22
            color: "#1f3550"
            height: 60
            verticalAlignment: Text.AlignVCenter
        }
        Button {
            objectName: "buttonInitCoordinate"
            text: qsTr("XY复位")
            font.pixelSize: 24
            width: 200; height: 60
            onClicked: {
                manualEvent.cppMsg = { "InitCoordinate": "start" }
                page.showOrigin()
            }
        }
    }
}
