import QtQuick 2.4

// The head camera's page.
PageCamera { cam: "Ucam" }
