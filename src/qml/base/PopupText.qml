import QtQuick 2.4

// The text of a popup. It wraps inside its area (within a word when the word is longer than a
// line), shrinks to fit, and when even the smallest size is too large it ends in an ellipsis:
// a long text never runs out of its box. The caller scales font.pixelSize with the box.
Text {
    fontSizeMode: Text.Fit
    minimumPixelSize: 9
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    elide: Text.ElideRight
    clip: true
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
