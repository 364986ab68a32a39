import QtQuick 2.4
import QtQuick.Controls 2.2
import "../base"

// Run-in tests of the gantry, the peelers, both nozzles and the needle, with the live image of
// either camera. The run-ins are switched by the flags of "toolsEvent"; the needle run-in and the
// head run-ins exclude each other on this page. Hiding the page switches every run-in off, closes
// both cameras and initialises the head.
Rectangle {
    id: headPage
    color: "white"
    border.color: "#9fb3c8"
    radius: 8

    // Run-ins started from this page (the page's own marks, for the exclusion).
    property bool head1Started: false
    property bool head2Started: false
    property bool needleStarted: false

    function video(msg) { imgEvent.cppMsg = msg }
    function initHead() { securityEvent.cppMsg = { "srv": "InitHead" } }
    function setAge(chl, on) {
        if (chl === 1) {
            toolsEvent.nzlAge1 = on
            head1Started = on
        } else {
            toolsEvent.nzlAge2 = on
            head2Started = on
        }
    }

    onVisibleChanged: {
        if (visible)
            return
        toolsEvent.moveOpt = "Stop"
        toolsEvent.nzlAge1 = false
        toolsEvent.nzlAge2 = false
        toolsEvent.needleAge = false
        toolsEvent.peelAge = false
        head1Started = false
        head2Started = false
        needleStarted = false
        video({ "srv": "CloseVideo" })
        initHead()
    }

    Connections {
        target: toolsEvent
        function onQmlMsgChanged(msg) {
            var views = [{ key: "ccd1", view: ccd1 }, { key: "ccd2", view: ccd2 }]
            for (var i = 0; i < views.length; ++i) {
                if (msg[views[i].key] === undefined)
                    continue
                var view = views[i].view
                if (msg.opt === "clear") {
                    view.state = "NoComp"
                } else if (msg.opt === "update") {
                    var d = msg.data || {}
                    view.compLength = d.sizeH
                    view.compWidth = d.sizeV
                    view.compX = d.centerDeviationX
                    view.compY = d.centerDeviationY
                    view.compRotation = d.rotation
                    view.state = d.state
                }
            }
        }
    }

    // Gantry and peelers.
    HeadTestPanel {
        id: gantry
        objectName: "gantryPanel"
        x: 10
        y: 10
        width: 560
        height: 430
        caption: qsTr("XY轴、相机老化测试")
        Column {
            spacing: 4
            Repeater {
                model: [qsTr("XY轴老化, 按键功能："), qsTr("1.X轴随机移动;"), qsTr("2.Y轴随机移动;"), qsTr("3.XY随机移动;"),
                        qsTr("4.暂停;"), qsTr("5.贴头复位;")]
                Text { text: modelData; font.pixelSize: 18 }
            }
        }
        Grid {
            y: 180
            columns: 3
            spacing: 10
            Repeater {
                model: [{ name: "moveX", label: qsTr("X轴随机移动"), opt: "X" },
                        { name: "moveY", label: qsTr("Y轴随机移动"), opt: "Y" },
                        { name: "moveXY", label: qsTr("XY随机移动"), opt: "XY" },
                        { name: "moveStop", label: qsTr("暂停"), opt: "Stop" }]
                Button {
                    objectName: modelData.name
                    width: 170
                    height: 56
                    text: modelData.label
                    font.pixelSize: 20
                    onClicked: toolsEvent.moveOpt = modelData.opt
                }
            }
            Button {
                objectName: "initHead"
                width: 170
                height: 56
                text: qsTr("贴头复位")
                font.pixelSize: 20
                onClicked: headPage.initHead()
            }
        }
        Row {
            y: 314
            spacing: 10
            Text { height: 56; verticalAlignment: Text.AlignVCenter; text: qsTr("拨料器老化测试"); font.pixelSize: 20 }
            Button { objectName: "peelStart"; width: 110; height: 56; text: qsTr("启动"); font.pixelSize: 20; onClicked: toolsEvent.peelAge = true }
            Button { objectName: "peelStop"; width: 110; height: 56; text: qsTr("暂停"); font.pixelSize: 20; onClicked: toolsEvent.peelAge = false }
        }
    }

    // Cameras.
    Repeater {
        model: [{ name: "ucamPanel", caption: qsTr("上相机 : "), cam: "Ucam", other: "Dcam", chl: "UcamPreview" },
                { name: "dcamPanel", caption: qsTr("下相机 : "), cam: "Dcam", other: "Ucam", chl: "DcamPreview" }]
        HeadTestPanel {
            objectName: modelData.name
            x: 580 + index * 420
            y: 10
            width: 410
            height: 430
            caption: modelData.caption
            Image {
                objectName: "view"
                width: parent.width
                height: 290
                fillMode: Image.PreserveAspectFit
                cache: false
                source: imgEvent.filter(imgEvent.queue, modelData.chl)
            }
            Row {
                y: 300
                spacing: 10
                Button {
                    objectName: "open"
                    width: 120
                    height: 56
                    text: qsTr("打开")
                    font.pixelSize: 20
                    onClicked: {
                        headPage.video({ "srv": "CloseVideo", "cam": modelData.other })
                        headPage.video({ "srv": "OpenVideo", "cam": modelData.cam, "chl": modelData.chl })
                    }
                }
                Button {
                    objectName: "close"
                    width: 120
                    height: 56
                    text: qsTr("关闭")
                    font.pixelSize: 20
                    onClicked: headPage.video({ "srv": "CloseVideo", "cam": modelData.cam })
                }
            }
        }
    }

    // Nozzles.
    Repeater {
        model: [1, 2]
        HeadTestPanel {
            id: headPanel
            objectName: "head" + modelData + "Panel"
            readonly property int chl: modelData
            x: 10 + index * 420
            y: 450
            width: 410
            height: 360
            enabled: !headPage.needleStarted
            caption: modelData === 1 ? qsTr("贴头1 :") : qsTr("贴头2 :")
            CcdImage {
                id: view
                objectName: "ccd"
                name: "Head" + headPanel.chl
                width: 180
                height: 180
                Component.onCompleted: modelData === 1 ? headPage.ccd1 = view : headPage.ccd2 = view
            }
            Column {
                x: 200
                spacing: 8
                Text {
                    objectName: "heightCount"
                    font.pixelSize: 20
                    text: qsTr("高度") + " " + (headPanel.chl === 1 ? toolsEvent.nzlHghRight1 + " / " + toolsEvent.nzlHghWrong1
                                                                    : toolsEvent.nzlHghRight2 + " / " + toolsEvent.nzlHghWrong2)
                }
                Text {
                    objectName: "angleCount"
                    font.pixelSize: 20
                    text: qsTr("角度") + " " + (headPanel.chl === 1 ? toolsEvent.nzlCcdRight1 + " / " + toolsEvent.nzlCcdWrong1
                                                                    : toolsEvent.nzlCcdRight2 + " / " + toolsEvent.nzlCcdWrong2)
                }
            }
            Row {
                y: 200
                spacing: 10
                Button {
                    objectName: "reset"
                    width: 110
                    height: 56
                    text: qsTr("复位")
                    font.pixelSize: 20
                    // The reference measurement switches the run-in off; it is started again by hand.
                    onClicked: {
                        headPage.setAge(headPanel.chl, false)
                        toolsEvent.cppMsg = { "nozzle": "reset", "chl": headPanel.chl }
                    }
                }
                Button { objectName: "start"; width: 110; height: 56; text: qsTr("启动"); font.pixelSize: 20; onClicked: headPage.setAge(headPanel.chl, true) }
                Button { objectName: "stop"; width: 110; height: 56; text: qsTr("暂停"); font.pixelSize: 20; onClicked: headPage.setAge(headPanel.chl, false) }
            }
        }
    }
    property Item ccd1
    property Item ccd2

    // Needle.
    HeadTestPanel {
        objectName: "needlePanel"
        x: 850
        y: 450
        width: 410
        height: 360
        enabled: !headPage.head1Started && !headPage.head2Started
        caption: qsTr("拉针 :")
        Text {
            objectName: "needleCount"
            font.pixelSize: 20
            text: qsTr("高度") + " " + toolsEvent.needleRight + " / " + toolsEvent.needleWrong
        }
        Row {
            y: 200
            spacing: 10
            Button {
                objectName: "start"
                width: 110
                height: 56
                text: qsTr("启动")
                font.pixelSize: 20
                onClicked: {
                    toolsEvent.needleRight = 0
                    toolsEvent.needleWrong = 0
                    toolsEvent.needleAge = true
                    headPage.needleStarted = true
                }
            }
            Button {
                objectName: "stop"
                width: 110
                height: 56
                text: qsTr("暂停")
                font.pixelSize: 20
                onClicked: {
                    toolsEvent.needleAge = false
                    headPage.needleStarted = false
                }
            }
        }
    }
}
