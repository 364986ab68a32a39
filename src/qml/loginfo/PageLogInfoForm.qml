import QtQuick 2.4
import QtQuick.Controls 2.2

// The log screen: two tabs on `currentPage` of "logEvent" over the production log and the release
// notes. It opens the log machine 50 ms after it is shown and closes it when hidden; a page hidden
// before the delay ends never opens it.
Item {
    id: page
    objectName: "pageLogInfoForm"
    width: 1920
    height: 1080 * 12 / 13 - 50

    readonly property string current: logEvent.currentPage
    readonly property var tabs: [
        { name: "tabWorkLog", label: qsTr("生产日志"), value: "workLog" },
        { name: "tabUpdateLog", label: qsTr("更新日志"), value: "updateLog" }
    ]

    Timer {
        id: opener
        interval: 50
        onTriggered: {
            if (page.visible)
                logEvent.cppMsg = { "machine": "open" }
        }
    }

    onVisibleChanged: {
        if (visible) {
            opener.restart()
        } else {
            opener.stop()
            logEvent.cppMsg = { "machine": "close" }
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 10
        color: "#f4f8fc"
        border.color: "#9fb3c8"
        radius: 10
    }

    Row {
        id: tabRow
        objectName: "tabs"
        x: 20
        y: 20
        spacing: 10
        Repeater {
            model: page.tabs
            Button {
                objectName: modelData.name
                width: 220
                height: 64
                text: modelData.label
                font.pixelSize: 26
                down: page.current === modelData.value
                onClicked: logEvent.currentPage = modelData.value
            }
        }
    }

    Item {
        id: area
        objectName: "pageArea"
        x: 20
        y: 100
        width: parent.width - 40
        height: parent.height - y - 20
        PageWorkLog {
            anchors.fill: parent
            visible: page.current === "workLog"
        }
        PageUpdateLog {
            anchors.fill: parent
            visible: page.current === "updateLog"
        }
    }
}
