import QtQuick 2.12
import QtQuick.Controls 2.2

// The head line of a library popup: its title and the close mark.
Row {
    property alias title: titleText.text
    signal closeClicked()
    width: parent ? parent.width : 400
    spacing: 10
    Text {
        id: titleText
        objectName: "title"
        width: parent.width - closeMark.width - 10
        font.pixelSize: 24
        elide: Text.ElideRight
        anchors.verticalCenter: parent.verticalCenter
    }
    Button {
        id: closeMark
        objectName: "close"
        text: "×"
        width: 48
        onClicked: parent.closeClicked()
    }
}
