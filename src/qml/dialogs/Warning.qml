import QtQuick 2.4
import "../base"

WindowPopup {
    property alias message: messageText.text
    boxWidth: 320
    boxHeight: 120
    closeOnPress: true

    // A machine that waits until its warning has been read hears whether the operator pressed it
    // away ("read", with the text it held) or it went otherwise ("closed").
    onPressedAway: dialogEvent.qmlMsg = { "dialog": "warning", "opt": "read", "content": message }
    onClosed: dialogEvent.qmlMsg = { "dialog": "warning", "opt": "closed" }

    DialogHeading {
        height: parent.height * 32 / 120
        color: "orange"
        text: qsTr("警告")
    }
    PopupText {
        id: messageText
        objectName: "message"
        x: parent.width * 10 / 320
        y: parent.height * 40 / 120
        width: parent.width * 300 / 320
        height: parent.height * 72 / 120
        text: "no message !"
        font.pixelSize: 20 * sy
        verticalAlignment: Text.AlignTop
    }
}
