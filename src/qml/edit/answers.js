.pragma library
// How the job-file pages show the rows an answer of the Python modules names: a list of the first
// few names and the count of the others ("R1, C2 and 3 more"), and rows of a file named by their
// line ("line 7 R3"), in the operator's words.

// The list with its count of the others written by `more`, a text holding "%1" for the count.
function namedList(text, more) {
    var m = /^([\s\S]*) and (\d+) more$/.exec(String(text))
    return m ? m[1] + more.replace("%1", m[2]) : String(text)
}

// The names with each "line N" written by `line`, a text holding "%1" for the number.
function fileLines(text, line) {
    return String(text).replace(/(^|, )line (\d+)/g, function (all, before, number) {
        return before + line.replace("%1", number)
    })
}
