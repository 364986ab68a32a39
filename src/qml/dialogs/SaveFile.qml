import QtQuick 2.4
import QtQuick.Controls 2.2
import "../base"

// Asks whether to save the job being edited. The question stays until a save succeeds or the
// operator answers "否": a failed save shows its tips and leaves the question open, with the job
// still unsaved, so the production run, which waits for `fileSaved`, is never left waiting silently.
WindowPopup {
    id: saveFile
    boxWidth: 320
    boxHeight: 120
    boxColor: "slategrey"
    boxRadius: 5
    boxBorder: 1

    function answerYes() {
        var result = runpy.callFunc("file.edit_backup", ["save"])
        if (result === "ok") {
            editEvent.fileSaved = true
            saveFile.close()
        } else {
            // "changed": the job file changed after the copy was taken (a production run wrote
            // into it); saving would undo that, so the operator is told why and answers "否".
            var why = result === "changed" ? qsTr("文件已在编辑之外被修改, 不能保存!") : qsTr("保存失败!")
            dialogEvent.qmlMsg = { "dialog": "tips", "content": why }
        }
    }

    function answerNo() {
        editEvent.fileSaved = true
        saveFile.close()
    }

    PopupText {
        y: parent.height * 10 / 120
        width: parent.width
        height: parent.height * 32 / 120
        text: qsTr("保存当前文件?")
        color: "red"
        font.pixelSize: 24 * saveFile.sy
    }
    Repeater {
        model: [
            { name: "yesButton", label: qsTr("是"), side: -1 },
            { name: "noButton", label: qsTr("否"), side: 1 }
        ]
        Button {
            objectName: modelData.name
            width: parent.width * 110 / 320
            height: parent.height * 42 / 120
            x: parent.width / 2 + modelData.side * parent.width * 75 / 320 - width / 2
            y: parent.height - height - parent.height * 18 / 120
            text: modelData.label
            font.pixelSize: 16 * saveFile.sy
            onClicked: modelData.side < 0 ? saveFile.answerYes() : saveFile.answerNo()
        }
    }
}
