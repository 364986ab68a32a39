import QtQuick 2.4
import QtQuick.Controls 2.2
import "qrc:/base"

// Components whose placement was interrupted (a crash or an abort while their part went down): only
// the operator can see whether each part is on the board, so each row gets its own answer, kept as
// soon as it is given. Asked by a paused run, the run decides again once every row is answered;
// asked in standby (a new start chosen on the page), the answers hold for the pass that follows. A
// popup closed before every answer asks the rows left at the next decision.
WindowPopup {
    id: popup
    objectName: "workPlacing"
    property string message: ""
    // The rows as the strategy names them ({id, row, designator, panel, panels}) and the answers given so far
    // by id ("done" or "again").
    property var items: []
    property var answers: ({})
    // Asked by a paused run, which goes on once every row is answered.
    property bool running: true
    // The tables behind the page changed.
    signal reread()

    boxWidth: 620
    boxHeight: 460
    boxColor: "#e2eaf5"
    boxRadius: 20

    function label(item) {
        return workEvent.componentLabel(String(item.designator), Number(item.panel), Number(item.panels))
    }
    // Opens on the rows being placed, with `text` or else a text naming them; false when there are none.
    function ask(text, inRun) {
        var rows = runpy.callFunc("database.work_strategy", ["placing-rows", workEvent.currentFile])
        items = Array.isArray(rows) ? rows : []
        answers = ({})
        running = inRun
        message = text ? text : qsTranslate("WorkActive", "以下元件贴装时被中断,请查看电路板上是否已贴上:\n%1").arg(items.map(label).join(", "))
        if (items.length === 0) {
            goOn()
            return false
        }
        popup.open()
        return true
    }
    function settle(item, answer) {
        var one = {}
        one[String(item.id)] = answer
        runpy.callFunc("database.work_strategy", ["settle-placing", workEvent.currentFile, one])
        var given = Object.assign({}, answers)
        given[String(item.id)] = answer
        answers = given
        popup.reread()
        for (var i = 0; i < items.length; ++i)
            if (answers[String(items[i].id)] === undefined)
                return
        goOn()
    }
    function goOn() {
        if (running) {
            securityEvent.lamp = "Green"
            workEvent.pause = false
        }
        popup.close()
    }

    PopupText {
        objectName: "message"
        x: 20 * popup.sx
        y: 20 * popup.sy
        width: parent.width - 40 * popup.sx
        height: 110 * popup.sy
        font.pixelSize: 22 * popup.sy
        color: "red"
        text: popup.message
    }
    ListView {
        objectName: "rows"
        x: 20 * popup.sx
        y: 140 * popup.sy
        width: parent.width - 40 * popup.sx
        height: parent.height - y - 20 * popup.sy
        clip: true
        spacing: 8 * popup.sy
        model: popup.items
        delegate: Row {
            objectName: "placingRow"
            readonly property var item: modelData
            readonly property string answer: popup.answers[String(modelData.id)] || ""
            height: 50 * popup.sy
            spacing: 20 * popup.sx
            Text {
                objectName: "name"
                width: 200 * popup.sx
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 20 * popup.sy
                text: popup.label(modelData)
            }
            Button {
                objectName: "placedButton"
                width: 140 * popup.sx
                height: parent.height
                font.pixelSize: 20 * popup.sy
                text: qsTr("已贴装")
                enabled: parent.answer === ""
                highlighted: parent.answer === "done"
                onClicked: popup.settle(modelData, "done")
            }
            Button {
                objectName: "placeAgainButton"
                width: 140 * popup.sx
                height: parent.height
                font.pixelSize: 20 * popup.sy
                text: qsTr("重新贴装")
                enabled: parent.answer === ""
                highlighted: parent.answer === "again"
                onClicked: popup.settle(modelData, "again")
            }
        }
    }
}
