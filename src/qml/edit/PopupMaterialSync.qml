import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "数据同步": the job's materials to the material library, or the library's parameters to them.
WindowPopup {
    id: popup
    objectName: "materialSync"

    signal pulled()

    function push() {
        if (runpy.callFunc("database.sync_materiel", [editEvent.currentFile, "to"]) !== "ok")
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("同步失败!") }
        close()
    }
    // Materials whose library values are out of the page's ranges keep their own; the answer names them.
    function pull() {
        var answer = String(runpy.callFunc("database.sync_materiel", [editEvent.currentFile, "from"]))
        if (answer.indexOf("refused: ") === 0)
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("物料库数值超出范围, 未同步: %1").arg(answer.substring(9)) }
        pulled()
        close()
    }

    boxWidth: 420
    boxHeight: 240
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14
        PopupHead { title: qsTr("数据同步"); onCloseClicked: popup.close() }
        Button { objectName: "pushButton"; text: qsTr("数据同步到物料库"); onClicked: popup.push() }
        Button { objectName: "pullButton"; text: qsTr("数据从物料库同步"); onClicked: popup.pull() }
    }
}
