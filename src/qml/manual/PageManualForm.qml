import QtQuick 2.4

// The manual page. It opens its machine 50 ms after it is shown and closes it when hidden;
// a page hidden before the delay ends never opens it. Five picture tabs choose the page shown;
// the choice lives in manualEvent.currentPage, so the form reopens on the last tab.
Item {
    id: page
    width: 1920
    height: 1080 * 12 / 13 - 50

    readonly property var tabs: [
        { caption: qsTr("贴装头"), page: "headInit", picture: "headTab", name: "tabHead" },
        { caption: qsTr("上相机"), page: "ucamInit", picture: "ucamTab", name: "tabUcam" },
        { caption: qsTr("下相机"), page: "dcamInit", picture: "dcamTab", name: "tabDcam" },
        { caption: qsTr("剥料器"), page: "peelInit", picture: "peelTab", name: "tabPeel" },
        { caption: qsTr("XY驱动"), page: "drivexyInit", picture: "drivexyTab", name: "tabDrivexy" }
    ]

    Timer {
        id: opener
        interval: 50
        onTriggered: {
            if (!page.visible)
                return
            manualEvent.cppMsg = { "machine": "open" }
        }
    }

    onVisibleChanged: {
        if (visible) {
            opener.restart()
        } else {
            opener.stop()
            manualEvent.cppMsg = { "machine": "close" }
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 10
        color: "#f4f8fc"
        border.color: "#9fb3c8"
        radius: 10
    }

    Column {
        id: tabColumn
        x: 30
        y: 30
        spacing: 18

        Repeater {
            model: page.tabs
            Item {
                id: tab
                objectName: modelData.name
                readonly property bool current: manualEvent.currentPage === modelData.page
                width: 260
                height: 84

                Image {
                    anchors.fill: parent
                    source: modelData.picture + (tab.current ? "Press" : "") + ".png"
                }
                Text {
                    x: 90
                    width: parent.width - 100
                    height: parent.height
                    text: modelData.caption
                    font.bold: true
                    font.pixelSize: 26
                    wrapMode: Text.WordWrap
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 12
                    color: tab.current ? "white" : "#1f3550"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: manualEvent.currentPage = modelData.page
                }
            }
        }
    }

    Item {
        id: pages
        anchors.left: tabColumn.right
        anchors.leftMargin: 30
        anchors.right: parent.right
        anchors.rightMargin: 30
        anchors.top: parent.top
        anchors.topMargin: 30
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30

        PageHead {
            objectName: "pageHead"
            anchors.fill: parent
            visible: manualEvent.currentPage === "headInit"
        }
        PageUcam {
            objectName: "pageUcam"
            anchors.fill: parent
            visible: manualEvent.currentPage === "ucamInit"
        }
        PageDcam {
            objectName: "pageDcam"
            anchors.fill: parent
            visible: manualEvent.currentPage === "dcamInit"
        }
        PagePeel {
            objectName: "pagePeel"
            anchors.fill: parent
            visible: manualEvent.currentPage === "peelInit"
        }
        PageDrivexy {
            objectName: "pageDrivexy"
            anchors.fill: parent
            visible: manualEvent.currentPage === "drivexyInit"
        }
    }
}
