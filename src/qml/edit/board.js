.pragma library
// The board page's rules that need no page: the panel preview's geometry, the record of a new
// fiducial, the board angle update and the generation of the component list.

var panelSize = 50

// The preview's panels, i from 0 in row-major order from the left-bottom panel: column i mod
// columns, row i div columns; a mirrored panel (Index 1) is drawn from its cell's opposite corner
// and its label turned half a turn. `rows` are the panel table's rows ({Index, Rotation, Skip}).
function previewPanels(columns, rowCount, rows) {
    var out = []
    for (var i = 0; i < columns * rowCount; ++i) {
        var row = rows[i] || {}
        var mirrored = String(row.Index) === "1"
        var x = (i % columns) * panelSize
        var y = Math.floor(i / columns) * panelSize
        out.push({ index: i, mirror: mirrored ? 180 : 0,
                   x: mirrored ? x + panelSize : x, y: mirrored ? y + panelSize : y,
                   rotation: Number(row.Rotation) || 0, skip: String(row.Skip) === "True" })
    }
    return out
}

// The record of a new mark: a copy of the last mark of the same Name and Value with the next free
// Index of that board or panel, or the first mark at (0, 0) with the default template.
// `same` are the existing marks of that Name and Value.
function newFiducial(same, name, value, defaultTemplate) {
    if (same.length === 0)
        return { Name: name, Value: value, Index: 1, X: 0.0, Y: 0.0, Type: defaultTemplate }
    var last = same[same.length - 1]
    var top = 0
    for (var i = 0; i < same.length; ++i)
        top = Math.max(top, Number(same[i].Index) || 0)
    return { Name: name, Value: value, Index: top + 1, X: last.X, Y: last.Y, Type: last.Type }
}

// Where the mark of row `row` of `model` was taught, [x, y]; null for a mark never taught: one left
// where "新增" puts a first mark, (0, 0), or at no number. The board's checks read a taught point so
// too; no mark lies on the platform's origin.
function taughtMark(model, row) {
    return taughtPoint(model.roleNumber(row, "X"), model.roleNumber(row, "Y"))
}

// A point taught, [x, y], from its stored numbers; null for one never taught (left at 0, 0, as a new
// job's corners are, or at no number).
function taughtPoint(x, y) {
    return x === undefined || y === undefined || !isFinite(x) || !isFinite(y) || (x === 0 && y === 0) ? null : [x, y]
}

// Sets the board angle from the stored corners. An answer that is not a number (a failed call, two
// equal corners) is not stored: the angle keeps its value and the failure is logged.
function updateAngle(runpy, editEvent) {
    var answer = runpy.callFunc("database.update_pcb_theta", [editEvent.currentFile])
    if (typeof answer !== "number" || !isFinite(answer)) {
        console.warn("board angle not updated: " + answer)
        return false
    }
    editEvent.pcbAngle = Number(answer.toFixed(6))
    return true
}

// The steps of "生成坐标" for a coordinate mode, each a function answering "ok" on success (the
// Python step answers its error text otherwise); the generation succeeds only when every step does.
// The material steps and the generation of each list are one call, one transaction of the working
// copy: a failure leaves materials and components as they were.
function generationSteps(mode, db, runpy, file) {
    var original = "GenerateMaterialsFromOriginalList.sql", manual = "GenerateMaterialsFromManualList.sql"
    function generate(list, before) {
        return function () { return runpy.callFunc("database.generate_comps", [file, list, before]) }
    }
    if (mode === 2)
        return [generate("ManualList", [original, manual, "OriginalList"])]
    if (mode === 1)
        return [generate("ManualList", ["DELETE FROM [Component]", "DELETE FROM [Materiel]", manual])]
    return [generate("OriginalList", [original])]
}

// { ok, reason, retaught }: the first failing step's error text as the reason, "" when it gave none;
// `retaught` the generation's refusal of a list whose first row is not the one the panels were
// taught for ({taught, first}), else null.
function runSteps(steps) {
    for (var i = 0; i < steps.length; ++i) {
        var answer = steps[i]()
        if (answer !== true && answer !== "ok")
            return { ok: false, reason: typeof answer === "string" ? answer : "",
                     retaught: answer && typeof answer === "object" && answer.taught !== undefined ? answer : null }
    }
    return { ok: true, reason: "", retaught: null }
}

// Records the list row a panel position was just taught for (a corner panel's name, "LeftBottom",
// "RightBottom" or "LeftTop", or a panel number), so that a generation from another first row is refused.
function recordTaught(runpy, file, target) {
    var answer = runpy.callFunc("database.taught", [file, String(target)])
    if (answer !== "ok")
        console.warn("taught row not recorded for " + target + ": " + answer)
    return answer === "ok"
}

// The cross colour of `cameraCross`.
function crossColor(name) {
    return ({ white: "white", black: "black", red: "red", blue: "blue" })[name] || "#00ff00"
}

// A footprint's outline in preview pixels, [length, width], or null when the library lacks it.
function outline(libraryDB, footprint, factor) {
    var rows = libraryDB.query("SELECT [Length], [Width] FROM [FootprintLib] WHERE [Name] = ?", [footprint])
    if (!rows || rows.length === 0)
        return null
    return [Number(rows[0].Length) * factor, Number(rows[0].Width) * factor]
}

// Whether a field's text is a number the corner fields take.
function numberText(text) { return /^(-?\d+)(\.\d+)?$/.test(String(text)) }
