import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// The stored bank sets under "名称", read when the popup opens; a click marks an entry, a double
// click emits activated(name). The popup closes after every activation.
WindowPopup {
    id: popup
    property string title: ""
    property var names: []
    property int current: -1
    readonly property alias list: setList
    signal activated(string name)

    function refill() {
        names = libraryDB.query("SELECT DISTINCT [Name] FROM [FeederBankLib];").map(function (r) { return String(r.Name) })
        current = -1
    }
    function activate(name) {
        try {
            activated(name)
        } finally {
            close()
        }
    }

    boxWidth: 480
    boxHeight: 640
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1
    onAboutToShow: refill()

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        Row {
            width: parent.width
            Text { objectName: "title"; width: parent.width - 48; text: popup.title; font.pixelSize: 24 }
            Button { objectName: "close"; width: 48; text: "×"; onClicked: popup.close() }
        }
        Text { text: qsTr("名称"); font.pixelSize: 20; font.bold: true }
        ListView {
            id: setList
            objectName: "sets"
            width: parent.width
            height: parent.height - y
            clip: true
            model: popup.names
            delegate: Rectangle {
                objectName: "set_" + modelData
                width: setList.width
                height: 44
                color: index === popup.current ? "#9cc3ea" : (index % 2 ? "#ffffff" : "#f3f6f9")
                Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: modelData; font.pixelSize: 20 }
                MouseArea {
                    anchors.fill: parent
                    onClicked: popup.current = index
                    onDoubleClicked: popup.activate(modelData)
                }
            }
        }
    }
}
