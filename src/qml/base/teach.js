.pragma library
// The conversions of the camera teach controls, shared by every page that teaches a position on the
// live top-camera image. The preview shows 1400 camera pixels on 480 display pixels; `ucamScale` is
// hundredths of a millimetre per camera pixel, linear scales are encoder counts per millimetre.
// Every stored value is rounded with toFixed(2), as text.

var previewWidth = 480
var cameraPixels = 1400
// The validator of the coordinate fields: an optionally signed decimal number.
var numberPattern = /^(-?\d+)(\.\d+)?$/

// Millimetres per display pixel.
function pixelMm(ucamScale) { return cameraPixels / previewWidth / 100 * ucamScale }

// Encoder counts per display pixel along an axis of linear scale `linScale`.
function pixelCounts(ucamScale, linScale) { return cameraPixels / previewWidth * ucamScale * (linScale / 100) }

// Display pixels per millimetre, for outlines drawn over the preview.
function overlayFactor(ucamScale) { return (previewWidth / cameraPixels) / (ucamScale / 100) }

function fixed2(value) { return Number(value).toFixed(2) }

// The pair of row `row` of `model` as stored numbers (the model's roleNumber, the program's one
// reading of a stored number): { pair: [x, y] }, or { none: the columns that hold no number }.
function storedPair(model, row, tagX, tagY) {
    var values = [model.roleNumber(row, tagX), model.roleNumber(row, tagY)]
    var none = [tagX, tagY].filter(function (tag, i) { return values[i] === undefined })
    return none.length > 0 ? { none: none } : { pair: values }
}

// The turn stored in row `row` of `model` (the model's roleNumber), a blank one being 0 degrees as
// everywhere in the program; undefined for text that is no number.
function storedRotation(model, row, tag) {
    var value = model.roleNumber(row, tag)
    if (value !== undefined)
        return value
    var raw = model.roleData(row, tag)
    return raw === undefined || raw === null || String(raw).trim() === "" ? 0 : undefined
}

// Whether a typed text is a whole number the pair may take (not "", "-" or "3.").
function acceptable(text) { return numberPattern.test(String(text)) }

// The offset of a click from the centre of a `width` x `height` area, in the pair's units; the image's
// downward y becomes the machine's upward Y.
function clickOffset(mouseX, mouseY, width, height, factorX, factorY) {
    return { dx: (mouseX - width / 2) * factorX, dy: (height / 2 - mouseY) * factorY }
}

// The pair after a click: [x, y] as texts; the reversed rows move the other way.
function clicked(x, y, offset, reversed) {
    var sign = reversed ? -1 : 1
    return [fixed2(Number(x) + sign * offset.dx), fixed2(Number(y) + sign * offset.dy)]
}

// The pair after an arrow ("up", "down", "left", "right") of `step`.
function stepped(x, y, direction, step, reversed) {
    var d = { up: [0, 1], down: [0, -1], left: [-1, 0], right: [1, 0] }[direction]
    if (!d)
        return [fixed2(x), fixed2(y)]
    var sign = reversed ? -1 : 1
    return [fixed2(Number(x) + sign * d[0] * step), fixed2(Number(y) + sign * d[1] * step)]
}

// The platform map: a 480 x 480 picture of the platform, 550 mm across from (-100, -50).
function mapPoint(mouseX, mouseY) {
    return [fixed2((mouseX - 25) / 480 * 550 - 100), fixed2((480 - mouseY - 25) / 480 * 550 - 50)]
}
function mapMarker(x, y, width, height) {
    return { left: width * 100 / 480 + (480 / 550) * x, top: height * 395 / 480 - (480 / 550) * y }
}

// The Locate request of each form; `point` is the pair as numbers.
function request(form, table, name, tagX, tagY, point, speed) {
    var msg = { srv: "Locate" }
    if (form === "row" || form === "rowTags") {
        msg.table = table
        msg.name = name
        if (form === "rowTags") {
            msg.tagX = tagX
            msg.tagY = tagY
        }
        return msg
    }
    if (form === "head")
        msg.head = "Ucam"
    msg.offset = point
    if (form === "offsetCancel") {
        msg.speed = speed
        msg.cancel = true
    }
    return msg
}
