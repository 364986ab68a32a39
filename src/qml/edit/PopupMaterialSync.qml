import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "stackshare.js" as StackShare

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
    function stacks() { return editfileDB.query("SELECT [Name], [Footprint], [Stack] FROM [Materiel];") }
    // Materials whose library values are out of the page's ranges keep their own; the answer names
    // them. A stack copied from the library that another material also uses is named with all its
    // materials; both go into one tips, which shows one text at a time.
    function pull() {
        var before = stacks()
        var answer = String(runpy.callFunc("database.sync_materiel", [editEvent.currentFile, "from"]))
        var told = []
        if (answer.indexOf("refused: ") === 0)
            told.push(qsTr("物料库数值超出范围, 未同步: %1").arg(answer.substring(9)))
        StackShare.sharedTaken(before, stacks()).forEach(function (s) {
            told.push(qsTr("料栈%1上有多个物料: %2，请确认是同一种芯片！").arg(s.stack).arg(s.materials.join(", ")))
        })
        if (told.length > 0)
            dialogEvent.qmlMsg = { "dialog": "tips", "content": told.join("\n") }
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
