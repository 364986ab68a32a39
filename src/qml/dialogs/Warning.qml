import QtQuick 2.4
import QtQuick.Controls 2.2
import "../base"

// A warning is read, not glanced at: a refusal names the components it is about. So the text keeps
// the dialogs' size as drawn, whatever the window's size, and the box grows with it, from its
// 320 x 120 up to a readable width and the window's height less its edges; beyond that the text
// scrolls. The box is laid out in the window's own pixels and never shrunk: a box shrunk to a small
// window would draw its text too small to read.
WindowPopup {
    id: warning
    property alias message: messageText.text
    closeOnPress: true
    shrink: 1

    // Sizes in design pixels, grown with a window larger than the design (gx, gy); the box is not
    // shrunk, so its pixels are the window's.
    readonly property real widest: 1200
    readonly property real edge: 20
    readonly property real pad: 10
    readonly property real textTop: 40
    readonly property real gx: Math.max(1, sx)
    readonly property real gy: Math.max(1, sy)
    // The greatest box in the window's pixels: a readable width, and the window less its edges.
    readonly property real widestBox: Math.min(widest * gx, width - 2 * edge * gx)
    readonly property real highestBox: height - 2 * edge * gy
    boxWidth: Math.max(320, messageText.width / gx + 2 * pad)
    boxHeight: Math.max(120, textTop + pad + view.height / gy)
    // Below its usual place while it fits there, else in the middle of the window.
    boxTop: 300 * sy + boxHeight * gy <= height - edge * gy ? 300 : -1

    // A machine that waits until its warning has been read hears whether the operator pressed it
    // away ("read", with the text it held) or it went otherwise ("closed").
    onPressedAway: dialogEvent.qmlMsg = { "dialog": "warning", "opt": "read", "content": message }
    onClosed: dialogEvent.qmlMsg = { "dialog": "warning", "opt": "closed" }

    DialogHeading {
        height: 32 * warning.gy
        color: "orange"
        text: qsTr("警告")
    }
    Flickable {
        id: view
        objectName: "messageView"
        x: (parent.width - width) / 2
        y: warning.textTop * warning.gy
        width: messageText.width
        height: Math.min(messageText.height, warning.highestBox - (warning.textTop + warning.pad) * warning.gy)
        contentWidth: width
        contentHeight: messageText.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true
        ScrollBar.vertical: ScrollBar { policy: view.interactive ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

        Text {
            id: messageText
            objectName: "message"
            width: Math.min(implicitWidth, warning.widestBox - 2 * warning.pad * warning.gx)
            text: "no message !"
            font.pixelSize: 20 * warning.gy
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
