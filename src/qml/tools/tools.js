.pragma library
// What the camera tool pages share: the enabled heads, the algorithm list, the head number of a list
// entry. The event objects are passed in, since a library script sees no context properties.

// "Head1" if head 1 is enabled, "Head2" if head 2 is.
function headsOf(db) {
    var heads = []
    if (db.head1Enable)
        heads.push("Head1")
    if (db.head2Enable)
        heads.push("Head2")
    return heads
}

// "ROI" and the names the Python function answers (none when it answers no list).
function algorithmsOf(answer) {
    var list = ["ROI"]
    if (answer && typeof answer !== "string" && answer.length !== undefined)
        for (var i = 0; i < answer.length; ++i)
            list.push(String(answer[i]))
    return list
}

// The number after "Head".
function headNumber(text) { return Number(String(text).substring(4)) }

// A height field's text as a number within -40 .. 40; NaN for anything else (an empty text too).
function heightOf(text) {
    var t = String(text).trim()
    if (!/^-?\d+(\.\d+)?$/.test(t))
        return NaN
    var v = Number(t)
    return v >= -40 && v <= 40 ? v : NaN
}
