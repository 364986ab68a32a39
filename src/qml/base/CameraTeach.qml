import QtQuick 2.12
import QtQuick.Controls 2.2
import "teach.js" as Teach

// Teaching a position on the live top-camera image: a click on the preview, an arrow or a typed
// value changes the pair, which is stored and followed by one "Locate" request to the safety
// service, so the gantry brings the camera to it. Pages set the properties of their variant:
//   pair       pairKind "row" (model, row, tagX, tagY; stored with setRoleData) or "offset"
//              (valueX, valueY); units "mm" or "counts" (encoder rows, by linScaleX / linScaleY);
//              reversed (tool rows that are subtracted from the trace point); step of the arrows
//   gating     gated (acts only while setModify of "pageEvent" is true), fixed (takes no change),
//              hold (the page's own reason to take none, such as a running timer); a row-bound
//              pair does nothing while no row is selected
//   request    requestForm "row", "rowTags", "offset", "offsetCancel" (with speed) or "head";
//              table and rowName (rowName empty: the row's "Name")
//   preview    enlarge "none", "scaled" (picture scaled 3 times), "wide" (720 wide) or "ignore"
//              (900 wide, the size the job editor's part outline scales to; clicks ignored) while
//              enlarged; clicks keep the normal factor; showMap, showSliders
// Only whole numbers reach the pair: the texts a field passes through while typing ("", "-", "3.")
// are shown but never stored. An offset pair may be `unplaced`: no place yet (a mark never taught,
// whose popup opened where the camera is). Nothing then moves from it (a click on the picture, an
// arrow, a slider); the fields show nothing, and the map, or both fields typed, give the place.
Item {
    id: teach
    objectName: "cameraTeach"
    implicitWidth: content.width
    implicitHeight: content.height

    property string pairKind: "row"
    property var model: null
    property int row: -1
    property string tagX: "X"
    property string tagY: "Y"
    property real valueX: 0.0
    property real valueY: 0.0
    property string units: "mm"
    property bool reversed: false
    property real step: 0.025

    property bool gated: false
    property bool fixed: false
    property bool hold: false

    property string requestForm: "row"
    property string table: ""
    property string rowName: ""
    property int speed: 100

    property string enlarge: "none"
    property bool enlarged: false
    property bool showMap: false
    property bool showSliders: false
    // A page that shows the pair in fields of its own hides these.
    property bool showFields: true
    property bool unplaced: false
    // The fields typed since the pair became unplaced, by tag.
    property var typedUnplaced: ({})
    onUnplacedChanged: typedUnplaced = {}

    readonly property bool hasPair: pairKind !== "row" || (model !== null && model !== undefined && row >= 0)
    readonly property bool acting: hasPair && !fixed && !hold && (!gated || pageEvent.setModify)
    readonly property real previewWidth: !enlarged ? 480 : enlarge === "wide" ? 720 : enlarge === "ignore" ? 900 : 480
    readonly property real previewHeight: previewWidth * 3 / 4
    // Bumped on every store, so the fields read a row-bound pair again.
    property int revision: 0
    readonly property string shownX: pairText(tagX, valueX, revision)
    readonly property string shownY: pairText(tagY, valueY, revision)

    function pairText(tag, value, unused) {
        if (pairKind === "offset")
            return unplaced && !typedUnplaced[tag] ? "" : Teach.fixed2(value)
        return hasPair ? String(model.roleData(row, tag)) : "---"
    }
    // The pair as numbers; null for a row whose pair holds no number, after telling the operator:
    // nothing moves and nothing is written from it.
    function pairValue() {
        if (pairKind === "offset")
            return [valueX, valueY]
        var stored = Teach.storedPair(model, row, tagX, tagY)
        if (stored.none)
            dialogEvent.qmlMsg = { "dialog": "tips", "content": qsTr("%1 的 %2 不是有效数字, 无法移动!")
                                                                   .arg(pairName()).arg(stored.none.join(", ")) }
        return stored.pair || null
    }
    function pairName() { return rowName !== "" || pairKind !== "row" ? rowName : String(model.roleData(row, "Name")) }
    function factors() {
        var scale = dbEvent.ucamScale
        if (units === "counts")
            return [Teach.pixelCounts(scale, dbEvent.linScaleX), Teach.pixelCounts(scale, dbEvent.linScaleY)]
        var mm = Teach.pixelMm(scale)
        return [mm, mm]
    }
    function storeOne(tag, text) {
        if (pairKind === "offset") {
            if (tag === tagX)
                valueX = Number(text)
            else
                valueY = Number(text)
        } else {
            model.setRoleData(row, tag, text)
        }
        ++revision
    }
    function store(pair) {
        storeOne(tagX, pair[0])
        storeOne(tagY, pair[1])
    }
    function post() {
        var p = pairValue()
        if (p)
            securityEvent.cppMsg = Teach.request(requestForm, table, pairName(), tagX, tagY, Qt.point(p[0], p[1]), speed)
    }
    // A pair set by a click, an arrow, the map or a slider: it replaces what the fields hold.
    signal placed()
    function change(pair) {
        store(pair)
        unplaced = false
        typedSinceMove = false
        placed()
        post()
    }

    // A click at (mouseX, mouseY) of the click area.
    function click(mouseX, mouseY) {
        if (!acting || unplaced || (enlarged && enlarge === "ignore"))
            return
        var f = factors()
        var p = pairValue()
        if (p)
            change(Teach.clicked(p[0], p[1], Teach.clickOffset(mouseX, mouseY, clickArea.width, clickArea.height,
                                                               f[0], f[1]), reversed))
    }
    function arrow(direction) {
        if (!acting || unplaced)
            return
        var p = pairValue()
        if (p)
            change(Teach.stepped(p[0], p[1], direction, step, reversed))
    }
    // Every edit of a field: stored only when it is a whole number. The gantry moves once, when the
    // field is left (Enter or focus loss), and only after a stored edit: not through every prefix
    // of the number, nor again when focus merely passes through a field.
    property bool typedSinceMove: false
    function typed(tag, text) {
        if (acting && Teach.acceptable(text)) {
            if (unplaced) {
                var done = Object.assign({}, typedUnplaced)
                done[tag] = true
                typedUnplaced = done
            }
            storeOne(tag, text)
            typedSinceMove = true
        }
    }
    function typingDone() {
        if (unplaced && typedUnplaced[tagX] && typedUnplaced[tagY])
            unplaced = false
        if (acting && typedSinceMove && !unplaced)
            post()
        if (!unplaced)
            typedSinceMove = false
    }
    function mapClick(mouseX, mouseY) {
        if (acting && pairKind === "offset")
            change(Teach.mapPoint(mouseX, mouseY))
    }
    function slide(tag, value) {
        if (acting && !unplaced)
            change(tag === tagX ? [Teach.fixed2(value), Teach.fixed2(valueY)] : [Teach.fixed2(valueX), Teach.fixed2(value)])
    }

    // Rows read again by the table (a calibration reselects its bank) show at once.
    Connections {
        target: teach.model !== undefined ? teach.model : null
        ignoreUnknownSignals: true
        function onModelReset() { teach.revision++ }
        function onDataChanged() { teach.revision++ }
    }

    Row {
        id: content
        spacing: 12

        Column {
            spacing: 8

            Item {
                id: preview
                objectName: "preview"
                width: teach.previewWidth
                height: teach.previewHeight
                clip: true

                Rectangle {
                    anchors.fill: parent
                    color: "#2b3440"
                    Text {
                        anchors.centerIn: parent
                        text: "Ucam"
                        color: "#6f8296"
                        font.pixelSize: 28
                        visible: !live.visible || live.status !== Image.Ready
                    }
                }
                // The square picture keeps its shape, its middle shown: the click converts both
                // axes with the one factor of the picture's width.
                Image {
                    id: live
                    objectName: "live"
                    anchors.centerIn: parent
                    width: parent.width
                    height: parent.height
                    scale: teach.enlarged && teach.enlarge === "scaled" ? 3 : 1
                    cache: false
                    fillMode: Image.PreserveAspectCrop
                    clip: true
                    source: visible ? imgEvent.filter(imgEvent.queue, "UcamPreview") : ""
                }
                Rectangle { width: 1; height: parent.height; x: Math.floor(parent.width / 2); color: "red" }
                Rectangle { width: parent.width; height: 1; y: Math.floor(parent.height / 2); color: "red" }
                MouseArea {
                    id: clickArea
                    objectName: "clickArea"
                    anchors.fill: parent
                    onClicked: teach.click(mouse.x, mouse.y)
                }
                Slider {
                    id: sliderY
                    objectName: "sliderY"
                    visible: teach.showSliders && !teach.enlarged
                    orientation: Qt.Vertical
                    anchors.right: parent.right
                    height: parent.height
                    from: -50
                    to: 500
                    stepSize: 1
                    value: teach.valueY
                    onMoved: teach.slide(teach.tagY, value)
                }
            }
            Slider {
                id: sliderX
                objectName: "sliderX"
                visible: teach.showSliders && !teach.enlarged
                width: teach.previewWidth
                from: -100
                to: 450
                stepSize: 1
                value: teach.valueX
                onMoved: teach.slide(teach.tagX, value)
            }

            Row {
                spacing: 10
                visible: teach.showFields
                Repeater {
                    model: [{ label: "X :", tag: "x" }, { label: "Y :", tag: "y" }]
                    Row {
                        spacing: 4
                        Text { text: modelData.label; font.pixelSize: 22; anchors.verticalCenter: parent.verticalCenter }
                        TeachField {
                            id: field
                            objectName: "field" + modelData.tag.toUpperCase()
                            width: 150
                            font.pixelSize: 20
                            enabled: teach.acting
                            readonly property string tag: modelData.tag === "x" ? teach.tagX : teach.tagY
                            shown: modelData.tag === "x" ? teach.shownX : teach.shownY
                            onTyping: teach.typed(tag, text)
                            onTyped: teach.typingDone()
                            Connections {
                                target: teach
                                function onPlaced() { field.place() }
                            }
                        }
                    }
                }
            }

            Grid {
                id: arrows
                columns: 3
                spacing: 6
                Repeater {
                    model: ["", "up", "", "left", "", "right", "", "down", ""]
                    Item {
                        width: 60
                        height: 48
                        Button {
                            objectName: "arrow_" + modelData
                            visible: modelData !== ""
                            anchors.fill: parent
                            enabled: teach.acting && !teach.unplaced
                            text: ({ up: "▲", down: "▼", left: "◀", right: "▶" })[modelData] || ""
                            onClicked: teach.arrow(modelData)
                        }
                    }
                }
            }
        }

        Rectangle {
            id: map
            objectName: "platformMap"
            visible: teach.showMap
            width: 480
            height: 480
            color: "#e8eef4"
            border.color: "#9fb3c8"
            readonly property var marker: Teach.mapMarker(teach.valueX, teach.valueY, width, height)
            Rectangle {
                objectName: "headMarker"
                width: 12
                height: 12
                radius: 6
                color: "red"
                x: map.marker.left - width / 2
                y: map.marker.top - height / 2
            }
            MouseArea {
                anchors.fill: parent
                onClicked: teach.mapClick(mouse.x, mouse.y)
            }
        }
    }
}
