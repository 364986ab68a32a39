import QtQuick 2.12
import QtQuick.Controls 2.2
import Qt.labs.platform 1.1 as Platform

// The library page: the material, footprint and nozzle libraries on three tabs, and the whole
// library imported from or exported to removable media through the "file" module. The dialogs'
// URLs become local paths, so a name with blanks or Chinese characters reaches Python as it is.
// It is a control only for the text size its buttons and fields take over, that of a touch screen.
Control {
    id: form
    objectName: "PageLibrarysForm"
    font.pixelSize: 20
    padding: 0

    readonly property string mediaFolder: "file:///media/pi"
    readonly property var tabs: [{ "name": "tabMateriel", "text": qsTr("物料库"), "page": "materielInit" },
                                 { "name": "tabFootprint", "text": qsTr("封装库"), "page": "footprintInit" },
                                 { "name": "tabNozzle", "text": qsTr("吸嘴库"), "page": "nozzleInit" }]
    readonly property alias materiel: materiel
    readonly property alias footprint: footprint
    readonly property alias nozzle: nozzle
    readonly property alias importDialog: importDialog
    readonly property alias exportDialog: exportDialog

    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function fileOpt(mode, url) {
        var path = paths.localPath(url)
        return path !== "" && runpy.callFunc("file.file_opt", [mode, path]) === "ok"
    }
    function importLibrary(url) {
        if (fileOpt("lib-import", url)) {
            // The rows are in place at once; the pages show them without waiting for the restart.
            ["MaterielLib", "FootprintLib", "NozzleLib"].forEach(function (t) { libraryDB.model(t).select() })
            tips(qsTr("更新成功!请重启!"))
        } else {
            tips(qsTr("更新失败!"))
        }
    }
    function exportLibrary(url) {
        tips(fileOpt("lib-export", url) ? qsTr("导出成功!") : qsTr("导出失败!"))
    }

    onVisibleChanged: {
        if (!visible)
            libraryEvent.cppMsg = { "machine": "close" }
    }
    Timer {
        id: openTimer
        interval: 50
        running: form.visible
        onTriggered: libraryEvent.cppMsg = { "machine": "open" }
    }

    Row {
        id: bar
        x: 10
        y: 10
        spacing: 10
        Repeater {
            model: form.tabs
            delegate: Button {
                objectName: modelData.name
                text: modelData.text
                highlighted: libraryEvent.currentPage === modelData.page
                onClicked: libraryEvent.currentPage = modelData.page
            }
        }
        Item { width: 40; height: 1 }
        Button { objectName: "importButton"; text: qsTr("更新库"); onClicked: importDialog.open() }
        Button {
            objectName: "exportButton"
            text: qsTr("导出库")
            onClicked: {
                exportDialog.currentFile = form.mediaFolder + "/library(" + dbEvent.sncode + ").db"
                exportDialog.open()
            }
        }
    }

    Item {
        anchors.fill: parent
        anchors.topMargin: bar.height + 20
        PageMaterielLib { id: materiel; anchors.fill: parent; visible: libraryEvent.currentPage === "materielInit" }
        PageFootprintLib { id: footprint; anchors.fill: parent; visible: libraryEvent.currentPage === "footprintInit" }
        PageNozzleLib { id: nozzle; anchors.fill: parent; visible: libraryEvent.currentPage === "nozzleInit" }
    }

    Platform.FileDialog {
        id: importDialog
        title: qsTr("更新库")
        nameFilters: ["Update Library (*.db *.DB)"]
        folder: form.mediaFolder
        fileMode: Platform.FileDialog.OpenFile
        onAccepted: form.importLibrary(file)
    }
    Platform.FileDialog {
        id: exportDialog
        title: qsTr("导出库")
        nameFilters: ["Export Db (*.db *.DB)"]
        folder: form.mediaFolder
        fileMode: Platform.FileDialog.SaveFile
        onAccepted: form.exportLibrary(file)
    }
}
