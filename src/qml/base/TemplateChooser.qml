import QtQuick 2.12
import QtQuick.Controls 2.2

// Chooses a template picture of the install directory's temp/ for the selected row of a table: a
// modal list headed "名称" and "图片" of the files that "image.temp_img" lists with `suffix`, each
// named by the text before the suffix. A click stores the name as RowChooser does.
RowChooser {
    id: chooser
    objectName: "templateChooser"

    property string title: ""
    property string suffix: ".bulk"
    property var names: []
    readonly property alias list: templateList

    boxWidth: 640
    boxHeight: 760
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    function fileUrl(file) { return "file://" + appDir + "temp/" + file }
    function refill() {
        var files = runpy.callFunc("image.temp_img", ["get-list", "", suffix])
        if (!Array.isArray(files)) {
            console.warn("template list of", suffix, "not read:", files)
            files = []
        }
        names = files.map(function (f) { return String(f) }).filter(function (f) { return f.endsWith(suffix) })
            .map(function (f) { return { name: f.slice(0, f.length - suffix.length), file: f } })
    }
    onAboutToShow: refill()

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        Row {
            width: parent.width
            Text {
                objectName: "title"
                width: parent.width - 48
                text: chooser.title
                font.pixelSize: 24
            }
            Button {
                objectName: "close"
                text: "×"
                width: 48
                onClicked: chooser.close()
            }
        }
        Row {
            Text { width: 260; text: qsTr("名称"); font.pixelSize: 20; font.bold: true }
            Text { text: qsTr("图片"); font.pixelSize: 20; font.bold: true }
        }
        ListView {
            id: templateList
            objectName: "templates"
            width: parent.width
            height: parent.height - y
            clip: true
            model: chooser.names
            delegate: Rectangle {
                objectName: "template_" + modelData.name
                width: templateList.width
                height: 120
                color: index % 2 ? "#ffffff" : "#f3f6f9"
                Text {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    font.pixelSize: 20
                }
                Image {
                    x: 260
                    y: 5
                    width: 150
                    height: 110
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    source: chooser.fileUrl(modelData.file)
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: chooser.choose(modelData.name)
                }
            }
        }
    }
}
