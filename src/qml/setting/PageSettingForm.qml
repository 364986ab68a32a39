import QtQuick 2.12
import QtQuick.Controls 2.2
import Qt.labs.platform 1.1 as Platform

// The settings page: nine tabs over the settings tables, the settings-modify lock and the system
// update. It opens its machine and the top camera's preview 50 ms after each showing (a page hidden
// before the delay never opens them), closes the camera when hidden, and never closes the machine.
//
// The lock: the SN field unlocks (`setModify` of "pageEvent") while it holds the stored code. On a
// machine without code (the shipped "27491658") the first finished entry of another text becomes the code: it is
// stored in the `SystemOptions` row "SNCode" with a bound statement, and only a stored code is taken
// and unlocks; a failed write leaves the code and the lock as they were. It guards against
// accidental edits, nothing more: the code is kept and shown in clear.
Item {
    id: page
    objectName: "pageSettingForm"
    width: 1920
    height: 1080 * 12 / 13 - 50

    readonly property string noCode: "27491658"
    readonly property string mediaFolder: "file:///media/pi"
    property string updatePath: ""
    readonly property alias snField: snField
    readonly property alias updateDialog: updateDialog
    readonly property alias updateTimer: updater

    readonly property var tabs: [
        { label: qsTr("光栅参数"), name: "linearEncoderInit", page: "PageLinearEncoder" },
        { label: qsTr("贴装头参数"), name: "placementHeadInit", page: "PagePlacementHead" },
        { label: qsTr("平台参数"), name: "platformInit", page: "PagePlatform" },
        { label: qsTr("左料栈"), name: "leftStackBankInit", page: "PageLeftStackBank" },
        { label: qsTr("右料栈"), name: "rightStackBankInit", page: "PageRightStackBank" },
        { label: qsTr("震动飞达"), name: "vibrationFeederInit", page: "PageVibrationFeeder" },
        { label: qsTr("托盘"), name: "trayInit", page: "PageTray" },
        { label: qsTr("散料托盘"), name: "bulkInit", page: "PageBulkBank" },
        { label: qsTr("系统设置"), name: "systemOptionsInit", page: "PageSystemOptions" }
    ]

    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function block(open) {
        dialogEvent.qmlMsg = open ? { "dialog": "block", "opt": "open", "content": qsTr("更新系统...") }
                                  : { "dialog": "block", "opt": "close" }
    }

    // Stores a new code; true only when the row holds it afterwards.
    function storeCode(code) {
        if (!settingDB.execBound("UPDATE [SystemOptions] SET [Value] = ? WHERE [Name] = ?", [code, "SNCode"]))
            return false
        var rows = settingDB.query("SELECT [Value] FROM [SystemOptions] WHERE [Name] = ?", ["SNCode"])
        return rows.length === 1 && String(rows[0].Value) === code
    }

    function codeEntered() {
        if (snField.text === "")
            snField.text = noCode
        var code = snField.text
        // Only a changed text is stored and announced: leaving the pre-filled field changes nothing.
        if (dbEvent.sncode === noCode && code !== noCode) {
            if (!storeCode(code)) {
                tips(qsTr("修改失败!"))
                return
            }
            dbEvent.sncode = code
            tips(qsTr("SN码设置完成!"))
        }
        pageEvent.setModify = dbEvent.sncode === code
    }

    // The dialog's current file, as a URL.
    function startUpdate(url) {
        updatePath = paths.localPath(url)
        block(true)
        updater.restart()
    }
    function runUpdate() {
        var answer = updatePath !== "" ? runpy.callFunc("file.file_opt", ["system-update", updatePath]) : ""
        tips(answer === "ok" ? qsTr("更新成功!请重启!") : qsTr("更新失败!"))
        block(false)
    }

    Timer {
        id: opener
        interval: 50
        onTriggered: {
            if (!page.visible)
                return
            settingEvent.cppMsg = { "machine": "open" }
            imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" }
        }
    }
    Timer {
        id: updater
        interval: 1000
        onTriggered: page.runUpdate()
    }

    onVisibleChanged: {
        if (visible) {
            opener.restart()
        } else {
            opener.stop()
            imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" }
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
        spacing: 8
        Repeater {
            model: page.tabs
            Rectangle {
                id: tab
                objectName: "tab_" + modelData.name
                width: tabColumn.width
                height: 72
                radius: 8
                readonly property bool pressed: settingEvent.currentPage === modelData.name
                readonly property string label: modelData.label
                color: pressed ? "#2f6db5" : "#dce6f0"
                border.color: "#9fb3c8"
                Text {
                    anchors.fill: parent
                    anchors.margins: 6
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
                    onClicked: settingEvent.currentPage = modelData.name
                }
            }
        }
    }

    // The sub-pages; each shows only while its tab is the current one.
    Item {
        id: pages
        objectName: "pages"
        anchors { left: tabColumn.right; leftMargin: 20; top: parent.top; topMargin: 20; right: parent.right
                  rightMargin: 20; bottom: bar.top; bottomMargin: 10 }
        Repeater {
            model: page.tabs
            Rectangle {
                objectName: modelData.page
                anchors.fill: parent
                visible: settingEvent.currentPage === modelData.name
                color: "white"
                border.color: "#c4d2e0"
                radius: 8
                Text {
                    anchors.centerIn: parent
                    visible: pageLoader.status !== Loader.Ready
                    text: modelData.label
                    color: "#8aa0b6"
                    font.pixelSize: 36
                }
                Loader {
                    id: pageLoader
                    objectName: "loader_" + modelData.page
                    anchors.fill: parent
                    source: modelData.page + ".qml"
                }
            }
        }
    }

    Row {
        id: bar
        objectName: "bar"
        anchors { left: pages.left; bottom: parent.bottom; bottomMargin: 20 }
        spacing: 16
        height: 56
        Text {
            text: "SN: "
            font.pixelSize: 26
            anchors.verticalCenter: parent.verticalCenter
        }
        TextField {
            id: snField
            objectName: "snField"
            width: 200
            font.pixelSize: 24
            maximumLength: 8
            echoMode: TextInput.Normal
            text: page.noCode
            onEditingFinished: page.codeEntered()
        }
        Rectangle {
            objectName: "lockState"
            width: 120
            height: parent.height
            radius: 6
            color: pageEvent.setModify ? "#3b9b56" : "#b54a3b"
            Text {
                anchors.centerIn: parent
                color: "white"
                font.pixelSize: 22
                text: pageEvent.setModify ? qsTr("已解锁") : qsTr("已锁定")
            }
        }
        Button {
            objectName: "updateButton"
            height: parent.height
            text: qsTr("系统升级")
            font.pixelSize: 24
            onClicked: {
                updateDialog.folder = page.mediaFolder
                updateDialog.open()
            }
        }
    }

    Platform.FileDialog {
        id: updateDialog
        objectName: "updateDialog"
        title: qsTr("更新")
        nameFilters: ["Update Files (*.tar *.TAR)"]
        fileMode: Platform.FileDialog.OpenFiles
        onAccepted: page.startUpdate(currentFile)
    }
}
