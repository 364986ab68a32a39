import QtQuick 2.12
import "../edit"

// The footprint of a row of the material library.
FootprintChooser {
    objectName: "chooseFootprint"
    function startRow(model, row) { start(model, row) }
}
