#pragma once

// The page tree on the left of the options dialog, on the kit's own list:
// full-width selection band in the navigation colours with an accent bar,
// chevrons for the folders, one icon per page, text cut with an ellipsis.
// With a high-contrast desktop theme it keeps the system colours. Keyboard
// and mouse work as in a tree control (the list base's handling).

#include "kit/MyTreeBase.h"

#include <array>

class OptionsTree : public MyTreeBase
{
public:
    static constexpr int kImageCount = 12;

    OptionsTree(wxWindow* parent, wxWindowID id, const LiveOptions& live);

    // Colours, icons, indent and row height from the theme and the
    // interface scale; after a font change (the dialog's rescale).
    void ApplyTheme();

    // The icon id of a tree image number (0..11); -1 outside.
    static int IconOf(int image);
    // The widest text this tree's font needs, in pixels.
    int TextWidth(const wxString& text) const;

    // The page icons are drawn from the icon set; no image list.
    void CreateImageList() override {}

protected:
    bool PaintRow(wxDC& dc, const wxTreeItemId& item, const wxRect& row) override;

private:
    int Scaled(int dip) const;
    wxColour m_secondary;
};
