import QtQuick 2.12
import "../base"

// The job material's footprint ("修改封装"): written through the working copy's material view, after
// which the component view is read again and the opener re-applies its filter.
FootprintChooser {
    objectName: "materialFootprint"
    canAdd: true
    signal filterNeeded()

    function startRow(row) { start(editfileDB.model("UnionMateriel"), row) }

    onWritten: {
        var components = editfileDB.model("UnionComponent")
        if (components)
            components.select()
        filterNeeded()
    }
}
