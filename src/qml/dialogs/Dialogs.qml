import QtQuick 2.4

// The one channel through which machines and pages report to the operator: each dialog request
// written to qmlMsg of dialogEvent opens, fills or closes one of the popups below.
Item {
    id: hub

    property alias tips: tips
    property alias warning: warning
    property alias alert: alert
    property alias block: block
    property alias logInfo: logInfo
    property alias saveFile: saveFile
    property alias scanNozzleInfo: scanNozzleInfo

    function showOrClose(popup, msg) {
        if (msg.opt === "open") {
            if (msg.content !== undefined)
                popup.message = String(msg.content)
            popup.open()
        } else if (msg.opt === "close") {
            popup.close()
        }
    }

    function handle(msg) {
        if (!msg)
            return
        switch (msg.dialog) {
        case "tips":
            if (msg.opt === "close") {
                tips.close()
            } else {
                // Without "content" the tips keep their last text.
                if (msg.content !== undefined)
                    tips.message = String(msg.content)
                tips.open()
            }
            break
        case "warning":
            // "read" and "closed" are the popup's own reports (see Warning), not requests.
            showOrClose(warning, msg)
            break
        case "block":
            showOrClose(block, msg)
            break
        case "alert":
            showOrClose(alert, msg)
            break
        case "info":
            if (dialogEvent.infoDialog === 0) {
                logInfo.open()
                dialogEvent.infoDialog = 1
            }
            logInfo.append(msg.content !== undefined ? String(msg.content) : "")
            break
        case "scan":
            // "closed" is the popup's own report that it went (see ScanNozzleInfo), not a request.
            if (msg.opt !== "closed")
                scanNozzleInfo.open()
            break
        case "save":
            saveFile.open()
            break
        default:
            break   // "error", a missing kind and anything unknown show nothing
        }
    }

    Connections {
        target: dialogEvent
        function onQmlMsgChanged(msg) { hub.handle(msg) }
    }

    Tips { id: tips; objectName: "tips" }
    Warning { id: warning; objectName: "warning" }
    Alert { id: alert; objectName: "alert" }
    Block { id: block; objectName: "block" }
    LogInfo { id: logInfo; objectName: "logInfo" }
    SaveFile { id: saveFile; objectName: "saveFile" }
    ScanNozzleInfo { id: scanNozzleInfo; objectName: "scanNozzleInfo" }
}
