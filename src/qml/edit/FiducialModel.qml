import QtQuick 2.12
import QtQuick.Controls 2.3

// The installed fiducial templates; a click stores the chosen one as the mark's template at once
// and shows it.
Popup {
    id: popup
    objectName: "fiducialModel"
    font.pixelSize: 20
    // Shown over the whole window, also when opened from inside another popup.
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.NoAutoClose
    x: 500
    y: 100
    width: 600
    height: 700
    property string fdname: ""
    property string fdvalue: ""
    property string fdindex: ""
    property alias names: names

    function choose(name) {
        var text = runpy.callFunc("image.temp_img", ["get-b64", name])
        if (typeof text !== "string" || text === "" || runpy.isFailure(text))
            return false
        editfileDB.execBound("UPDATE [PCB] SET [Type] = ? WHERE [Name] = ? AND [Index] = ? AND [Value] = ?;",
                             [text, fdname, fdindex, fdvalue])
        editEvent.cppMsg = { "editOpt": "getFiducialTemp", "name": fdname, "value": fdvalue, "index": fdindex }
        close()
        return true
    }
    onAboutToShow: {
        names.clear()
        var list = runpy.callFunc("image.temp_img", ["get-list"])
        if (Array.isArray(list) || (list && list.length !== undefined && typeof list !== "string")) {
            for (var i = 0; i < list.length; ++i)
                names.append({ name: String(list[i]) })
        }
    }
    ListModel { id: names }
    background: Rectangle { color: "#e2eaf5"; radius: 12; border.color: "#9fb3c8" }
    Text { x: 20; y: 8; text: qsTr("基准点模板"); font.pixelSize: 26 }
    Button { objectName: "closeButton"; anchors.right: parent.right; y: 4; text: "✕"; onClicked: popup.close() }
    ListView {
        objectName: "templateView"
        x: 20
        y: 60
        width: parent.width - 40
        height: parent.height - 80
        clip: true
        model: names
        header: Row { Text { font.pixelSize: 18; width: 300; text: qsTr("名称") } Text { font.pixelSize: 18; text: qsTr("图片") } }
        delegate: Item {
            width: 560
            height: 90
            Text { font.pixelSize: 18; width: 300; text: name; anchors.verticalCenter: parent.verticalCenter }
            Image { x: 300; width: 80; height: 80; fillMode: Image.PreserveAspectFit; source: "file://" + appDir + "temp/" + name }
            MouseArea { anchors.fill: parent; onClicked: popup.choose(name) }
        }
    }
}
