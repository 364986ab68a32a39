import QtQuick 2.4
import QtQuick.Controls 2.2
import "../base"

// The frame of the two bulk-bank popups: a title, a close button, the list "Bulk01" .. "Bulk99" and
// one action button. `act` runs the action on the chosen name; the popup closes only when it
// answers true.
WindowPopup {
    id: popup
    property string title
    property string actionText
    property var act: function (name) { return true }
    readonly property alias bulkName: names.currentText
    readonly property alias names: names

    boxWidth: 460
    boxHeight: 240
    boxColor: "#dfe6ee"
    boxBorder: 1

    function bulkNames() {
        var list = []
        for (var n = 1; n <= 99; ++n)
            list.push("Bulk" + (n < 10 ? "0" : "") + n)
        return list
    }

    Text { x: 16; y: 12; text: popup.title; font.pixelSize: 24 }
    Button { objectName: "closeButton"; anchors.right: parent.right; anchors.margins: 8; y: 8; text: "✕"; onClicked: popup.close() }
    Row {
        x: 24
        y: 80
        spacing: 10
        Text { text: qsTr("散料号: "); font.pixelSize: 22; anchors.verticalCenter: parent.verticalCenter }
        ComboBox { id: names; objectName: "bulkNames"; width: 180; model: popup.bulkNames() }
    }
    Button {
        objectName: "action"
        x: (parent.width - width) / 2
        y: parent.height - height - 20
        text: popup.actionText
        onClicked: {
            if (popup.act(names.currentText))
                popup.close()
        }
    }
}
