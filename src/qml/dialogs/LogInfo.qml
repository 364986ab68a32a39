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
        objectName: "logFlick"
        y: parent.height * 60 / 600
        width: parent.width * 350 / 400
        height: parent.height * 450 / 600
        anchors.horizontalCenter: parent.horizontalCenter
        flickableDirection: Flickable.VerticalFlick
        clip: true
        TextArea.flickable: TextArea {
            id: area
            objectName: "logInfo"
            font.pixelSize: 22 * sy
            wrapMode: TextArea.Wrap
            activeFocusOnPress: false
        }
    }
    Button {
        objectName: "closeLog"
        width: parent.width * 110 / 400
        height: parent.height * 40 / 600
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: parent.height * 30 / 600
        text: qsTr("关闭")
        font.bold: true
        font.pixelSize: 22 * sy
        onClicked: {
            area.text = ""
            dialogEvent.infoDialog = 0
            logWindow.close()
        }
    }
}
