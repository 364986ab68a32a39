import QtQuick 2.15
import QtQuick.Controls 2.2
import "../base/libformat.js" as Format

// The fields of a library footprint as the add popup and the parameter editor show them: the
// name, the four sizes (non-negative decimals), the three parameter strings on buttons that open
// this form's own choosers, and the alignment method. Starts with the defaults of a new footprint.
Column {
    id: form

    property alias name: nameField.text
    property alias nameEditable: nameField.enabled
    property alias nozzleTypes: nozzleButton.text
    property alias scan: scanButton.text
    property alias camera: cameraButton.text
    readonly property alias nameField: nameField
    readonly property alias method: methodBox
    readonly property alias nozzleChooser: nozzleChooser
    readonly property alias scanChooser: scanChooser
    readonly property alias cameraChooser: cameraChooser
    readonly property var sizeColumns: ["Length", "Width", "Thickness", "Deviation"]
    property var sizes: ({ "Length": Format.defaults.Length, "Width": Format.defaults.Width,
                           "Thickness": Format.defaults.Thickness, "Deviation": Format.defaults.Deviation })

    // The footprint row's columns as the form holds them.
    function values() {
        var v = { "Name": nameField.text, "NozzleTypes": nozzleButton.text,
                  "AligmentMethod": methodBox.currentText, "3DSensor": scanButton.text, "Camera": cameraButton.text }
        for (var i = 0; i < sizeColumns.length; ++i)
            v[sizeColumns[i]] = sizeRepeater.itemAt(i).text
        return v
    }
    function fill(row) {
        nameField.text = String(row.Name)
        for (var i = 0; i < sizeColumns.length; ++i)
            sizeRepeater.itemAt(i).text = row[sizeColumns[i]] === undefined ? "" : String(row[sizeColumns[i]])
        nozzleButton.text = String(row.NozzleTypes || "")
        methodBox.currentIndex = Format.alignmentMethods.indexOf(String(row.AligmentMethod))
        scanButton.text = String(row["3DSensor"] || "")
        cameraButton.text = String(row.Camera || "")
    }

    spacing: 10

    component FieldLabel: Text { width: 150; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }

    Row {
        spacing: 10
        FieldLabel { text: qsTr("封装名: ") }
        TextField { id: nameField; objectName: "nameField"; width: 360 }
    }
    Repeater {
        id: sizeRepeater
        model: [qsTr("X尺寸: "), qsTr("Y尺寸: "), qsTr("厚度: "), qsTr("偏差: ")]
        delegate: Row {
            property alias text: sizeField.text
            spacing: 10
            FieldLabel { text: modelData }
            TextField {
                id: sizeField
                objectName: form.sizeColumns[index]
                width: 360
                text: form.sizes[form.sizeColumns[index]]
                validator: RegularExpressionValidator { regularExpression: /[0-9]*\.?[0-9]*/ }
            }
        }
    }
    Row {
        spacing: 10
        FieldLabel { text: qsTr("吸嘴型号: ") }
        Button { id: nozzleButton; objectName: "nozzleButton"; width: 360; text: Format.defaults.NozzleTypes
                 onClicked: nozzleChooser.start(text) }
    }
    Row {
        spacing: 10
        FieldLabel { text: qsTr("矫正方式: ") }
        ComboBox { id: methodBox; objectName: "methodBox"; width: 360; model: Format.alignmentMethods }
    }
    Row {
        spacing: 10
        FieldLabel { text: qsTr("3D扫描: ") }
        Button { id: scanButton; objectName: "scanButton"; width: 360; text: Format.defaults["3DSensor"]
                 onClicked: scanChooser.start(text) }
    }
    Row {
        spacing: 10
        FieldLabel { text: qsTr("相机扫描: ") }
        Button { id: cameraButton; objectName: "cameraButton"; width: 360; text: Format.defaults.Camera
                 onClicked: cameraChooser.start(text) }
    }

    NozzleTypeChooser { id: nozzleChooser; onSaved: nozzleButton.text = text }
    ScanChooser { id: scanChooser; onSaved: scanButton.text = text }
    CameraChooser { id: cameraChooser; onSaved: cameraButton.text = text }
}
