import QtQuick 2.12
import QtQuick.Controls 2.2
import Qt.labs.platform 1.1 as Platform
import "../base"
import "answers.js" as Answers

// The job files of the work directory: create, import, copy, rename, remove and export them
// through the "file" module, and choose one to edit or to run. The list is loaded again 100 ms
// after the page is shown, on every edit of the search, on a double-click on a column header and
// after every operation but the export. Every failed operation shows its tips.
Item {
    id: files
    objectName: "pageEditFiles"

    property string fileSort: "time"
    property alias searchText: search.text
    property int currentRow: -1
    readonly property alias model: fileModel
    readonly property alias rowMenu: rowMenu
    readonly property alias removeQuestion: removeQuestion
    readonly property string helpVideo: workDir + "video/新建文件与坐标导入.mp4"
    readonly property string mediaFolder: "file:///media/pi"

    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function fileOpt(args) { return runpy.callFunc("file.file_opt", args) === "ok" }

    // A name the list offers to edit or to run.
    function isJobName(name) {
        name = String(name || "")
        return name.indexOf(".pcb") >= 0 || name.indexOf(".PCB") >= 0
    }
    // Characters a job name may not hold; "." only where the name gets its extension here.
    function refusedName(text, withDot) {
        return /[\/\\\x00-\x1f\x7f]/.test(text) || (withDot && /[.?:*$]/.test(text))
    }
    // Names are compared exactly: a blank at either end would make a second job that looks the same.
    function blankEnds(text) {
        return /^\s|\s$/.test(text)
    }
    function stem(name) {
        var dot = name.lastIndexOf(".")
        return dot > 0 ? name.substring(0, dot) : name
    }

    function fileUpdate() {
        fileModel.clear()
        currentRow = -1
        var list = runpy.callFunc("file.filelist", [fileSort, search.text])
        if (!Array.isArray(list))
            return
        for (var i = 0; i < list.length; ++i)
            fileModel.append({ "fileName": String(list[i].fileName), "modifyTime": String(list[i].modifyTime),
                               "birthTime": String(list[i].birthTime) })
    }

    function sortBy(key) {
        fileSort = key
        fileUpdate()
    }

    function createFile(text) {
        if (blankEnds(text)) {
            tips(qsTr("命名首尾不能有空白字符"))
            return
        }
        if (refusedName(text, true)) {
            tips(qsTr("命名不能包含'. ? : *'等符合"))
            return
        }
        var name = text + ".pcb"
        if (fileOpt(["new", name])) {
            editEvent.currentFile = name
            editEvent.currentPage = "coordinateList"
            workEvent.currentFile = " "
            pageEvent.filePage = "edit"
        } else {
            tips(qsTr("创建失败!"))
        }
        fileUpdate()
    }

    function importFile(url) {
        var path = paths.localPath(url)
        var name = path.substring(path.lastIndexOf("/") + 1)
        var answer = path === "" ? "" : String(runpy.callFunc("file.file_opt", ["import", path, name]))
        tips(answer === "ok" ? qsTr("导入成功!") : importRefusal(answer))
        fileUpdate()
    }
    // A job the run would refuse is not taken in, so it cannot be mended here: the operator is told
    // which components have no number for where they go (the first few, then how many more).
    function importRefusal(answer) {
        var unplaced = /^error: components placed at no number: ([\s\S]+)$/.exec(answer)
        if (!unplaced)
            return qsTr("文件错误!")
        return qsTr("文件错误! 以下元件的贴装坐标或角度不是有效数字:") + "\n"
            + Answers.namedList(unplaced[1], qsTr(", 另有 %1 个"))
    }

    function copyFile(name) {
        if (!fileOpt(["copy", name]))
            tips(qsTr("复制失败!"))
        fileUpdate()
    }

    function removeFile(name) {
        if (!fileOpt(["remove", name]))
            tips(qsTr("删除失败!"))
        fileUpdate()
    }

    function renameFile(name, text) {
        if (blankEnds(text))
            tips(qsTr("命名首尾不能有空白字符"))
        else if (refusedName(text, false))
            tips(qsTr("命名不能包含'. ? : *'等符合"))
        else if (!fileOpt(["rename", name, text]))
            tips(qsTr("重命名失败!"))
        fileUpdate()
    }

    function exportFile(name, url) {
        var path = paths.localPath(url)
        tips(path !== "" && fileOpt(["export", name, path]) ? qsTr("导出成功!") : qsTr("导出失败!"))
    }

    // The file first, the mode second: the machine the mode opens finds its file.
    function editRow(name) {
        editEvent.currentFile = name
        pageEvent.filePage = "edit"
    }
    function workRow(name) {
        workEvent.currentFile = name
        pageEvent.filePage = "work"
    }

    function openMenu(row) {
        rowMenu.row = row
        rowMenu.name = fileModel.get(row).fileName
        rowMenu.popup()
    }

    Timer {
        id: loader
        interval: 100
        onTriggered: files.fileUpdate()
    }
    onVisibleChanged: loader.restart()

    ListModel { id: fileModel }

    Row {
        id: head
        objectName: "head"
        width: parent.width
        height: 60
        spacing: 16
        TextField {
            id: search
            objectName: "search"
            width: 360
            height: parent.height
            font.pixelSize: 22
            placeholderText: qsTr("搜索")
            onTextChanged: files.fileUpdate()
        }
        Button {
            objectName: "newButton"
            height: parent.height
            text: qsTr("新建文件")
            font.pixelSize: 22
            onClicked: newName.inputStart("NewFile")
        }
        Button {
            objectName: "importButton"
            height: parent.height
            text: qsTr("从U盘导入")
            font.pixelSize: 22
            onClicked: importDialog.open()
        }
        Button {
            objectName: "videoButton"
            height: parent.height
            width: height
            text: "▶"
            font.pixelSize: 22
            ToolTip.visible: hovered
            ToolTip.text: qsTr("新建文件与坐标导入")
            onClicked: runpy.callFunc("videoinfo.start_file", [files.helpVideo])
        }
    }

    Row {
        id: header
        objectName: "header"
        y: head.height + 10
        width: parent.width
        height: 50
        Repeater {
            model: [
                { name: "headerName", label: qsTr("文件名"), sort: "name", share: 0.5 },
                { name: "headerModify", label: qsTr("修改时间"), sort: "time", share: 0.25 },
                { name: "headerBirth", label: qsTr("创建时间"), sort: "", share: 0.25 }
            ]
            Rectangle {
                objectName: modelData.name
                width: header.width * modelData.share
                height: header.height
                color: "#dfe7f2"
                border.color: "#9fb3c8"
                Text {
                    anchors.centerIn: parent
                    text: modelData.label
                    font.pixelSize: 22
                }
                MouseArea {
                    anchors.fill: parent
                    onDoubleClicked: {
                        if (modelData.sort !== "")
                            files.sortBy(modelData.sort)
                    }
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "list"
        y: header.y + header.height
        width: parent.width
        height: parent.height - y
        clip: true
        model: fileModel
        delegate: Rectangle {
            id: rowItem
            objectName: "row_" + fileName
            width: list.width
            height: 56
            readonly property bool selected: files.currentRow === index
            readonly property alias editButton: editButton
            readonly property alias workButton: workButton
            color: selected ? "#c9daf0" : (index % 2 ? "#f4f8fc" : "white")
            Row {
                anchors.fill: parent
                Text { width: rowItem.width * 0.5; height: parent.height; verticalAlignment: Text.AlignVCenter
                       leftPadding: 12; text: fileName; font.pixelSize: 22; elide: Text.ElideMiddle }
                Text { width: rowItem.width * 0.25; height: parent.height; verticalAlignment: Text.AlignVCenter
                       horizontalAlignment: Text.AlignHCenter; text: modifyTime; font.pixelSize: 20 }
                Text { width: rowItem.width * 0.25; height: parent.height; verticalAlignment: Text.AlignVCenter
                       horizontalAlignment: Text.AlignHCenter; text: birthTime; font.pixelSize: 20 }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: {
                    files.currentRow = index
                    if (mouse.button === Qt.RightButton)
                        files.openMenu(index)
                }
                onPressAndHold: files.openMenu(index)
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: rowItem.width * 0.5 + 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                visible: rowItem.selected && files.isJobName(fileName)
                Button { id: editButton; objectName: "rowEdit"; text: qsTr("编辑"); font.pixelSize: 20
                         onClicked: files.editRow(fileName) }
                Button { id: workButton; objectName: "rowWork"; text: qsTr("生产"); font.pixelSize: 20
                         onClicked: files.workRow(fileName) }
            }
        }
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        property int row: -1
        property string name: ""
        MenuItem { objectName: "menuEdit"; text: qsTr("编辑"); onTriggered: files.editRow(rowMenu.name) }
        MenuItem { objectName: "menuWork"; text: qsTr("生产"); onTriggered: files.workRow(rowMenu.name) }
        MenuItem { objectName: "menuCopy"; text: qsTr("复制"); onTriggered: files.copyFile(rowMenu.name) }
        MenuItem { objectName: "menuRemove"; text: qsTr("删除"); onTriggered: removeQuestion.ask(rowMenu.name) }
        MenuItem { objectName: "menuRename"; text: qsTr("重命名")
                   onTriggered: renameBox.start(rowMenu.name) }
        MenuItem { objectName: "menuExport"; text: qsTr("导出到U盘"); onTriggered: exportDialog.ask(rowMenu.name) }
        MenuItem { objectName: "menuImport"; text: qsTr("从U盘导入"); onTriggered: importDialog.open() }
    }

    PopUpSaveFile {
        id: removeQuestion
        objectName: "removeQuestion"
        property string name: ""
        function ask(fileName) {
            name = fileName
            open()
        }
        message.text: qsTr("删除该文件?")
        message.color: "red"
        button1.text: qsTr("是")
        button2.text: qsTr("否")
        onClick1ed: files.removeFile(name)
    }

    InputBox {
        id: newName
        objectName: "newName"
        onInputEnded: files.createFile(text)
    }

    InputBox {
        id: renameBox
        objectName: "renameBox"
        property string name: ""
        function start(fileName) {
            name = fileName
            inputStart(files.stem(fileName))
        }
        onInputEnded: files.renameFile(name, text)
    }

    Platform.FileDialog {
        id: importDialog
        objectName: "importDialog"
        title: qsTr("从U盘导入")
        nameFilters: ["Import Files (*.pcb)"]
        folder: files.mediaFolder
        fileMode: Platform.FileDialog.OpenFile
        onAccepted: files.importFile(file)
    }

    Platform.FileDialog {
        id: exportDialog
        objectName: "exportDialog"
        property string name: ""
        function ask(fileName) {
            name = fileName
            currentFile = files.mediaFolder + "/" + fileName
            open()
        }
        title: qsTr("导出到U盘")
        nameFilters: ["Export Files (*.pcb)"]
        folder: files.mediaFolder
        fileMode: Platform.FileDialog.SaveFile
        onAccepted: files.exportFile(name, file)
    }
}
