import QtQuick 2.4
import QtQuick.Controls 2.3

// The common form of every popup of the shell: modal, covering the whole window wherever it is
// declared, with one box centred across the window. Sizes are given in pixels of the 1920 x 1080
// design and scaled with the window (sx, sy), so a maximised window keeps the layout and a smaller
// one shrinks the box as a whole.
Popup {
    id: popup

    property real boxWidth: 320
    property real boxHeight: 160
    property real boxTop: 300          // from the window's top; negative centres the box
    property color boxColor: "silver"
    property real boxRadius: 10
    property int boxBorder: 0
    property bool closeOnPress: false  // a press anywhere closes; otherwise presses are swallowed
    // The operator pressed the popup away (emitted before it closes).
    signal pressedAway()
    readonly property real sx: page.width / 1920
    readonly property real sy: page.height / 1080
    // How much the box is shrunk in a window smaller than the design. A popup that lays its box out
    // in the window's own pixels (the warning, which is read and must stay readable) keeps 1.
    property real shrink: Math.min(1, sx, sy)
    readonly property alias box: box
    default property alias boxContent: box.data

    // The overlay spans the window, the same place the window's top item would give.
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 1920
    height: parent ? parent.height : 1080
    margins: 0
    padding: 0
    // The text size the buttons and fields take over, that of a touch screen, as on the pages.
    font.pixelSize: 20
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    background: Item {}

    contentItem: Item {
        id: page
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onPressed: {
                if (popup.closeOnPress) {
                    popup.pressedAway()
                    popup.close()
                }
            }
            onWheel: wheel.accepted = true
        }
        // Above the design size the box grows with the window; below it the box keeps its design
        // size and is shrunk as a whole, so the controls laid out in it stay inside it. It shrinks
        // about its top, so that the top lies where the design puts it and the box as drawn ends
        // where its design height, shrunk, ends: within the window wherever it fits the design.
        Rectangle {
            id: box
            width: popup.boxWidth * Math.max(1, popup.sx)
            height: popup.boxHeight * Math.max(1, popup.sy)
            scale: popup.shrink
            transformOrigin: Item.Top
            anchors.horizontalCenter: parent.horizontalCenter
            y: popup.boxTop < 0 ? (page.height - height * scale) / 2 : popup.boxTop * popup.sy
            color: popup.boxColor
            radius: popup.boxRadius
            border.width: popup.boxBorder
            border.color: "black"
        }
    }
}
