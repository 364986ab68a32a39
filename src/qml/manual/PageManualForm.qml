import QtQuick 2.4

// The manual page. It opens its machine 50 ms after it is shown and closes it when hidden;
// a page hidden before the delay ends never opens it.
Item {
    id: page
    width: 1920
    height: 1080 * 12 / 13 - 50

    Timer {
        id: opener
        interval: 50
        onTriggered: {
            if (!page.visible)
                return
            manualEvent.cppMsg = { "machine": "open" }
        }
    }

    onVisibleChanged: {
        if (visible) {
            opener.restart()
        } else {
            opener.stop()
            manualEvent.cppMsg = { "machine": "close" }
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 10
        color: "#f4f8fc"
        border.color: "#9fb3c8"
        radius: 10
    }
}
