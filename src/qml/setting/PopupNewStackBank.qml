import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// Names a new bank set; "创建" emits create(text) and the page decides whether the popup closes.
WindowPopup {
    id: popup
    objectName: "popupNewStackBank"
    readonly property alias nameField: nameField
    signal create(string name)

    boxWidth: 480
    boxHeight: 220
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1
    onAboutToShow: nameField.text = ""

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16
        Row {
            width: parent.width
            Text { width: parent.width - 48; text: qsTr("新建料栈库"); font.pixelSize: 24 }
            Button { objectName: "close"; width: 48; text: "×"; onClicked: popup.close() }
        }
        Row {
            spacing: 8
            Text { text: qsTr("库名: "); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            TextField { id: nameField; objectName: "name"; width: 300; font.pixelSize: 20 }
        }
        Button {
            objectName: "create"
            text: qsTr("创建")
            onClicked: popup.create(nameField.text)
        }
    }
}
