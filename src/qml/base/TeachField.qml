import QtQuick 2.12
import QtQuick.Controls 2.2
import "teach.js" as Teach

// A coordinate field of the teach views. It shows `shown` while the operator has not typed into
// it, focused or not, and hands on only what was typed: leaving a field that was merely passed
// through, or whose typing a click or an arrow has since replaced (`place()`), writes nothing, so
// the camera never goes back to a value the operator has moved away from.
TextField {
    id: field
    property string shown
    // The operator typed since the field last showed `shown`.
    property bool edited: false
    // Each edit the validator lets through, and the text when the field is left after an edit.
    signal typing(string text)
    signal typed(string text)

    validator: RegExpValidator { regExp: Teach.numberPattern }
    text: shown

    // A place set by a click, an arrow or the map: what was typed is replaced.
    function place() {
        edited = false
        text = shown
    }
    onShownChanged: if (!edited) text = shown
    onTextEdited: {
        edited = true
        typing(text)
    }
    // A text the validator does not accept ("", "-") ends no edit: left so, the field shows the place.
    onActiveFocusChanged: if (!activeFocus && !acceptableInput) place()
    // Hidden (the page changed) is left, as by Tab or a press elsewhere: the focus goes, and with it
    // what was typed is handed on. Kept, it would be shown again as a place that is not stored.
    onVisibleChanged: if (!visible && activeFocus) focus = false
    onEditingFinished: {
        var was = edited
        edited = false
        if (was)
            typed(text)
        text = shown
    }
}
