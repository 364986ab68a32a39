import QtQuick 2.4
import QtQuick.Controls 2.2
import QtQuick.Window 2.0
import "base"
import "dialogs"
import "edit"
import "work"
import "manual"
import "setting"
import "tools"
import "loginfo"
import "librarys"

ApplicationWindow {
    id: window
    visible: true
    title: qsTr("Q9")
    width: 1920
    height: 1080
    color: "#e2eaf5"
    flags: Qt.Window | Qt.FramelessWindowHint

    // The install directory as the program was started with it; the title picture lives there.
    readonly property string installDir: typeof appDir !== "undefined" ? appDir : "/opt/rurud/Davadi/bin/"
    readonly property bool tabsEnabled: workEvent.workState !== "active"

    function toggleSize() {
        if (pageEvent.pageSize === "normal") {
            pageEvent.pageSize = "max"
            window.showMaximized()
        } else {
            pageEvent.pageSize = "normal"
            window.showNormal()
        }
    }

    function minimise() {
        window.showMinimized()
        pageEvent.pageSize = "normal"
    }

    function closeProgram() {
        runpy.callFunc("thread.stop", [])
        Qt.quit()
    }

    Rectangle {
        id: mainTitle
        objectName: "mainTitle"
        width: window.width
        height: window.height * 50 / 1080
        color: "#c30d23"

        Image {
            objectName: "titleBackground"
            anchors.fill: parent
            source: "file://" + window.installDir + "titleBackground.png"
        }

        MouseArea {
            id: titleDrag
            objectName: "titleDrag"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            property point pressPoint: Qt.point(0, 0)
            onPressed: pressPoint = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                if (pressed) {
                    window.x += mouse.x - pressPoint.x
                    window.y += mouse.y - pressPoint.y
                }
            }
            onDoubleClicked: window.toggleSize()
        }

        Row {
            x: window.width * 300 / 1920
            width: window.width / 2
            height: mainTitle.height
            anchors.verticalCenter: parent.verticalCenter

            Text {
                text: qsTr("zovozu")
                font.family: "Times New Roman"
                font.italic: true
                font.bold: true
                // The title bar's height follows the window's; its texts follow it.
                font.pixelSize: 30 * mainTitle.height / 50
                color: "white"
                height: mainTitle.height
                verticalAlignment: Text.AlignVCenter
            }
            Repeater {
                objectName: "titleTexts"
                model: [qsTr(" V"), dbEvent.version, "    --", dbEvent.sncode]
                Text {
                    text: modelData
                    font.italic: true
                    font.bold: true
                    font.pixelSize: 22 * mainTitle.height / 50
                    color: "white"
                    height: mainTitle.height / 2
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: mainTitle.height * 11 / 50
                    verticalAlignment: Text.AlignBottom
                }
            }
        }

        // Minimise, size and close: square pictures, dimmed until the pointer is over their inner half.
        Repeater {
            model: [
                { name: "minButton", offset: 2 },
                { name: "sizeButton", offset: 1 },
                { name: "closeButton", offset: 0 }
            ]
            Image {
                objectName: modelData.name
                width: mainTitle.height
                height: mainTitle.height
                x: mainTitle.width - (modelData.offset + 1) * mainTitle.height
                opacity: hover.containsMouse ? 1.0 : 0.7
                source: {
                    if (modelData.name === "minButton")
                        return "base/main/min.png"
                    if (modelData.name === "closeButton")
                        return "base/main/close.png"
                    return pageEvent.pageSize === "normal" ? "base/main/normal.png" : "base/main/max.png"
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    anchors.margins: parent.height / 4
                    hoverEnabled: true
                    onClicked: {
                        if (modelData.name === "minButton")
                            window.minimise()
                        else if (modelData.name === "sizeButton")
                            window.toggleSize()
                        else
                            window.closeProgram()
                    }
                }
            }
        }
    }

    Row {
        id: tabRow
        objectName: "tabRow"
        width: window.width * 19 / 20
        height: window.height / 13
        anchors.horizontalCenter: parent.horizontalCenter
        y: mainTitle.height

        Repeater {
            model: [
                { label: qsTr("手动测试"), page: "manual", name: "tabManual" },
                { label: qsTr("出厂设置"), page: "setting", name: "tabSetting" },
                { label: qsTr("工具"), page: "tools", name: "tabTools" }
            ]
            Item {
                id: tab
                objectName: modelData.name
                readonly property bool current: pageEvent.currentPage === modelData.page
                width: tabRow.width / 7
                height: tabRow.height
                enabled: window.tabsEnabled
                opacity: enabled ? 1 : 0.2

                Image {
                    anchors.fill: parent
                    source: "base/main/" + modelData.page + (tab.current ? "Press" : "") + ".png"
                }
                Text {
                    x: parent.width / 3
                    // Clear of the tab's rounded right edge.
                    width: parent.width * 2 / 3 - parent.width / 24
                    height: parent.height
                    text: modelData.label
                    font.bold: true
                    font.pixelSize: 28
                    wrapMode: Text.WordWrap
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 12
                    color: tab.current ? "white" : "#1f3550"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        pageEvent.currentPage = modelData.page
                        securityEvent.lamp = "Yellow"
                    }
                }
            }
        }
    }

    Dialogs {
        id: dialogs
        objectName: "dialogs"
    }

    Item {
        id: manualPage
        objectName: "manualPage"
        y: mainTitle.height + window.height / 13
        width: window.width
        height: window.height - y
        visible: pageEvent.currentPage === "manual"
        PageArea {
            anchors.fill: parent
            PageManualForm {
                anchors.fill: parent
                visible: pageEvent.currentPage === "manual"
            }
        }
    }

    Item {
        id: settingPage
        objectName: "settingPage"
        y: mainTitle.height + window.height / 13
        width: window.width
        height: window.height - y
        visible: pageEvent.currentPage === "setting"
        PageArea {
            anchors.fill: parent
            PageSettingForm {
                anchors.fill: parent
                visible: pageEvent.currentPage === "setting"
            }
        }
    }

    Item {
        id: toolsPage
        objectName: "toolsPage"
        y: mainTitle.height + window.height / 13
        width: window.width
        height: window.height - y
        visible: pageEvent.currentPage === "tools"
        PageArea {
            anchors.fill: parent
            PageToolsForm {
                anchors.fill: parent
                visible: pageEvent.currentPage === "tools"
            }
        }
    }
}
