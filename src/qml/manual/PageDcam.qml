import QtQuick 2.4

// The platform camera's page.
PageCamera { cam: "Dcam" }
