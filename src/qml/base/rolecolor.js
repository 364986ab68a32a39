.pragma library
// The colour marks of a list row, its "RoleColor" text: "Row=" and a colour word colour the whole
// row, else a column's name (blanks and all, as "Mid X"), "=" and a colour word colour that column's
// cell. Marks are parted by ";" or ","; any other text colours nothing. "" stands for no colour.

function marks(text) {
    var out = []
    String(text === undefined || text === null ? "" : text).split(/[;,]/).forEach(function (mark) {
        var pair = /^\s*([^=]*[^=\s])\s*=\s*([A-Za-z#0-9]+)\s*$/.exec(mark)
        if (pair)
            out.push({ name: pair[1], color: pair[2] })
    })
    return out
}

// The colour of the whole row.
function rowColor(text) {
    var row = marks(text).filter(function (m) { return m.name === "Row" })
    return row.length > 0 ? row[0].color : ""
}

// The colour of the cell of column `role`: the row's, else the column's own.
function cellColor(text, role) {
    var own = marks(text).filter(function (m) { return m.name === role })
    return rowColor(text) || (own.length > 0 ? own[0].color : "")
}

// The colour a row's mark column shows: the row's, else that of its first marked cell, so that a
// row with a mark is seen at the start of the list whichever of its columns are scrolled away.
function markColor(text) {
    var all = marks(text)
    return rowColor(text) || (all.length > 0 ? all[0].color : "")
}
