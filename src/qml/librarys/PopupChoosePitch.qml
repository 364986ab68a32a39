import QtQuick 2.12

ValueChooser {
    objectName: "choosePitch"
    header: qsTr("进給量")
    column: "Pitch"
    values: ["0", "2", "4", "8", "12", "16", "20", "24"]
}
