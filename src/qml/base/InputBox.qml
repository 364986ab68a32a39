import QtQuick 2.4

// Opens a fresh entry form for each input and destroys it when it closes.
Item {
    id: inputBox
    signal inputEnded(string text)
    property var form: null     // the form while one is open

    function inputStart(initText) {
        var created = formComponent.createObject(inputBox)
        created.text = initText
        created.inputEnded.connect(function () { inputBox.inputEnded(created.text) })
        created.closed.connect(function () {
            if (inputBox.form === created)
                inputBox.form = null
            created.destroy()
        })
        form = created
        created.open()
    }

    Component {
        id: formComponent
        InputBoxForm {}
    }
}
