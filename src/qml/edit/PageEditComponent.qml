import QtQuick 2.4

// Placeholder until the page itself is built.
PagePlaceholder { objectName: "PageEditComponent"; title: "PageEditComponent" }
