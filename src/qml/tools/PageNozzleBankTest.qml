import QtQuick 2.4
import QtQuick.Controls 2.2

// The nozzle-bank test: change a head's nozzle to a chosen type, or scan both nozzles. The choices
// are filled 200 ms after the page is shown (a page hidden before then fills nothing): the enabled
// heads, and the nozzle types of the library but "Empty".
Rectangle {
    id: bankPage
    color: "white"
    border.color: "#9fb3c8"
    radius: 8

    property int chl: 0
    property string nozzleType: ""
    readonly property alias heads: headChoice.model
    readonly property alias types: typeChoice.model

    function fill() {
        var heads = []
        if (dbEvent.head1Enable)
            heads.push("Head1")
        if (dbEvent.head2Enable)
            heads.push("Head2")
        headChoice.model = heads
        headChoice.currentIndex = heads.length > 0 ? 0 : -1
        chooseHead(headChoice.currentIndex)
        var names = libraryDB.query("SELECT [Name] FROM [NozzleLib];").map(function (r) { return String(r.Name) })
        typeChoice.model = names.filter(function (n) { return n !== "Empty" })
        typeChoice.currentIndex = -1
        nozzleType = ""
    }
    function chooseHead(index) {
        var text = index >= 0 ? headChoice.model[index] : ""
        chl = text.indexOf("Head") === 0 ? Number(text.substring(4)) : 0
    }
    function chooseType(index) { nozzleType = index >= 0 ? typeChoice.model[index] : "" }

    Timer {
        id: filler
        interval: 200
        onTriggered: bankPage.fill()
    }
    onVisibleChanged: visible ? filler.restart() : filler.stop()

    Text {
        objectName: "title"
        x: 20
        y: 16
        text: qsTr("吸嘴库测试")
        font.pixelSize: 28
        color: "#1f3550"
    }
    Grid {
        x: 40
        y: 90
        columns: 2
        rowSpacing: 24
        columnSpacing: 20
        Text { height: 56; verticalAlignment: Text.AlignVCenter; text: qsTr("选择贴装头 :"); font.pixelSize: 24 }
        ComboBox {
            id: headChoice
            objectName: "headChoice"
            width: 260
            height: 56
            model: []
            font.pixelSize: 22
            onActivated: bankPage.chooseHead(index)
        }
        Text { height: 56; verticalAlignment: Text.AlignVCenter; text: qsTr("更换吸嘴型号 :"); font.pixelSize: 24 }
        ComboBox {
            id: typeChoice
            objectName: "typeChoice"
            width: 260
            height: 56
            model: []
            font.pixelSize: 22
            displayText: currentIndex < 0 ? "" : currentText
            onActivated: bankPage.chooseType(index)
        }
    }
    Row {
        x: 40
        y: 290
        spacing: 30
        Button {
            objectName: "replace"
            width: 200
            height: 64
            text: qsTr("更换吸嘴")
            font.pixelSize: 24
            onClicked: {
                if (bankPage.nozzleType !== "" && bankPage.chl > 0)
                    toolsEvent.cppMsg = { "nozzleBank": "replace", "chl": bankPage.chl, "type": bankPage.nozzleType }
            }
        }
        Button {
            objectName: "scan"
            width: 200
            height: 64
            text: qsTr("扫描")
            font.pixelSize: 24
            onClicked: toolsEvent.cppMsg = { "nozzleBank": "scanNozzle" }
        }
    }
}
