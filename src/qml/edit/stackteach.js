.pragma library
.import "../base/libformat.js" as Format

// Where the teaching panel keeps each stack kind's positions in the settings database. Only names of
// the machine's stack forms ("LeftStack01" .. "Bulk99") reach a statement, and then only as bound
// values: a job file may come from removable media, so its stack names are never trusted.

var kinds = {
    "LeftStack": { table: "LeftStackBank", needle: true, fields: [] },
    "RightStack": { table: "RightStackBank", needle: true, fields: [] },
    "VibrationFeeder": { table: "VibrationFeeder", needle: false, fields: ["PickDelay"] },
    "Tray": { table: "Tray", needle: false,
              fields: ["Row", "Column", "CurrentNum", "LeftTopX1", "LeftTopY1", "LeftTopX2", "LeftTopY2",
                       "RightBottomX1", "RightBottomY1", "RightBottomX2", "RightBottomY2"] },
    "Bulk": { table: "BulkBank", needle: false, fields: ["Max", "RoiX", "RoiY", "Bulk", "V1", "V2", "V3"] }
}

// The corner columns of each tray point; "CurrentNum" has none.
var trayPoints = {
    "LeftTop1": ["LeftTopX1", "LeftTopY1"], "LeftTop2": ["LeftTopX2", "LeftTopY2"],
    "RightBottom1": ["RightBottomX1", "RightBottomY1"], "RightBottom2": ["RightBottomX2", "RightBottomY2"]
}

// The kind word of a stack name of the machine's forms, or "" for no stack.
function kindOf(stack) {
    var cell = Format.stackCell(stack)
    return cell ? Format.stackGroups[cell.group].word : ""
}

// The pick position's columns of a stack kind; null for a tray's "CurrentNum".
function positionColumns(kind, trayPoint) {
    if (kind === "Tray")
        return trayPoints[trayPoint] || null
    return ["X", "Y"]
}

// The statement and values that write `values` (column -> value) into the row of `stack`, or null
// when the stack is not of a known form or a column is not one the panel writes.
function update(stack, values) {
    var kind = kindOf(stack)
    if (kind === "")
        return null
    var k = kinds[kind]
    var allowed = ["X", "Y"].concat(k.needle ? ["NeedleX", "NeedleY"] : []).concat(k.fields)
    var columns = Object.keys(values)
    if (columns.length === 0 || !columns.every(function (c) { return allowed.indexOf(c) >= 0 }))
        return null
    return { sql: "UPDATE [" + k.table + "] SET " + columns.map(function (c) { return "[" + c + "] = ?" }).join(", ")
                  + " WHERE [Name] = ?;",
             values: columns.map(function (c) { return String(values[c]) }).concat([stack]) }
}

// Whether a needle at `x` risks hitting the bank: a left needle works from its bank's mark up to
// 30 mm above it, a right one from its mark down to 30 mm below.
function needleAtRisk(kind, x, markX) {
    if (kind === "LeftStack")
        return x < markX || x > markX + 30
    if (kind === "RightStack")
        return x > markX || x < markX - 30
    return false
}

// [x, y] of an answer of "database.tray_chip", or null when it is not two finite numbers.
function trayAnswer(answer) {
    if (!Array.isArray(answer) || answer.length !== 2)
        return null
    var x = Number(answer[0]), y = Number(answer[1])
    if (typeof answer[0] === "string" && answer[0].trim() === "" || typeof answer[1] === "string" && answer[1].trim() === "")
        return null
    return isFinite(x) && isFinite(y) ? [x, y] : null
}
