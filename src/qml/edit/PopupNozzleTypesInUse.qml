import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "所用吸嘴列表": the distinct nozzle type lists the job's components need, one list a line.
WindowPopup {
    id: popup
    objectName: "nozzleTypesInUse"

    property var lists: []

    boxWidth: 420
    boxHeight: 560
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    onAboutToShow: {
        lists = editfileDB.query("SELECT DISTINCT [NozzleTypes] FROM [UnionComponent];")
            .map(function (r) { return r.NozzleTypes === undefined || r.NozzleTypes === null ? "" : String(r.NozzleTypes) })
            .filter(function (t) { return t !== "" })
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        PopupHead { title: qsTr("所用吸嘴列表"); onCloseClicked: popup.close() }
        Text { text: qsTr("吸嘴型号"); font.pixelSize: 20; font.bold: true }
        ListView {
            objectName: "lists"
            width: parent.width
            height: parent.height - y
            clip: true
            model: popup.lists
            delegate: Text { height: 40; text: modelData; font.pixelSize: 20 }
        }
    }
}
