import QtQuick 2.4
import QtQuick.Controls 2.2

// A question with two buttons; each emits its signal and then closes the box.
WindowPopup {
    id: question
    property alias message: messageText
    property alias button1: firstButton
    property alias button2: secondButton
    signal click1ed()
    signal click2ed()

    boxWidth: 320
    boxHeight: 120
    boxColor: "slategrey"
    boxRadius: 5
    boxBorder: 1

    PopupText {
        id: messageText
        objectName: "message"
        x: parent.width * 10 / 320
        y: parent.height * 6 / 120
        width: parent.width * 300 / 320
        height: parent.height * 48 / 120
        text: qsTr("message")
        font.pixelSize: 24 * question.sy
    }
    Button {
        id: firstButton
        objectName: "button1"
        width: parent.width * 110 / 320
        height: parent.height * 42 / 120
        x: parent.width / 2 - parent.width * 75 / 320 - width / 2
        y: parent.height - height - parent.height * 18 / 120
        text: qsTr("confirm")
        font.pixelSize: 16 * question.sy
        onClicked: {
            try {
                question.click1ed()
            } finally {
                question.close()
            }
        }
    }
    Button {
        id: secondButton
        objectName: "button2"
        width: parent.width * 110 / 320
        height: parent.height * 42 / 120
        x: parent.width / 2 + parent.width * 75 / 320 - width / 2
        y: parent.height - height - parent.height * 18 / 120
        text: qsTr("confirm")
        font.pixelSize: 16 * question.sy
        onClicked: {
            try {
                question.click2ed()
            } finally {
                question.close()
            }
        }
    }
}
