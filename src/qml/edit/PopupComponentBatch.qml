import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// "元件批量操作": rotates, shifts, skips, unskips and deletes groups of components (same
// designator, same material, one panel, all), and orders the list by path optimisation. Every
// value is bound; a panel's skip changes its components and its "PanelUnit" row together.
WindowPopup {
    id: batchPopup
    objectName: "componentBatch"

    property string materiel: ""
    property string footprint: ""
    property string designator: ""
    property string panel: ""
    property string sortAnswer: ""
    property var panels: []
    readonly property alias sortDelay: sortDelay
    readonly property alias deleteQuestion: deleteQuestion
    signal changed(bool reevaluate)

    function start(m, f, d, p) {
        materiel = m
        footprint = f
        designator = d
        var list = editfileDB.query("SELECT DISTINCT [Panel] FROM [Component]")
            .map(function (r) { return r.Panel === undefined || r.Panel === null ? "" : String(r.Panel) })
        panels = list
        panel = list.indexOf(String(p)) < 0 ? "" : String(p)
        for (var i = 0; i < groups.count; ++i)
            groups.itemAt(i).reset()
        open()
    }
    // [clause, values] of a group; null for the panel group without a panel. An empty text may reach
    // SQL as NULL, so both sides of a comparison take '' for NULL.
    function clause(group) {
        switch (group) {
        case "designator":
            return [" WHERE IFNULL([Materiel], '') = IFNULL(?, '') AND IFNULL([Footprint], '') = IFNULL(?, '')"
                    + " AND IFNULL([Designator], '') = IFNULL(?, '');",
                    [materiel, footprint, designator]]
        case "material":
            return [" WHERE IFNULL([Materiel], '') = IFNULL(?, '') AND IFNULL([Footprint], '') = IFNULL(?, '');", [materiel, footprint]]
        case "panel":
            return panel === "" ? null : [" WHERE [Panel] = ?;", [panel]]
        }
        return [";", []]
    }
    function finish(ok, reevaluate) {
        if (ok)
            changed(reevaluate)
        dialogEvent.qmlMsg = { "dialog": "tips", "content": ok ? qsTr("修改成功!") : qsTr("修改失败!") }
        return ok
    }
    function rotate(group, by) {
        var c = clause(group), r = Number(by)
        if (!c || !isFinite(r) || r < -180 || r > 180)
            return false
        var ok = editfileDB.execBound("UPDATE [Component] SET [Rotation] = (CASE WHEN [Rotation]+? >180 THEN [Rotation]+?-360 "
                                      + "WHEN [Rotation]+? < -180 THEN [Rotation]+?+360 ELSE [Rotation]+? END)" + c[0],
                                      [r, r, r, r, r].concat(c[1]))
        return finish(ok, true)
    }
    function shift(group, dx, dy) {
        var c = clause(group)
        if (!c)
            return false
        var ok = editfileDB.execBound("UPDATE [Component] SET [X] = [X] + ?, [Y] = [Y] + ?" + c[0], [Number(dx), Number(dy)].concat(c[1]))
        editfileDB.execBound("UPDATE [Component] SET [X] = ROUND([X], 4),[Y] = ROUND([Y], 4);")
        return finish(ok, true)
    }
    function skip(group, skipped) {
        var c = clause(group), flag = skipped ? "True" : "False"
        if (!c)
            return false
        var statements = [["UPDATE [Component] SET [Skip] = ?" + c[0], [flag].concat(c[1])]]
        if (group === "panel")
            statements.push(["UPDATE [PCB] SET [Skip] = ? WHERE [Name] = 'PanelUnit' AND [Value] = ?;", [flag, panel]])
        return finish(editfileDB.execBoundList(statements), true)
    }
    function remove(group) {
        var c = clause(group)
        return finish(editfileDB.execBound("DELETE FROM [Component]" + c[0], c[1]), false)
    }
    function sort() {
        dialogEvent.qmlMsg = { "dialog": "block", "opt": "open", "content": qsTr("排序中...") }
        sortDelay.restart()
    }
    function sortNow() {
        sortAnswer = String(runpy.callFunc("compsort.run", [editEvent.currentFile]))
        if (sortAnswer === "ok")
            runpy.callFunc("tsp.showPlot")
        changed(false)
        dialogEvent.qmlMsg = { "dialog": "block", "opt": "close" }
        dialogEvent.qmlMsg = { "dialog": "tips", "content": sortAnswer === "ok" ? qsTr("排序完成!") : qsTr("排序失败!") }
    }

    boxWidth: 1180
    boxHeight: 700
    boxTop: -1
    boxColor: "#eef3f8"
    boxBorder: 1

    Timer { id: sortDelay; interval: 1000; onTriggered: batchPopup.sortNow() }

    PopUpSaveFile {
        id: deleteQuestion
        objectName: "deleteQuestion"
        property string group: ""
        function ask(g) {
            group = g
            message.text = g === "designator" ? qsTr("删除位号相同元件?") : qsTr("删除物料相同元件?")
            open()
        }
        message.color: "red"
        button1.text: qsTr("是")
        button2.text: qsTr("否")
        onClick1ed: batchPopup.remove(group)
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        PopupHead { title: qsTr("元件批量操作"); onCloseClicked: batchPopup.close() }
        Repeater {
            id: groups
            model: [
                { group: "designator", label: qsTr("位号 : ") + batchPopup.designator, remove: true, sort: true },
                { group: "material", label: qsTr("物料类型 : ") + batchPopup.materiel + "(" + batchPopup.footprint + ")", remove: true, sort: false },
                { group: "panel", label: qsTr("拼板 : "), remove: false, sort: false },
                { group: "whole", label: qsTr("整体 : "), remove: false, sort: false }
            ]
            Row {
                objectName: "group_" + modelData.group
                spacing: 10
                height: 60
                function reset() {
                    angle.text = "90"
                    stepX.value = 0
                    stepY.value = 0
                }
                Text { width: 170; height: parent.height; verticalAlignment: Text.AlignVCenter; text: modelData.label
                       font.pixelSize: 20; elide: Text.ElideRight }
                ComboBox {
                    objectName: "panelBox"
                    visible: modelData.group === "panel"
                    width: visible ? 110 : 0
                    model: batchPopup.panels
                    currentIndex: batchPopup.panels.indexOf(batchPopup.panel)
                    onActivated: batchPopup.panel = currentText
                }
                Text { height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("角度增减: "); font.pixelSize: 18 }
                TextField {
                    id: angle
                    objectName: "angle"
                    width: 80
                    validator: DoubleValidator { bottom: -180; top: 180 }
                    text: "90"
                }
                Button { objectName: "rotate"; text: qsTr("应用"); onClicked: batchPopup.rotate(modelData.group, angle.text) }
                Text { height: parent.height; verticalAlignment: Text.AlignVCenter; text: qsTr("坐标偏移: ") + "X: "; font.pixelSize: 18 }
                SpinBox { id: stepX; objectName: "stepX"; from: -200; to: 200; editable: false; width: 130
                          textFromValue: function (v) { return (v / 100).toFixed(2) } }
                Text { height: parent.height; verticalAlignment: Text.AlignVCenter; text: "Y:"; font.pixelSize: 18 }
                SpinBox { id: stepY; objectName: "stepY"; from: -200; to: 200; editable: false; width: 130
                          textFromValue: function (v) { return (v / 100).toFixed(2) } }
                Button { objectName: "shift"; text: qsTr("应用"); onClicked: batchPopup.shift(modelData.group, stepX.value / 100, stepY.value / 100) }
                Button { objectName: "skip"; text: qsTr("跳过"); onClicked: batchPopup.skip(modelData.group, true) }
                Button { objectName: "unskip"; text: qsTr("取消跳过"); onClicked: batchPopup.skip(modelData.group, false) }
                Button { objectName: "remove"; visible: modelData.remove; text: qsTr("删除"); onClicked: deleteQuestion.ask(modelData.group) }
                Button { objectName: "sort"; visible: modelData.sort; text: qsTr("路径优化"); onClicked: batchPopup.sort() }
            }
        }
    }
}
