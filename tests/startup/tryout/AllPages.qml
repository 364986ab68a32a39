import QtQuick 2.4
import QtQuick.Controls 2.2
import "qrc:/base"
import "qrc:/dialogs"
import "qrc:/edit"
import "qrc:/librarys"
import "qrc:/loginfo"
import "qrc:/manual"
import "qrc:/setting"
import "qrc:/tools"

// A try-out of the built pages: every page folder in one window of the main window's size and
// layout, on the program's own machines. It is not the main window of this configuration, which
// offers the manual, settings and tools pages only.
ApplicationWindow {
    id: window
    visible: true
    title: "Davadi: try-out of the built pages"
    width: 1920
    height: 1080
    color: "#e2eaf5"

    // The job-file frame shows only its modes ("files", "edit", "work"); the property starts outside
    // them, which would leave the "Job files" tab an empty frame until a job is chosen.
    Component.onCompleted: pageEvent.filePage = "files"

    // The values of "currentPage" of "pageEvent" each page answers to.
    readonly property var pages: [
        { label: "Manual", page: "manual" },
        { label: "Settings", page: "setting" },
        { label: "Tools", page: "tools" },
        { label: "Job files", page: "file" },
        { label: "Libraries", page: "library" },
        { label: "Log", page: "log" }
    ]

    Rectangle {
        id: titleBar
        width: window.width
        height: window.height * 50 / 1080
        color: "#4a5a70"
        Text {
            anchors.fill: parent
            anchors.leftMargin: 20
            verticalAlignment: Text.AlignVCenter
            text: "Try-out of the built pages (not this configuration's main window)"
            color: "white"
            font.pixelSize: 22
        }
    }

    Row {
        id: tabRow
        objectName: "tabRow"
        y: titleBar.height
        height: window.height / 13
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        Repeater {
            model: window.pages
            Button {
                objectName: "tab_" + modelData.page
                width: window.width / 8
                height: tabRow.height * 0.8
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.label
                font.pixelSize: 24
                highlighted: pageEvent.currentPage === modelData.page
                enabled: workEvent.workState !== "active"
                onClicked: {
                    pageEvent.currentPage = modelData.page
                    securityEvent.lamp = "Yellow"
                }
            }
        }
    }

    Dialogs { objectName: "dialogs" }

    component Place: Item {
        property string page: ""
        default property alias form: area.flickableData
        y: titleBar.height + tabRow.height
        width: window.width
        height: window.height - y
        visible: pageEvent.currentPage === page
        PageArea { id: area; anchors.fill: parent }
    }

    Place { page: "manual"; PageManualForm { anchors.fill: parent; visible: pageEvent.currentPage === "manual" } }
    Place { page: "setting"; PageSettingForm { anchors.fill: parent; visible: pageEvent.currentPage === "setting" } }
    Place { page: "tools"; PageToolsForm { anchors.fill: parent; visible: pageEvent.currentPage === "tools" } }
    Place { page: "file"; PageEditForm { anchors.fill: parent; visible: pageEvent.currentPage === "file" } }
    Place { page: "library"; PageLibrarysForm { anchors.fill: parent; visible: pageEvent.currentPage === "library" } }
    Place { page: "log"; PageLogInfoForm { anchors.fill: parent; visible: pageEvent.currentPage === "log" } }
}
