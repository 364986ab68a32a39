import QtQuick 2.12
// runner: language english
// The fit of every page and popup in English (PageFit.qml).
PageFit {}
