#pragma once

// The "Interface" page: language, colour theme (built-in or a user theme,
// with the theme manager), toolbar style, interface scale, list row height,
// selected-row style, highlight of pasted items and stars. The look options
// show on the running program at once (a preview that OK keeps and Cancel
// takes back); language and theme take effect at a new start.

#include "core/theme/UiTheme.h"
#include "options/OptionPage.h"

#include <vector>

class FluentComboBox;
class FluentToggle;

class COPInterface : public OptionPage
{
public:
    enum { ID_LANGUAGE = 10012 };

    COPInterface(wxWindow* parent, wxWindowID id, OptionsHost& host);
    ~COPInterface() override;

    // Saves (the page may refuse, like the other vetoes, before any other
    // page saves).
    bool Veto() override;
    void RevertPreview() override;
    void UndoSave() override;

    void ApplyPreview();
    void OnLanguageChanged();
    void OnManageThemes();

    FluentComboBox* Language() const { return m_language; }
    FluentComboBox* Theme() const { return m_theme; }
    FluentComboBox* Toolbar() const { return m_toolbar; }
    FluentComboBox* Scale() const { return m_scale; }
    FluentComboBox* RowHeight() const { return m_rowHeight; }
    FluentComboBox* SelectionStyle() const { return m_selection; }
    FluentComboBox* Highlight() const { return m_highlight; }
    FluentToggle* Stars() const { return m_stars; }
    bool PreviewApplied() const { return m_previewApplied; }

private:
    void CreateControls();
    void MyInit();
    void FillThemeChoice(int builtin, const wxString& customId);
    wxString SelectedCustomThemeId() const;
    void Restyle(FluentComboBox* combo);
    bool SaveLook();
    void SaveTheme();
    void SaveLanguage();

    FluentComboBox* m_language = nullptr;
    FluentComboBox* m_theme = nullptr;
    FluentComboBox* m_toolbar = nullptr;
    FluentComboBox* m_scale = nullptr;
    FluentComboBox* m_rowHeight = nullptr;
    FluentComboBox* m_selection = nullptr;
    FluentComboBox* m_highlight = nullptr;
    FluentToggle* m_stars = nullptr;

    std::vector<int> m_languageIds;
    std::vector<UserUiTheme> m_themes;
    wxString m_customId;

    int m_initLanguage = 0;
    int m_acceptedLanguage = 0;
    int m_initBuiltin = 0;
    int m_initPercent = 100;
    int64_t m_initToolbar = 0;
    int m_initHighlight = 0;
    int m_initSelection = 0;
    int m_initRowHeight = 15;
    bool m_initStars = true;

    bool m_previewApplied = false;
    // The last Veto stored the look, until the OK went through.
    bool m_lookSaved = false;
    bool m_themesEdited = false;
    bool m_applyThemeNow = false;
};
