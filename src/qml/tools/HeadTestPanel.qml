import QtQuick 2.4
import QtQuick.Controls 2.2

// A framed panel of the head-test page with its caption.
Rectangle {
    property string caption
    default property alias content: body.data
    color: enabled ? "white" : "#e6e9ee"
    border.color: "#9fb3c8"
    radius: 8
    Text {
        objectName: "caption"
        x: 12
        y: 8
        text: parent.caption
        font.pixelSize: 22
        color: "#1f3550"
    }
    Item {
        id: body
        x: 12
        y: 44
        width: parent.width - 24
        height: parent.height - 52
    }
}
