import QtQuick 2.4
import QtQuick.Controls 2.2
import "../base"

// A warning is read, not glanced at: a refusal names the components it is about. So the text keeps
// the dialogs' size and the box grows with it, from its 320 x 120 up to a readable width and the
// window's height; beyond that the text scrolls.
WindowPopup {
    id: warning
    property alias message: messageText.text
    closeOnPress: true

    // The box's sizes in design pixels; the text is laid out in the box's own pixels, which grow with
    // the window as the box does.
    readonly property real widest: 1200
    readonly property real highest: 1080 - 2 * edge
    readonly property real edge: 20
    readonly property real pad: 10
    readonly property real textTop: 40
    readonly property real gx: Math.max(1, sx)
    readonly property real gy: Math.max(1, sy)
    boxWidth: Math.max(320, messageText.width / gx + 2 * pad)
    boxHeight: Math.max(120, textTop + pad + view.height / gy)
    // Below its usual place while it fits there, else in the middle of the window.
    boxTop: 300 + boxHeight <= 1080 - edge ? 300 : -1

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
        height: Math.min(messageText.height, (warning.highest - warning.textTop - warning.pad) * warning.gy)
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
            width: Math.min(implicitWidth, (warning.widest - 2 * warning.pad) * warning.gx)
            text: "no message !"
            font.pixelSize: 20 * warning.gy
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
