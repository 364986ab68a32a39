import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// The platform camera's live picture over the whole window. While it is open the head camera is
// closed and the platform camera streams under "DcamPreview"; closing gives the preview back to the
// head camera.
WindowPopup {
    id: popup
    objectName: "showDcamImage"
    boxWidth: 1060
    boxHeight: 880
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    onOpened: {
        imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" }
        imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Dcam", "chl": "DcamPreview" }
    }
    onClosed: {
        imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Dcam" }
        imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" }
    }

    Text {
        x: 20
        y: 12
        text: qsTr("下相机图片")
        font.pixelSize: 26
    }
    Button {
        objectName: "close"
        anchors.right: parent.right
        anchors.margins: 12
        y: 8
        text: "×"
        onClicked: popup.close()
    }
    Image {
        objectName: "live"
        x: 20
        y: 60
        width: 1024
        height: 768
        cache: false
        source: popup.opened ? imgEvent.filter(imgEvent.queue, "DcamPreview") : ""
    }
}
