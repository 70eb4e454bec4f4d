#pragma once

// A text box with a clear button that shows only while there is text, and
// on the left a magnifier or, once choices are given, a chevron that drops
// down the list of choices; a pick puts the choice into the box.

#include "kit/FluentTextCtrl.h"

#include <wx/arrstr.h>
#include <wx/popupwin.h>
#include <wx/vlbox.h>

class FluentSearchBox;

class SearchChoicesList : public wxVListBox
{
public:
    SearchChoicesList(wxWindow* parent, const wxArrayString& choices);
    wxString GetChoice(size_t n) const { return n < m_choices.size() ? m_choices[n] : wxString(); }
    int ItemHeight() const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    wxArrayString m_choices;
};

class SearchChoicesPopup : public wxPopupTransientWindow
{
public:
    SearchChoicesPopup(FluentSearchBox* box, const wxArrayString& choices);
    // Places the popup by the box and shows it with the focus in the list.
    void PlaceAndShow();
    SearchChoicesList* List() const { return m_list; }

protected:
    void OnDismiss() override;

private:
    void Pick(int item);
    void Close(bool focusBox);

    FluentSearchBox* m_box;
    SearchChoicesList* m_list;
    bool m_closed = false;
};

class FluentSearchBox : public FluentTextCtrl
{
public:
    FluentSearchBox(wxWindow* parent, int id, const wxString& hint, bool showSearchIcon, long style = 0);

    void SetChoices(const wxArrayString& choices);
    const wxArrayString& GetChoices() const { return m_choices; }
    void OnTextChanged() override;
    // The open list, while there is one (tests and owners).
    SearchChoicesPopup* OpenPopup() const { return m_popup; }
    void OpenChoices();

protected:
    void OnAppearanceChanged() override;

private:
    friend class SearchChoicesPopup;
    wxColour IconColour() const;

    bool m_showSearchIcon;
    bool m_choicesMode = false;
    wxArrayString m_choices;
    SearchChoicesPopup* m_popup = nullptr;
};
