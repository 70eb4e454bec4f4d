#pragma once

// A message strip above a list: an icon and a text wrapped to the strip's
// width, every line shown at any width. (The toolkit's info bar on GTK
// keeps the height of its first layout and cuts the wrapped lines.)

#include <wx/bmpbndl.h>
#include <wx/panel.h>

#include <vector>

class NoticeBar : public wxPanel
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
    void ApplyTheme();

private:
    void Rewrap();
    int WrapWidth() const;
    void OnPaint(wxPaintEvent& event);

    wxBitmapBundle m_icon;
    wxString m_message;
    std::vector<wxString> m_lines;
    int m_lineHeight = 0;
    int m_wrappedAt = -1;
};
