#pragma once

// A message strip above a list: an icon and a text wrapped to the strip's
// width, every line shown at any width. (The toolkit's info bar on GTK
// keeps the height of its first layout and cuts the wrapped lines.) A text
// taller than half the window around it scrolls inside the strip, so the
// list below keeps its rows.

#include <wx/bmpbndl.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <vector>

class NoticeBar : public wxScrolled<wxPanel>
{
public:
    explicit NoticeBar(wxWindow* parent);

    // flags: wxICON_WARNING, wxICON_ERROR or wxICON_INFORMATION.
    void ShowMessage(const wxString& message, int flags);
    void Dismiss();
    const wxString& GetMessage() const { return m_message; }
    // The lines as drawn at the current width, and where the last ends.
    const std::vector<wxString>& Lines() const { return m_lines; }
    int TextBottom() const;
    // The text is taller than the strip and scrolls in it.
    bool Scrolls() const { return m_scrolls; }
    // The icon's side in pixels, at the interface scale.
    int IconSize() const;
    // The icon as it is drawn; invalid without one.
    wxBitmap DrawnIcon() const;
    void ApplyTheme();

private:
    void Rewrap();
    int WrapWidth() const;
    void OnPaint(wxPaintEvent& event);
    int S(int length) const;

    wxBitmapBundle m_icon;
    wxString m_message;
    int m_flags = 0;
    std::vector<wxString> m_lines;
    int m_lineHeight = 0;
    int m_wrappedAt = -1;
    int m_roomAt = -1;
    bool m_scrolls = false;
};
