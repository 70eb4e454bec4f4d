#pragma once

// The choices of the multiple-pasting dialog as the configuration keeps
// them, and what they become for the paste engine.

#include "core/history/HistoryPaste.h"

#include <wx/string.h>

class wxConfigBase;

struct MultiPasteSettings
{
    bool asPlainText = true;
    bool isReverse = false;
    bool isTexts = true;
    bool isImages = true;
    bool isFiles = true;
    wxString separator; // as typed, line feeds as line feeds
    int separatorType = 0; // 0 Enter, 1 2*Enter, 2 Tab, 3 the text above

    // Missing or out-of-range values take their defaults.
    void Load(const wxConfigBase& config);
    void Save(wxConfigBase& config) const;

    // The set of stored clips one by one.
    MultiPasteControl Control() const;
    // One plain-text clip: the texts (and file lists) joined; images never.
    JoinOptions Join() const;
    // The separator between two clips: "\r\n", "\r\n\r\n", "\t", or the
    // typed text with CR LF line ends.
    wxString SeparatorText() const;
};
