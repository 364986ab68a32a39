import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "物料高级设置" of the current material: prefilled at each opening; "保存" writes only the fields
// whose text differs from what they were prefilled with.
WindowPopup {
    id: popup
    objectName: "materialAdvanced"

    property var target: null
    property int targetRow: -1
    property string stack: ""
    property var prefilled: ({})
    readonly property var groups: [
        { title: qsTr("真空延时"), fields: [{ label: qsTr("取料延时"), column: "PickVacuumTime", bottom: 0, top: 3 },
                                          { label: qsTr("贴料延时"), column: "PlaceVacuumTime", bottom: 0, top: 3 }] },
        { title: qsTr("高度设置"), fields: [{ label: qsTr("取料高度"), column: "PickHeight", bottom: -10, top: 10, test: "pick" },
                                          { label: qsTr("贴装高度"), column: "PlaceHeightOffset", bottom: -16, top: 16, test: "place" },
                                          { label: qsTr("持料高度"), column: "HoldingHeight", bottom: -18, top: 10 }] },
        { title: qsTr("物料信息"), fields: [{ label: qsTr("物料信息"), column: "Comment", text: true },
                                          { label: qsTr("重取次数"), column: "PickRetry", bottom: 1, top: 10, whole: true }] }
    ]
    readonly property alias pickTest: pickTest
    readonly property alias placeTest: placeTest
    property var edited: ({})
    // Bumped at each opening, so every field takes its prefilled text again.
    property int revision: 0

    function startRow(model, row, stackName) {
        target = model
        targetRow = row
        stack = stackName
        var p = {}
        groups.forEach(function (g) {
            g.fields.forEach(function (f) {
                var v = model.roleData(row, f.column)
                p[f.column] = v === undefined || v === null ? "" : String(v)
            })
        })
        prefilled = p
        edited = {}
        ++revision
        open()
    }
    function setText(column, text) {
        var e = edited
        e[column] = text
        edited = e
    }
    function save() {
        for (var column in edited) {
            if (edited[column] !== prefilled[column])
                target.setRoleData(targetRow, column, edited[column])
        }
        close()
    }

    boxWidth: 620
    boxHeight: 760
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        PopupHead { title: qsTr("物料高级设置"); onCloseClicked: popup.close() }
        Repeater {
            model: popup.groups
            Column {
                spacing: 6
                Text { text: modelData.title; font.pixelSize: 20; font.bold: true }
                Repeater {
                    model: modelData.fields
                    Row {
                        spacing: 8
                        Text { width: 200; text: modelData.label; font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
                        TextField {
                            objectName: "field_" + modelData.column
                            width: 200
                            readonly property int revision: popup.revision
                            onRevisionChanged: text = popup.prefilled[modelData.column] || ""
                            validator: modelData.text ? null : modelData.whole ? intValidator : doubleValidator
                            onTextEdited: popup.setText(modelData.column, text)
                            IntValidator { id: intValidator; bottom: modelData.bottom || 0; top: modelData.top || 0 }
                            DoubleValidator { id: doubleValidator; bottom: modelData.bottom || 0; top: modelData.top || 0
                                              notation: DoubleValidator.StandardNotation }
                        }
                        Button {
                            objectName: "test_" + (modelData.test || "")
                            visible: modelData.test !== undefined
                            text: qsTr("高度测试")
                            onClicked: {
                                var t = modelData.test === "pick" ? pickTest : placeTest
                                t.stack = popup.stack
                                t.open()
                            }
                        }
                    }
                }
            }
        }
        Button { objectName: "saveButton"; text: qsTr("保存"); onClicked: popup.save() }
    }

    PopupHeightTest { id: pickTest; placing: false }
    PopupHeightTest { id: placeTest; placing: true }
}
