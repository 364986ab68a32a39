import QtQuick 2.4
import QtQuick.Controls 2.2
import "qrc:/work"

// The frame of the job-file pages: a column of tabs, one page area and a bar with the current file
// and the frame's buttons. Its mode is `filePage` of "pageEvent" ("files", "edit", "work") and the
// editing sub-page `currentPage` of "editEvent", so the edit machine and the production run follow
// every switch; the frame keeps no state of its own. It is a control only for the text size its
// pages' buttons and fields take over, that of a touch screen, as on the maintenance pages.
Control {
    id: frame
    objectName: "pageEditForm"
    font.pixelSize: 20
    padding: 0
    width: 1920
    height: 1080 * 12 / 13 - 50

    readonly property string mode: pageEvent.filePage
    readonly property string subPage: editEvent.currentPage
    readonly property alias files: filesPage

    // Writes the file before the mode, so that the machine the mode opens finds its file.
    function enterWork() {
        workEvent.currentFile = editEvent.currentFile
        pageEvent.filePage = "work"
    }
    function enterEdit() {
        editEvent.currentFile = workEvent.currentFile
        pageEvent.filePage = "edit"
    }
    function chooseTab(tab) {
        if (tab.mode === "edit")
            editEvent.currentPage = tab.sub
        else
            pageEvent.filePage = tab.mode
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 10
        color: "#f4f8fc"
        border.color: "#9fb3c8"
        radius: 10
    }

    Column {
        id: tabs
        objectName: "tabs"
        x: 20
        y: 20
        width: 220
        spacing: 10
        Repeater {
            model: [
                { name: "tabFiles", label: qsTr("文件列表"), mode: "files", sub: "" },
                { name: "tabCoordinate", label: qsTr("坐标导入"), mode: "edit", sub: "coordinateList" },
                { name: "tabPcb", label: qsTr("基板设置"), mode: "edit", sub: "pcb" },
                { name: "tabMateriel", label: qsTr("物料设置"), mode: "edit", sub: "materiel" },
                { name: "tabComponent", label: qsTr("坐标列表"), mode: "edit", sub: "component" },
                { name: "tabWork", label: qsTr("生产"), mode: "work", sub: "" }
            ]
            Item {
                id: tab
                objectName: modelData.name
                width: tabs.width
                height: 84
                visible: frame.mode === modelData.mode
                readonly property bool pressed: visible && (modelData.sub === "" || frame.subPage === modelData.sub)
                readonly property string label: modelData.label
                Image {
                    anchors.fill: parent
                    source: tab.pressed ? "tabPress.png" : "tab.png"
                }
                Text {
                    anchors.fill: parent
                    anchors.margins: 10
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: modelData.label
                    color: tab.pressed ? "white" : "#1f3550"
                    font.pixelSize: 26
                    wrapMode: Text.WordWrap
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 12
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: frame.chooseTab(modelData)
                }
            }
        }
    }

    Row {
        id: bar
        objectName: "bar"
        x: 260
        y: 20
        height: 60
        spacing: 16
        Text {
            objectName: "fileLabel"
            height: parent.height
            visible: frame.mode === "edit" || frame.mode === "work"
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 24
            color: "#1f3550"
            text: qsTr(" 当前文件:") + (frame.mode === "work" ? workEvent.currentFile : editEvent.currentFile)
        }
        Button {
            objectName: "saveButton"
            height: parent.height
            visible: frame.mode === "edit"
            text: qsTr("保存")
            font.pixelSize: 22
            onClicked: dialogEvent.qmlMsg = { "dialog": "save" }
        }
        Button {
            objectName: "backButton"
            height: parent.height
            visible: frame.mode !== "files" && workEvent.workState !== "active"
            text: qsTr("返回文件列表")
            font.pixelSize: 22
            onClicked: pageEvent.filePage = "files"
        }
        Button {
            objectName: "workButton"
            height: parent.height
            visible: frame.mode === "edit"
            text: qsTr("进入工作模式")
            font.pixelSize: 22
            onClicked: frame.enterWork()
        }
        Button {
            objectName: "editButton"
            height: parent.height
            visible: frame.mode === "work" && workEvent.workState === "standby"
            text: qsTr("进入编辑模式")
            font.pixelSize: 22
            onClicked: frame.enterEdit()
        }
    }

    Item {
        id: area
        objectName: "pageArea"
        x: 260
        y: 90
        width: parent.width - x - 20
        height: parent.height - y - 20

        PageEditFiles {
            id: filesPage
            anchors.fill: parent
            visible: frame.mode === "files"
        }
        // Each page takes the area's size: the board page scrolls within it.
        PageCoordinateList { anchors.fill: parent; visible: frame.mode === "edit" && frame.subPage === "coordinateList" }
        PageNewEditPcb { anchors.fill: parent; visible: frame.mode === "edit" && frame.subPage === "pcb" }
        PageNewEditMaterial { anchors.fill: parent; visible: frame.mode === "edit" && frame.subPage === "materiel" }
        PageEditComponent { anchors.fill: parent; visible: frame.mode === "edit" && frame.subPage === "component" }
        PageWorkProcess { anchors.fill: parent; visible: frame.mode === "work" }
    }
}
