#pragma once

// Asks how to sort the items of a snippet tab: the current level or the
// selected folder's contents (with or without the folders below), by name
// or creation order, folders first, descending, and whether the order is
// stored. Nothing is remembered between uses.

#include "core/snippets/SnippetSort.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;

class SNSortDialog : public wxDialog
{
public:
    SNSortDialog(wxWindow* parent, bool folderChoiceEnabled);
    ~SNSortDialog() override;

    SNSortOptions GetSortOptions() const;
    bool IsFolderContentsChosen() const;

    wxRadioButton* GetFolderContents() const { return folderContents; }
    wxCheckBox* GetFoldersFirst() const { return foldersFirst; }
    wxCheckBox* GetDescending() const { return descending; }
    wxCheckBox* GetDoNotSave() const { return doNotSave; }

private:
    wxRadioButton* currentLevel = nullptr;
    wxRadioButton* folderContents = nullptr;
    wxCheckBox* includeSubfolders = nullptr;
    wxRadioButton* byName = nullptr;
    wxRadioButton* byCreation = nullptr;
    wxCheckBox* foldersFirst = nullptr;
    wxCheckBox* descending = nullptr;
    wxCheckBox* doNotSave = nullptr;
};
