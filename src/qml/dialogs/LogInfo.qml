import QtQuick 2.4
import QtQuick.Controls 2.2
import "../base"

// The log window: texts are appended while it is open; its button empties it.
WindowPopup {
    id: logWindow
    property alias logInfo: area
    boxWidth: 400
    boxHeight: 600
    boxColor: "slategrey"
    boxRadius: 5
    boxBorder: 1

    function append(text) {
        area.append(text)
        area.cursorPosition = area.length
    }

    onClosed: dialogEvent.infoDialog = 0

    Flickable {
        id: flick
        width: 350
        height: 450
        y: 60
        anchors.horizontalCenter: parent.horizontalCenter
        flickableDirection: Flickable.VerticalFlick
        clip: true
        TextArea.flickable: TextArea {
            id: area
            objectName: "logInfo"
            font.pixelSize: 22
            wrapMode: TextArea.Wrap
            activeFocusOnPress: false
        }
    }
    Button {
        objectName: "closeLog"
        width: 110
        height: 40
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        text: qsTr("关闭")
        font.bold: true
        font.pixelSize: 22
        onClicked: {
            area.text = ""
            dialogEvent.infoDialog = 0
            logWindow.close()
        }
    }
}
