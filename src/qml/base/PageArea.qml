import QtQuick 2.4
import QtQuick.Controls 2.3

// A page area of the main window. The form inside fills it; where the window is smaller than the
// 1920 x 1080 design, the form keeps the design's size and the area scrolls, so every control can
// still be reached. At the design size nothing scrolls and drags reach the form as before.
Flickable {
    id: area
    readonly property real designWidth: 1920
    readonly property real designHeight: 1080 * 12 / 13 - 50
    contentWidth: Math.max(width, designWidth)
    contentHeight: Math.max(height, designHeight)
    interactive: contentWidth > width + 1 || contentHeight > height + 1
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: area.contentHeight > area.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
    ScrollBar.horizontal: ScrollBar { policy: area.contentWidth > area.width + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
}
