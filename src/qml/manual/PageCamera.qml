import QtQuick 2.4
import QtQuick.Controls 2.3
import "../base"

// A camera's page: its live image while shown (opened and closed with the page), a button that
// enlarges the view, and the exposure slider that the video service applies to the running camera.
Item {
    id: page
    property string cam: "Ucam"
    readonly property string chl: cam + "Preview"
    readonly property bool isUcam: cam === "Ucam"
    property alias exposure: exposureSlider
    width: 1500
    height: 900

    onVisibleChanged: {
        if (visible)
            imgEvent.cppMsg = { "srv": "OpenVideo", "cam": cam, "chl": chl }
        else
            imgEvent.cppMsg = { "srv": "CloseVideo", "cam": cam }
        preview.lastSource = ""
        view.state = "init"
    }

    Rectangle {
        id: view
        objectName: "view"
        state: "init"
        width: 800
        height: 600
        color: "#1f2a36"
        border.color: "#9fb3c8"
        border.width: 2

        states: [
            State { name: "init"; PropertyChanges { target: view; width: 800; height: 600 } },
            State { name: "full screen"; PropertyChanges { target: view; width: page.width; height: page.height } }
        ]

        Image {
            objectName: "preview"
            anchors.fill: parent
            anchors.margins: 2
            fillMode: Image.PreserveAspectFit
            cache: false
            source: page.visible && preview.lastSource !== "" ? preview.lastSource : "cameraOff.png"
        }
        QtObject {
            id: preview
            property string lastSource: ""
        }
        Connections {
            target: imgEvent
            function onQueueChanged(queue) {
                if (queue === page.chl)
                    preview.lastSource = imgEvent.filter(queue, page.chl)
            }
        }

        Button {
            objectName: "sizeButton"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            width: 60; height: 60
            text: view.state === "init" ? "⤢" : "⤡"
            font.pixelSize: 28
            onClicked: view.state = view.state === "init" ? "full screen" : "init"
        }
    }

    LabeledSlider {
        id: exposureSlider
        objectName: "exposure"
        visible: view.state === "init"
        anchors.top: view.bottom
        anchors.topMargin: 30
        caption: qsTr("灯光(0-100)")
        sliderWidth: 500
        decimals: page.isUcam ? 0 : 1
        from: 1
        to: page.isUcam ? 40 : 4
        stepSize: page.isUcam ? 1 : 0.1
        value: page.isUcam ? imgEvent.ucamExp : imgEvent.dcamExp
        onValueChanged: {
            // Only the operator moves it: a hidden page's range clamp writes nothing.
            if (!page.visible)
                return
            if (page.isUcam)
                imgEvent.ucamExp = value
            else
                imgEvent.dcamExp = value
        }
    }
}
