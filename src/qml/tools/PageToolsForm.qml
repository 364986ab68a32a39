import QtQuick 2.4
import QtQuick.Controls 2.2

// The tools page: a column of seven tabs on `currentPage` of "toolsEvent" and one page area per
// tab, exactly one tool page visible. It opens the tools machine 50 ms after it is shown and closes
// it when hidden; a page hidden before the delay ends never opens it. Changing the tab does neither:
// each tool page cleans up after itself when it is hidden. It is a control only for the text size
// its buttons and fields take over, that of a touch screen.
Control {
    id: page
    objectName: "pageToolsForm"
    font.pixelSize: 20
    padding: 0
    width: 1920
    height: 1080 * 12 / 13 - 50

    readonly property string current: toolsEvent.currentPage
    readonly property var tabs: [
        { name: "tabCcd", label: qsTr("CCD"), value: "ccdInit" },
        { name: "tabUcam", label: qsTr("上相机测试"), value: "ucamInit" },
        { name: "tabDcam", label: qsTr("下相机测试"), value: "dcamInit" },
        { name: "tabLamp", label: qsTr("三色灯测试"), value: "lampInit" },
        { name: "tabHead", label: qsTr("贴装头测试"), value: "headInit" },
        { name: "tabNozzle", label: qsTr("吸嘴库测试"), value: "nozzleInit" },
        { name: "tabPickPlace", label: qsTr("视觉机械手"), value: "pickPlaceInit" }
    ]

    Timer {
        id: opener
        interval: 50
        onTriggered: {
            if (!page.visible)
                return
            toolsEvent.cppMsg = { "machine": "open" }
        }
    }

    onVisibleChanged: {
        if (visible) {
            opener.restart()
        } else {
            opener.stop()
            toolsEvent.cppMsg = { "machine": "close" }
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
        objectName: "tabs"
        x: 20
        y: 20
        width: 220
        spacing: 10
        Repeater {
            model: page.tabs
            Item {
                id: tab
                objectName: modelData.name
                width: tabColumn.width
                height: 84
                readonly property bool pressed: page.current === modelData.value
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
                    onClicked: toolsEvent.currentPage = modelData.value
                }
            }
        }
    }

    Item {
        id: area
        objectName: "pageArea"
        x: 260
        y: 20
        width: parent.width - x - 20
        height: parent.height - y - 20

        PageCcdScope { objectName: "ccdInit"; anchors.fill: parent; visible: page.current === "ccdInit" }
        PageUcamTest { objectName: "ucamInit"; anchors.fill: parent; visible: page.current === "ucamInit" }
        PageDcamTest { objectName: "dcamInit"; anchors.fill: parent; visible: page.current === "dcamInit" }
        PageLampTest { objectName: "lampInit"; anchors.fill: parent; visible: page.current === "lampInit" }
        PageHeadTest { objectName: "headInit"; anchors.fill: parent; visible: page.current === "headInit" }
        PageNozzleBankTest { objectName: "nozzleInit"; anchors.fill: parent; visible: page.current === "nozzleInit" }
        PagePickPlaceTest { objectName: "pickPlaceInit"; anchors.fill: parent; visible: page.current === "pickPlaceInit" }
    }
}
