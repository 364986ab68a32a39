.pragma library

// The three parameter strings of a library footprint and the stack names, parsed for a chooser's
// state and composed again from it. Every chooser goes through here, so a string always reads back
// the way it was written.
//   nozzle types  "CN040;CN065;"            each name followed by ";"
//   scan          "@Top=0.1;Range=45;"      "@" height ";" range ";"
//   camera        "@Threshold;P1=0;P2=0;P3=0;"

var heightOptions = ["Top=0.05", "Top=0.1", "Top=0.15", "Top=0.2", "Middle", "Bottom=0.1", "Bottom=0.2"]
var rangeOptions = ["Range=45", "Range=90"]
var alignmentMethods = ["None", "3DSensor", "Camera"]
// The type of an empty nozzle slot: a library row, never a choice.
var emptyNozzle = "Empty"

var defaults = {
    "Length": "1", "Width": "0.5", "Thickness": "0.5", "Deviation": "0.05",
    "NozzleTypes": "CN040;CN065;", "AligmentMethod": "None",
    "3DSensor": "@Top=0.1;Range=45;", "Camera": "@Threshold;P1=0;P2=0;P3=0;"
}

function nozzleTypes(text) {
    return String(text || "").split(";").filter(function (n) { return n !== "" })
}

function composeNozzleTypes(names) {
    return names.map(function (n) { return n + ";" }).join("")
}

// The names a nozzle chooser offers, in library order.
function offeredNozzles(names) {
    return names.map(String).filter(function (n) { return n !== emptyNozzle })
}

// "@" a ";" b ";"...: the parts after "@", or none when the text does not start with "@".
function fields(text) {
    text = String(text || "")
    if (text.charAt(0) !== "@")
        return []
    return text.substring(1).split(";")
}

// The height and range options of a scan string; "" for a part that is missing or not offered.
function scan(text) {
    var f = fields(text)
    return { "height": heightOptions.indexOf(f[0]) >= 0 ? f[0] : "",
             "range": rangeOptions.indexOf(f[1]) >= 0 ? f[1] : "" }
}

// `clearWhenEmpty`: an empty choice gives "" instead of a string with an empty part.
function composeScan(height, range, clearWhenEmpty) {
    if (clearWhenEmpty && (height === "" || range === ""))
        return ""
    return "@" + height + ";" + range + ";"
}

// The algorithm of a camera string ("" when the text does not start with "@").
function cameraAlgorithm(text) {
    var f = fields(text)
    return f.length > 0 ? f[0] : ""
}

// An empty P field counts as 0.
function composeCamera(algorithm, p1, p2, p3, clearWhenEmpty) {
    if (clearWhenEmpty && algorithm === "")
        return ""
    function n(v) { v = String(v === undefined || v === null ? "" : v); return v === "" ? "0" : v }
    return "@" + algorithm + ";P1=" + n(p1) + ";P2=" + n(p2) + ";P3=" + n(p3) + ";"
}

// ---- stack names ----

// Each group of numbered stack buttons: its label, its kind word, its highest number and how
// many buttons a row holds.
var stackGroups = [
    { "label": qsTr("左料栈 : "), "word": "LeftStack", "count": 29, "perRow": 30 },
    { "label": qsTr("右料栈 : "), "word": "RightStack", "count": 29, "perRow": 30 },
    { "label": qsTr("震动飞达 : "), "word": "VibrationFeeder", "count": 30, "perRow": 30 },
    { "label": qsTr("托盘料栈 : "), "word": "Tray", "count": 90, "perRow": 30 },
    { "label": qsTr("散料托盘 : "), "word": "Bulk", "count": 99, "perRow": 30 }
]

function twoDigits(n) { return n < 10 ? "0" + n : String(n) }

function stackName(word, number) { return word + twoDigits(number) }

// A whole stack name: its group index, number, and the row and column of its button; null for
// anything but a kind word with one or two digits within the kind's range.
function stackCell(name) {
    var m = /^(LeftStack|RightStack|VibrationFeeder|Tray|Bulk)([0-9]{1,2})$/.exec(String(name || ""))
    if (!m)
        return null
    for (var g = 0; g < stackGroups.length; ++g) {
        var group = stackGroups[g]
        var number = parseInt(m[2], 10)
        if (group.word === m[1])
            return number >= 1 && number <= group.count
                ? { "group": g, "number": number, "row": Math.floor((number - 1) / group.perRow),
                    "column": (number - 1) % group.perRow }
                : null
    }
    return null
}
