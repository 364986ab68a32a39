import QtQuick 2.12
import QtQuick.Controls 2.2
import "../base"

// The top-camera page: the camera taught over the platform (the camera teach controls), a position
// confirmed for the platform-camera page, the camera's scale from the calibration target, and the
// bulk-part test with its values saved into and loaded from the bulk bank. Showing the page refills
// the template list; hiding it closes the camera. The picture is only live while the page has the
// camera's video on: a move opens it, so that the picture follows the camera, and until then, or
// after "关闭", the picture left from earlier is marked as still.
Rectangle {
    id: ucamPage
    color: "white"
    border.color: "#9fb3c8"
    radius: 8

    property bool shown: false
    property bool videoOn: false
    property alias valueX: teach.valueX
    property alias valueY: teach.valueY
    readonly property alias templates: templateBox.model
    readonly property alias importPopup: importPopup
    readonly property alias exportPopup: exportPopup
    readonly property string templateDir: (typeof appDir !== "undefined" ? appDir : "/opt/rurud/Davadi/bin/") + "temp/"

    function refillTemplates() {
        templateBox.model = []
        var names = runpy.callFunc("image.temp_img", ["get-list", "", ".bulk"])
        var list = []
        if (names && typeof names !== "string" && names.length !== undefined)
            for (var i = 0; i < names.length; ++i) {
                var n = String(names[i])
                list.push(n.substring(0, n.indexOf(".bulk") >= 0 ? n.indexOf(".bulk") : n.length))
            }
        templateBox.model = list
        templateBox.currentIndex = -1
    }
    function tips(text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
    function openVideo() {
        imgEvent.cppMsg = { "srv": "OpenVideo", "cam": "Ucam", "chl": "UcamPreview" }
        videoOn = true
    }
    function closeVideo() {
        imgEvent.cppMsg = { "srv": "CloseVideo", "cam": "Ucam" }
        videoOn = false
    }
    // Every change of the position moves the camera there.
    function moved() {
        if (visible && !videoOn)
            openVideo()
    }
    onValueXChanged: moved()
    onValueYChanged: moved()
    // Every field holds what its validator accepts; the V values may also be left empty (the bulk
    // search stops at the first empty one).
    function inputsAcceptable() {
        var fields = [maxField, roiX, roiY, v1, v2, v3]
        for (var i = 0; i < fields.length; ++i)
            if (!fields[i].acceptableInput && !(i >= 3 && fields[i].text === ""))
                return false
        return true
    }
    // Saves the fields into the bulk bank row `name`; false (with the tips) when it was not saved.
    // An UPDATE of no row succeeds too: the row is looked up first.
    function save(name) {
        if (!inputsAcceptable()) {
            tips(qsTr("输入无效!"))
            return false
        }
        var rows = settingDB.query("SELECT [Name] FROM [BulkBank] WHERE [Name] = ?", [name])
        var ok = rows.length === 1
                 && settingDB.execBound("UPDATE [BulkBank] SET [RoiX] = ?, [RoiY] = ?, [Bulk] = ?, [Max] = ?, [V1] = ?, [V2] = ?, [V3] = ? WHERE [Name] = ?",
                                        [roiX.text, roiY.text, templateBox.currentText, maxField.text, v1.text, v2.text, v3.text, name])
        if (!ok)
            tips(qsTr("保存失败!"))
        return ok
    }
    // Loads the row `name` into the fields; false (nothing changed) when there is none.
    function load(name) {
        var rows = settingDB.query("SELECT * FROM [BulkBank] WHERE [Name] = ?", [name])
        if (!rows || rows.length === 0)
            return false
        var row = rows[0]
        var text = function (v) { return v === undefined || v === null ? "" : String(v) }
        templateBox.currentIndex = templateBox.model.indexOf(text(row.Bulk))
        roiX.text = text(row.RoiX)
        roiY.text = text(row.RoiY)
        maxField.text = text(row.Max)
        v1.text = text(row.V1)
        v2.text = text(row.V2)
        v3.text = text(row.V3)
        return true
    }

    onVisibleChanged: {
        teach.enlarged = false
        if (visible)
            refillTemplates()
        else if (shown)
            closeVideo()
        // Only a page that was shown has a camera to close (a page made hidden has not).
        shown = visible
    }

    Text { x: 20; y: 16; text: qsTr("上相机测试"); font.pixelSize: 28; color: "#1f3550" }

    CameraTeach {
        id: teach
        objectName: "teach"
        x: 30
        y: 70
        pairKind: "offset"
        requestForm: "offset"
        enlarge: "wide"
        showSliders: true
    }
    Rectangle {
        objectName: "stillMark"
        visible: !ucamPage.videoOn
        x: teach.x + 8
        y: teach.y + 8
        width: stillText.implicitWidth + 16
        height: stillText.implicitHeight + 8
        radius: 4
        color: "#c0202830"
        Text { id: stillText; anchors.centerIn: parent; text: qsTr("静止画面, 相机未打开"); color: "yellow"; font.pixelSize: 20 }
    }
    Row {
        x: 30
        y: teach.y + teach.height + 10
        spacing: 10
        Button { objectName: "fullScreen"; text: teach.enlarged ? qsTr("还原") : qsTr("全屏"); onClicked: teach.enlarged = !teach.enlarged }
        Button { objectName: "open"; text: qsTr("打开"); onClicked: ucamPage.openVideo() }
        Button { objectName: "shut"; text: qsTr("关闭"); onClicked: ucamPage.closeVideo() }
        Button { objectName: "scale"; text: qsTr("计算比例尺"); onClicked: toolsEvent.cppMsg = { "ucamscale": "calculate" } }
        Button { objectName: "confirm"; text: qsTr("确认位置"); onClicked: toolsEvent.pickPos = Qt.point(ucamPage.valueX, ucamPage.valueY) }
        Text { text: qsTr("焦距"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
        TextField {
            objectName: "focus"
            width: 80
            text: String(imgEvent.ucamFocus)
            validator: IntValidator { bottom: 1; top: 100 }
            onEditingFinished: imgEvent.ucamFocus = Number(text)
        }
    }

    Column {
        x: ucamPage.width - 640
        y: 70
        spacing: 10
        Text { text: qsTr("散料测试 :"); font.pixelSize: 24; color: "#1f3550" }
        Row {
            spacing: 10
            Text { text: qsTr("散料模板"); font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            ComboBox { id: templateBox; objectName: "templateBox"; width: 220; model: [] }
            Rectangle {
                width: 120
                height: 120
                color: "#2b3440"
                Image {
                    id: preview
                    objectName: "templatePreview"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    source: templateBox.currentIndex >= 0 && templateBox.currentText !== "" ? "file://" + ucamPage.templateDir + templateBox.currentText + ".bulk" : ""
                }
            }
        }
        Grid {
            columns: 2
            rowSpacing: 8
            columnSpacing: 10
            Text { text: qsTr("最大值: "); font.pixelSize: 20 }
            TextField { id: maxField; objectName: "max"; width: 140; text: "10"; validator: IntValidator { bottom: 1; top: 10 } }
            Text { text: "RoiX: "; font.pixelSize: 20 }
            TextField { id: roiX; objectName: "roiX"; width: 140; text: "1400"; validator: IntValidator { bottom: 100; top: 1400 } }
            Text { text: "RoiY: "; font.pixelSize: 20 }
            TextField { id: roiY; objectName: "roiY"; width: 140; text: "1400"; validator: IntValidator { bottom: 100; top: 1400 } }
            Text { text: "V1: "; font.pixelSize: 20 }
            TextField { id: v1; objectName: "v1"; width: 140; text: ""; validator: DoubleValidator { bottom: 0.1; top: 0.99 } }
            Text { text: "V2: "; font.pixelSize: 20 }
            TextField { id: v2; objectName: "v2"; width: 140; text: ""; validator: RegExpValidator { regExp: /^\d+(\.\d+)?$/ } }
            Text { text: "V3: "; font.pixelSize: 20 }
            TextField { id: v3; objectName: "v3"; width: 140; text: ""; validator: RegExpValidator { regExp: /^\d+(\.\d+)?$/ } }
        }
        Row {
            spacing: 10
            Button {
                objectName: "bulkTest"
                text: qsTr("测试")
                onClicked: toolsEvent.cppMsg = { "bulkTest": "start", "bulk": templateBox.currentText, "max": maxField.text,
                                                 "roix": roiX.text, "roiy": roiY.text, "v1": v1.text, "v2": v2.text, "v3": v3.text }
            }
            Button { objectName: "saveBulk"; text: qsTr("数据保存"); onClicked: importPopup.open() }
            Button { objectName: "exportBulk"; text: qsTr("导出散料库"); onClicked: exportPopup.open() }
        }
    }

    PopupImportBulk {
        id: importPopup
        objectName: "importPopup"
        act: function (name) { return ucamPage.save(name) }
    }
    PopupExportBulk {
        id: exportPopup
        objectName: "exportPopup"
        act: function (name) { return ucamPage.load(name) }
    }
}
