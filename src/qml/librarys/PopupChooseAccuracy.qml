import QtQuick 2.12

ValueChooser {
    objectName: "chooseAccuracy"
    header: qsTr("精度模式")
    column: "Accuracy"
    values: ["Low", "Normal", "High"]
}
