.pragma library

// Materials that share a stack. A material is its name and footprint together: "10k" on R0402 and
// "10k" on R0603 are two parts, and two parts on one tape put the wrong one on half their pads.

function text(v) { return v === undefined || v === null ? "" : String(v) }

// A material as the operator reads it.
function label(row) { return text(row.Name) + "/" + text(row.Footprint) }

// The stacks that rows of `after` took since `before` (both rows of [Name], [Footprint], [Stack] of
// the job's materials) and that another material also uses: [{ stack, materials }], the stacks and
// their materials' labels sorted.
function sharedTaken(before, after) {
    var had = {}
    before.forEach(function (r) { had[label(r)] = text(r.Stack) })
    var users = {}, taken = {}
    after.forEach(function (r) {
        var stack = text(r.Stack)
        if (stack === "")
            return
        ;(users[stack] = users[stack] || []).push(label(r))
        if (had[label(r)] !== stack)
            taken[stack] = true
    })
    return Object.keys(taken).sort().filter(function (s) { return users[s].length > 1 }).map(function (s) {
        return { stack: s, materials: users[s].sort() }
    })
}
