import QtQuick 2.4
import "../base"

// The nozzle types and radii the nozzle scan has just stored; closes by itself after 3 s.
WindowPopup {
    id: scanInfo
    boxWidth: 480
    boxHeight: 200
    closeOnPress: true

    onOpened: closeTimer.restart()
    // A page that waits for the popup (the work page's run buttons) hears that it went.
    onClosed: {
        closeTimer.stop()
        dialogEvent.qmlMsg = { "dialog": "scan", "opt": "closed" }
    }

    Timer {
        id: closeTimer
        interval: 3000
        onTriggered: scanInfo.close()
    }

    DialogHeading {
        height: parent.height * 40 / 200
        color: "cornflowerblue"
        text: qsTr("吸嘴信息")
    }
    Column {
        id: lines
        width: parent.width * 400 / 480
        height: parent.height * 150 / 200
        y: parent.height * 45 / 200
        anchors.horizontalCenter: parent.horizontalCenter
        Text {
            width: lines.width
            height: lines.height / 3
            text: qsTr("当前吸嘴型号 :")
            font.bold: true
            font.pixelSize: 22 * scanInfo.sy
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            objectName: "head1Line"
            visible: dbEvent.head1Enable
            width: lines.width
            height: lines.height / 3
            text: qsTr(" 贴头1 --%1  H:%2 V:%3").arg(dbEvent.nozzleHead1).arg(dbEvent.nozzleRadiusH1)
                  .arg(dbEvent.nozzleRadiusV1)
            font.pixelSize: 22 * scanInfo.sy
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            objectName: "head2Line"
            visible: dbEvent.head2Enable
            width: lines.width
            height: lines.height / 3
            text: qsTr(" 贴头2 --%1  H:%2 V:%3").arg(dbEvent.nozzleHead2).arg(dbEvent.nozzleRadiusH2)
                  .arg(dbEvent.nozzleRadiusV2)
            font.pixelSize: 22 * scanInfo.sy
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
