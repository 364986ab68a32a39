.pragma library
// Helpers shared by the settings sub-pages.

var numberPattern = /^(-?\d+)(\.\d+)?$/

// A scale (counts or hundredths of a millimetre per unit): a number above 0, since every move
// computed from millimetres divides by it or collapses to the origin with it.
function positiveNumber(text) { return numberPattern.test(String(text)) && Number(text) > 0 }

// The index of the row named `name` of a settings table model, or -1.
function rowNamed(model, name) {
    if (!model)
        return -1
    for (var i = 0; i < model.rowCount(); ++i) {
        if (String(model.roleData(i, "Name")) === name)
            return i
    }
    return -1
}

function rowName(model, row) { return model && row >= 0 ? String(model.roleData(row, "Name")) : "" }

function tips(dialogEvent, text) { dialogEvent.qmlMsg = { "dialog": "tips", "content": text } }
