import QtQuick 2.12
import QtQuick.Controls 2.2

// Chooses one name of a library list for the selected row of a table: a modal list headed "名称"
// with a search field. Opening empties the search and lists the leading entries ("Undefined") and
// every name of the query; a typed text keeps the names that contain it, compared without regard
// to case and taken as plain text (no pattern syntax), the leading entries left out. A click stores
// the name as RowChooser does.
RowChooser {
    id: chooser
    objectName: "materialChooser"

    property string title: ""
    property string header: qsTr("名称")
    property var sourceDb: libraryDB
    property string sourceSql: "SELECT [Name] FROM [FootprintLib];"
    property var leading: ["Undefined"]
    property var names: []
    readonly property alias search: searchField
    readonly property alias list: nameList

    boxWidth: 520
    boxHeight: 720
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    function allNames() {
        return chooser.sourceDb.query(chooser.sourceSql).map(function (r) { return String(r.Name) })
    }
    // The names containing `text`, as plain text and without regard to case.
    function matching(all, text) {
        var t = String(text).toLowerCase()
        return all.filter(function (n) { return n.toLowerCase().indexOf(t) >= 0 })
    }
    function refill(text) {
        names = text === "" && !searchField.typed ? leading.concat(allNames()) : matching(allNames(), text)
    }
    onAboutToShow: {
        searchField.typed = false
        searchField.text = ""
        refill("")
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        Row {
            width: parent.width
            spacing: 10
            Text {
                objectName: "title"
                width: parent.width - closeButton.width - 10
                text: chooser.title
                font.pixelSize: 24
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            Button {
                id: closeButton
                objectName: "close"
                text: "×"
                width: 48
                onClicked: chooser.close()
            }
        }
        TextField {
            id: searchField
            objectName: "search"
            property bool typed: false
            width: parent.width
            font.pixelSize: 20
            placeholderText: qsTr("搜索")
            onTextEdited: {
                typed = true
                chooser.refill(text)
            }
        }
        Text { text: chooser.header; font.pixelSize: 20; font.bold: true }
        ListView {
            id: nameList
            objectName: "names"
            width: parent.width
            height: parent.height - y
            clip: true
            model: chooser.names
            delegate: Rectangle {
                objectName: "name_" + modelData
                width: nameList.width
                height: 44
                color: index % 2 ? "#ffffff" : "#f3f6f9"
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    text: modelData
                    font.pixelSize: 20
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: chooser.choose(modelData)
                }
            }
        }
    }
}
