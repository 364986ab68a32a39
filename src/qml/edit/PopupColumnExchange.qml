import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "将此列分配为:": the column of the imported list that the clicked one is exchanged with.
WindowPopup {
    id: popup
    objectName: "exchangePopup"

    property string source: ""
    signal chosen(string source, string target)

    function start(column) {
        source = column
        open()
    }

    boxWidth: 420
    boxHeight: 520
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        PopupHead { title: qsTr("将此列分配为:"); onCloseClicked: popup.close() }
        Repeater {
            model: ["Designator", "Comment", "Footprint", "Mid X", "Mid Y", "Rotation", "Layer"]
            Button {
                objectName: "target_" + modelData
                width: parent.width
                height: 50
                text: modelData
                font.pixelSize: 20
                onClicked: {
                    popup.chosen(popup.source, modelData)
                    popup.close()
                }
            }
        }
    }
}
