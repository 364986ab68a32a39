import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"
import "settingpage.js" as Page
import "../base/teach.js" as Teach

// One tape-stack bank ("left" or "right"): each stack taught at its pick point ("料栈") and its
// needle point ("拉针"), the marks "Mark1" and "Mark2" (found by name) at their pick point only.
// The feed test, the correction of one stack and the calibration of the bank from its marks go to
// the settings machine; the bank's rows are saved as, and replaced by, named bank sets of the
// library. No control here is under the settings lock.
Item {
    id: page

    property string side: "left"
    readonly property string table: side === "left" ? "LeftStackBank" : "RightStackBank"
    readonly property string nameProperty: side === "left" ? "leftBankName" : "rightBankName"
    readonly property string currentSet: dbEvent[nameProperty]
    readonly property var model: settingDB.model(table)
    readonly property alias bankTable: bankTable
    readonly property alias teach: teach
    readonly property alias modifyPopup: modifyPopup
    readonly property alias newPopup: newPopup
    readonly property alias deletePopup: deletePopup
    property string mode: "料栈"
    readonly property bool needleMode: mode === "拉针"
    readonly property int row: bankTable.currentRow
    readonly property string rowName: Page.rowName(model, row)
    readonly property bool markRow: rowName === "Mark1" || rowName === "Mark2"

    function tips(text) { Page.tips(dialogEvent, text) }

    function reselect() {
        if (!visible || row < 0)
            return
        if (markRow)
            mode = "料栈"
        teach.revision++
        teach.post()
    }
    function toggleMode() {
        if (row < 0 || markRow)
            return
        mode = needleMode ? "料栈" : "拉针"
        teach.revision++
        teach.post()
    }
    function feed() {
        if (row < 0 || !needleMode)
            return
        var needle = Teach.storedPair(model, row, "NeedleX", "NeedleY")
        if (needle.none) {
            tips(qsTr("%1 的 %2 不是有效数字, 无法移动!").arg(rowName).arg(needle.none.join(", ")))
            return
        }
        settingEvent.cppMsg = { "peel": "start", "stack": rowName, "offset": Qt.point(needle.pair[0], needle.pair[1]) }
    }
    function correct() {
        if (row < 0 || row >= model.rowCount() || markRow)
            return
        settingEvent.fixList = [rowName]
        settingEvent.cppMsg = { "fixstack": "start", "name": table }
    }
    function calibrate() { settingEvent.cppMsg = { "affine": side } }

    function storedSets() {
        return libraryDB.query("SELECT DISTINCT [Name] FROM [FeederBankLib];").map(function (r) { return String(r.Name) })
    }
    function save() {
        if (currentSet === "")
            return
        tips(runpy.callFunc("database.save_bank", [table, currentSet]) === "ok" ? qsTr("保存成功!") : qsTr("保存失败!"))
    }
    function replaceWith(entry) {
        if (entry === currentSet) {
            tips(qsTr("库名重复,修改失败!"))
            return
        }
        if (runpy.callFunc("database.modify_bank", [entry, table]) !== "ok") {
            tips(qsTr("修改失败!"))
            return
        }
        dbEvent[nameProperty] = entry
        settingDB.model("LeftStackBank").select()
        settingDB.model("RightStackBank").select()
        if (dbEvent.leftBankName === dbEvent.rightBankName)
            tips(qsTr("左右料栈库名称相同,请修改!"))
    }
    // True when the set was created (the popup then closes).
    function createSet(name) {
        if (storedSets().indexOf(name) >= 0) {
            tips(qsTr("库名重复,创建失败!"))
            return false
        }
        if (runpy.callFunc("database.create_bank", [name]) !== "ok") {
            tips(qsTr("创建失败!"))
            return false
        }
        tips(qsTr("创建成功!"))
        return true
    }
    // A set current on both sides is forgotten on both, so that no "保存" re-creates it.
    function deleteSet(entry) {
        if (runpy.callFunc("database.delete_bank", [entry]) !== "ok") {
            tips(qsTr("删除失败!"))
            return
        }
        if (dbEvent.leftBankName === entry)
            dbEvent.leftBankName = ""
        if (dbEvent.rightBankName === entry)
            dbEvent.rightBankName = ""
        tips(qsTr("删除成功,请确保左右料栈正确!"))
    }

    onVisibleChanged: if (visible) reselect()

    Connections {
        target: settingEvent
        function onQmlMsgChanged() {
            var msg = settingEvent.qmlMsg
            if (msg && msg.fixstack === page.table && page.visible) {
                page.model.select()
                page.reselect()
            }
        }
    }

    Row {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 20

        Column {
            spacing: 8
            height: parent.height
            Row {
                spacing: 10
                Text {
                    objectName: "currentSet"
                    text: (page.side === "left" ? qsTr("左侧料栈: ") : qsTr("右侧料栈: ")) + page.currentSet
                    font.pixelSize: 22
                    anchors.verticalCenter: parent.verticalCenter
                }
                Button { objectName: "save"; text: qsTr("保存"); onClicked: page.save() }
                Button {
                    objectName: "replace"
                    text: qsTr("替换")
                    onClicked: {
                        modifyPopup.bankName = page.currentSet
                        modifyPopup.tableName = page.table
                        modifyPopup.open()
                    }
                }
                Button { objectName: "create"; text: qsTr("新建"); onClicked: newPopup.open() }
                Button {
                    objectName: "delete"
                    text: qsTr("删除")
                    onClicked: {
                        deletePopup.bankName = page.currentSet
                        deletePopup.title = page.currentSet
                        deletePopup.open()
                    }
                }
            }
            SettingTable {
                id: bankTable
                width: 760
                height: parent.height - 60
                model: page.model
                columns: [{ role: "Name", title: qsTr("料栈名"), width: 160 },
                          { role: "X", title: qsTr("料栈坐标X"), width: 145 }, { role: "Y", title: qsTr("料栈坐标Y"), width: 145 },
                          { role: "NeedleX", title: qsTr("拉针坐标X"), width: 145 },
                          { role: "NeedleY", title: qsTr("拉针坐标Y"), width: 145 }]
                onSelected: page.reselect()
            }
        }

        Column {
            spacing: 16
            Text { objectName: "mode"; text: page.needleMode ? qsTr("拉针") : qsTr("料栈"); font.pixelSize: 24; font.bold: true }
            CameraTeach {
                id: teach
                model: page.model
                row: page.row
                tagX: page.needleMode ? "NeedleX" : "X"
                tagY: page.needleMode ? "NeedleY" : "Y"
                requestForm: "rowTags"
                table: page.table
            }
            Row {
                spacing: 12
                Button {
                    objectName: "toggle"
                    text: qsTr("切换")
                    visible: !page.markRow
                    enabled: page.row >= 0
                    onClicked: page.toggleMode()
                }
                Button {
                    objectName: "feed"
                    text: qsTr("进料")
                    visible: page.needleMode && page.row >= 0
                    onClicked: page.feed()
                }
                Button {
                    objectName: "correct"
                    text: qsTr("自动校正")
                    visible: page.row >= 0 && !page.markRow
                    onClicked: page.correct()
                }
                Button {
                    objectName: "calibrate"
                    text: qsTr("自动校准")
                    visible: page.markRow
                    onClicked: page.calibrate()
                }
            }
        }
    }

    ModifyStackBank {
        id: modifyPopup
        onActivated: page.replaceWith(name)
    }
    PopupNewStackBank {
        id: newPopup
        onCreate: {
            if (page.createSet(name))
                newPopup.close()
        }
    }
    PopupDeleteStackBank {
        id: deletePopup
        onActivated: page.deleteSet(name)
    }
}
