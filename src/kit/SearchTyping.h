#pragma once

// Keys typed in a list that go on in its search box: they land where the
// user left the caret (or over the text left selected there), as if typed in
// the box itself.

class wxKeyEvent;
class wxTextCtrl;

// Gives `box` the keyboard with its caret and selection as they were: GTK
// selects the whole text of an entry that takes the focus, and the next key
// would replace what the user typed before.
void FocusKeepingCaret(wxTextCtrl* box);

// Types the character of a character event into `box`, which takes the
// focus; false (nothing done) for a key that types nothing there: controls,
// Delete, or a chord with Ctrl, Alt or Meta.
bool TypeCharInto(wxTextCtrl* box, const wxKeyEvent& event);

// Gives `box` the focus and the key (Backspace, Delete, a numpad key) of a
// key-down event, as the box itself would take it: Backspace or Delete over a
// selection removes all of the selected text.
void TypeKeyInto(wxTextCtrl* box, wxKeyEvent& event);
