import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// The frame of a library page: a search field, "新增" and "删除", the table of `model` and a row
// menu of `menuEntries` (texts; menuChosen(entry, row) follows a choice made with a selected row). The search matches the typed text literally in
// `searchColumns`. "删除" asks `deleteText` first and does nothing without a selected row; a
// refused delete emits removeRefused(). Extra tool buttons (`tools`) go after "删除".
Item {
    id: page

    property var model: null
    property alias columns: table.columns
    property var searchColumns: ["Name"]
    property string deleteText: ""
    property string addTip: ""
    property var menuEntries: []
    property alias currentRow: table.currentRow
    property alias searchText: search.text
    readonly property alias table: table
    readonly property alias rowMenu: rowMenu
    readonly property alias removeQuestion: removeQuestion
    property alias tools: toolRow.data
    signal addClicked()
    signal removeRefused()
    signal menuChosen(int entry, int row)

    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function applySearch() {
        if (model)
            model.search(searchColumns, search.text)
        table.currentRow = -1
    }
    function askRemove() {
        if (currentRow >= 0)
            removeQuestion.open()
    }
    function remove() {
        if (!model.removeRow(currentRow))
            removeRefused()
        table.currentRow = -1
    }
    function openMenu(row) {
        table.currentRow = row
        rowMenu.popup()
    }

    Row {
        id: toolBar
        x: 10
        y: 10
        spacing: 10
        TextField {
            id: search
            objectName: "search"
            width: 320
            placeholderText: qsTr("搜索")
            onTextChanged: page.applySearch()
        }
        Button {
            objectName: "addButton"
            text: qsTr("新增")
            ToolTip.visible: hovered && page.addTip !== ""
            ToolTip.text: page.addTip
            onClicked: page.addClicked()
        }
        Button { objectName: "removeButton"; text: qsTr("删除"); onClicked: page.askRemove() }
        Row { id: toolRow; spacing: 10 }
    }

    // The table gets its rows once the page has been laid out.
    Timer { interval: 100; running: true; onTriggered: table.model = page.model }

    LibraryTable {
        id: table
        objectName: "table"
        anchors.fill: parent
        anchors.topMargin: toolBar.height + 20
        onMenuRequested: page.openMenu(row)
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        Instantiator {
            model: page.menuEntries
            delegate: MenuItem {
                objectName: modelData
                text: modelData
                onTriggered: {
                    if (page.currentRow >= 0)
                        page.menuChosen(index, page.currentRow)
                }
            }
            onObjectAdded: rowMenu.insertItem(index, object)
            onObjectRemoved: rowMenu.removeItem(object)
        }
    }

    PopUpSaveFile {
        id: removeQuestion
        objectName: "removeQuestion"
        message.text: page.deleteText
        message.color: "red"
        button1.text: qsTr("是")
        button2.text: qsTr("否")
        onClick1ed: page.remove()
    }
}
