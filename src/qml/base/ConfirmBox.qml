import QtQuick 2.4
import QtQuick.Controls 2.2

// A message with one button. The button emits `clicked` and closes the box; the close icon only
// closes it. Pages style the texts through `message` and `button`.
WindowPopup {
    id: confirmBox
    property alias message: messageText
    property alias button: confirmButton
    signal clicked()

    boxWidth: 320
    boxHeight: 180
    boxColor: "#e2eaf5"
    boxRadius: 20

    Rectangle {
        width: parent.width
        height: parent.height * 50 / 180
        color: "#c30d23"
        radius: 20
        Image {
            objectName: "closeIcon"
            width: parent.height
            height: parent.height
            anchors.right: parent.right
            source: "main/close.png"
            MouseArea {
                anchors.fill: parent
                onClicked: confirmBox.close()
            }
        }
    }
    PopupText {
        id: messageText
        objectName: "message"
        x: parent.width * 10 / 320
        y: parent.height * 56 / 180
        width: parent.width * 300 / 320
        height: parent.height * 58 / 180
        text: qsTr("message")
        font.pixelSize: 24 * confirmBox.sy
    }
    Button {
        id: confirmButton
        objectName: "button"
        width: parent.width * 110 / 320
        height: parent.height * 50 / 180
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: parent.height * 10 / 180
        text: qsTr("confirm")
        font.pixelSize: 16 * confirmBox.sy
        onClicked: {
            confirmBox.clicked()
            confirmBox.close()
        }
    }
}
