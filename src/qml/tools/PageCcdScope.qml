import QtQuick 2.4
import QtQuick.Controls 2.2
import QtCharts 2.3

// The line-sensor scope: a nozzle's sensor exposure, read and set, and one whole read-out of the
// sensor drawn as a line. Requests and replies go through "toolsEvent" (the scope tool).
Rectangle {
    id: scope
    color: "white"
    border.color: "#9fb3c8"
    radius: 8

    readonly property string chl: nozzle.currentText
    property alias exposureText: exposure.text
    readonly property alias series: series

    function send(msg) { toolsEvent.cppMsg = msg }
    function askExposure() { send({ "ccdScope": "getExp", "chl": scope.chl }) }

    // Replaces the drawn read-out with `data` ({"0": v0, ..., "1099": v1099}), in index order.
    function draw(data) {
        var indices = Object.keys(data).map(Number).sort(function (a, b) { return a - b })
        series.clear()
        for (var i = 0; i < indices.length; ++i)
            series.append(indices[i], data[String(indices[i])])
    }

    Timer {
        id: asker
        interval: 50
        onTriggered: {
            if (scope.visible)
                scope.askExposure()
        }
    }
    onVisibleChanged: visible ? asker.restart() : asker.stop()

    Connections {
        target: toolsEvent
        function onQmlMsgChanged(msg) {
            if (msg.ccdScope !== undefined)
                exposure.text = String(msg.exp)
            if (msg.updateChart !== undefined)
                scope.draw(msg.data || {})
        }
    }

    Row {
        id: controls
        x: 20
        y: 16
        height: 56
        spacing: 16
        Text {
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: qsTr("吸嘴号:")
            font.pixelSize: 24
        }
        ComboBox {
            id: nozzle
            objectName: "nozzle"
            width: 120
            height: parent.height
            model: ["1", "2"]
            font.pixelSize: 22
            onActivated: scope.askExposure()
        }
        Text {
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: qsTr("曝光值:")
            font.pixelSize: 24
        }
        TextField {
            id: exposure
            objectName: "exposure"
            width: 160
            height: parent.height
            text: "50"
            font.pixelSize: 22
            validator: IntValidator { bottom: 0; top: 2000 }
            onEditingFinished: scope.send({ "ccdScope": "setExp", "chl": scope.chl, "exp": text })
        }
        Button {
            objectName: "measure"
            width: 140
            height: parent.height
            text: qsTr("检测")
            font.pixelSize: 22
            onClicked: scope.send({ "ccdScope": "updateChart", "chl": scope.chl })
        }
    }

    ChartView {
        id: chart
        objectName: "chart"
        x: 10
        y: controls.y + controls.height + 10
        width: parent.width - 20
        height: parent.height - y - 10
        title: "CCD ADC Value"
        antialiasing: true
        legend.visible: false
        animationOptions: ChartView.NoAnimation
        ValueAxis { id: axisX; objectName: "axisX"; min: 0; max: 1100; tickCount: 12; labelFormat: "%d" }
        ValueAxis { id: axisY; objectName: "axisY"; min: 0; max: 3500; tickCount: 8; labelFormat: "%d" }
        LineSeries {
            id: series
            objectName: "series"
            axisX: axisX
            axisY: axisY
            useOpenGL: false
        }
    }
}
