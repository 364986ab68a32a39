import QtQuick 2.4
import QtQuick.Controls 2.2

// The signal lamp in each colour. The picture shows the colour last chosen here (unlit until a
// button is pressed); it does not follow settings of `lamp` made elsewhere.
Rectangle {
    id: lampPage
    color: "white"
    border.color: "#9fb3c8"
    radius: 8

    // "" while unlit, else the colour last pressed: "Red", "Yellow", "Green".
    property string shown: ""

    function light(colour) {
        shown = colour
        securityEvent.lamp = colour
    }

    Text {
        objectName: "title"
        x: 20
        y: 16
        text: qsTr("三色灯测试")
        font.pixelSize: 28
        color: "#1f3550"
    }
    Text {
        objectName: "instruction"
        x: 20
        y: 64
        text: qsTr("单击相应的按钮,三色灯显示相应的颜色")
        font.pixelSize: 22
    }

    // The tower: three lenses, the chosen one lit.
    Column {
        objectName: "lampPicture"
        x: 80
        y: 130
        spacing: 6
        Repeater {
            model: [{ colour: "Red", lit: "#ff2a2a", dark: "#5a2020" },
                    { colour: "Yellow", lit: "#ffd21f", dark: "#5a5020" },
                    { colour: "Green", lit: "#22dd44", dark: "#205a2a" }]
            Rectangle {
                objectName: "lens" + modelData.colour
                readonly property bool lit: lampPage.shown === modelData.colour
                width: 120
                height: 90
                radius: 12
                color: lit ? modelData.lit : modelData.dark
                border.color: "#333333"
                border.width: 2
            }
        }
        Rectangle { width: 120; height: 120; color: "#555555"; radius: 6 }
    }

    Row {
        x: 300
        y: 260
        spacing: 40
        Repeater {
            model: [{ name: "red", label: qsTr("红"), colour: "Red" },
                    { name: "yellow", label: qsTr("黄"), colour: "Yellow" },
                    { name: "green", label: qsTr("绿"), colour: "Green" }]
            Button {
                objectName: modelData.name
                width: 160
                height: 80
                text: modelData.label
                font.pixelSize: 30
                onClicked: lampPage.light(modelData.colour)
            }
        }
    }
}
