import QtQuick 2.12
// The fit of every page and popup in the source language (PageFit.qml).
PageFit {}
