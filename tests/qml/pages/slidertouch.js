.pragma library

// Touches of a slider that drives a nozzle or the needle, made through a TestCase `test`: presses
// on its track and a drag of its handle.

// Points of the track near either end and halfway to the handle, none on the handle.
function trackPoints(test, slider) {
    var h = slider.handle
    var points = []
    ;[0.04, 0.3, 0.7, 0.96].forEach(function (f) {
        var p = slider.horizontal ? Qt.point(slider.width * f, slider.height / 2)
                                  : Qt.point(slider.width / 2, slider.height * f)
        if (!h.contains(slider.mapToItem(h, p.x, p.y)))
            points.push(p)
    })
    test.verify(points.length >= 3, "track points beside the handle of " + slider.objectName)
    return points
}

// At each point of the track: a press held and let go, a click, a double click and a finger's tap.
function touchTrack(test, slider) {
    trackPoints(test, slider).forEach(function (p) {
        test.mousePress(slider, p.x, p.y)
        test.mouseMove(slider, p.x, p.y + 1, -1, Qt.LeftButton)
        test.mouseRelease(slider, p.x, p.y + 1)
        test.mouseClick(slider, p.x, p.y)
        test.mouseDoubleClickSequence(slider, p.x, p.y)
        var finger = test.touchEvent(slider)
        finger.press(0, slider, p.x, p.y).commit()
        finger.release(0, slider, p.x, p.y).commit()
    })
}

// Presses the handle at its centre and moves it `pixels` along the track (towards "to"), in steps.
function dragHandle(test, slider, pixels) {
    var h = slider.handle
    var c = h.mapToItem(slider, h.width / 2, h.height / 2)
    var along = function (d) { return slider.horizontal ? Qt.point(c.x + d, c.y) : Qt.point(c.x, c.y - d) }
    test.mousePress(slider, c.x, c.y)
    for (var i = 1; i <= 4; ++i) {
        var p = along(pixels * i / 4)
        test.mouseMove(slider, p.x, p.y, -1, Qt.LeftButton)
    }
    var end = along(pixels)
    test.mouseRelease(slider, end.x, end.y)
}

// The value a drag of `pixels` leaves, to within a step: the handle follows the pointer.
function draggedBy(slider, pixels) {
    var extent = slider.horizontal ? slider.availableWidth - slider.handle.width
                                   : slider.availableHeight - slider.handle.height
    return pixels / extent * (slider.to - slider.from)
}
