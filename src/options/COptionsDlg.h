#pragma once

// The options dialog: the page tree on the left, the selected page under
// its title on the right. Pages are made from the page table in tree
// order; at OK every page that may refuse is asked first, then every page
// saves what changed, in the table's ranks; the settings are written to
// the file and the dialog ends. Whatever the result, closing remembers
// the page in view, flushes the settings and refreshes their ".bak" copy.
// A change of the interface scale while it is open rescales it in place.

#include "options/OptionPage.h"
#include "options/ScaleRecord.h"

#include <wx/dialog.h>
#include <wx/treebase.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class COPDatabaseBase;
class OptionsHost;
class OptionsTree;
class wxStaticText;
class wxPanel;

// Makes the page of one page id (nullptr when it cannot be made).
using OptionPageMaker = std::function<OptionPageProtocol*(wxWindow* parent, int windowId, OptionsHost& host)>;
// The makers by page id; a page id of the page table without a maker is
// left out of the tree. Tests may replace entries and must restore them.
std::map<std::string, OptionPageMaker>& OptionPageMakers();
// The pages this program has (OptionPageMakers.cpp).
std::map<std::string, OptionPageMaker> DefaultOptionPageMakers();

class COptionsDlg : public wxDialog
{
public:
    enum
    {
        ID_DIALOG = 10000,
        ID_TITLE_PANEL = 10001,
        ID_TREE = 10002,
        ID_TITLE = 5105,
        ID_OK = wxID_OK,
        ID_CANCEL = wxID_CANCEL,
    };

    COptionsDlg(wxWindow* parent, OptionsHost& host);
    ~COptionsDlg() override;

    // Rescales the dialog when the interface scale differs from the one it
    // is laid out for.
    void ApplyScale();

    OptionsTree* Tree() const { return m_tree; }
    wxStaticText* Title() const { return m_title; }
    // The page of a page id (the first one), nullptr when not made.
    OptionPageProtocol* Page(const std::string& id) const;
    // Selects the item of a page id.
    bool SelectPage(const std::string& id);
    // The page in view.
    wxWindow* CurrentPage() const;
    double LaidOutScale() const { return m_scale; }

    // Runs the OK steps (what the OK button does); false when a page
    // refused or the settings could not be written (the user was told).
    bool RunOk();

    // Database tab pages, one per "/Tab/%i" group under "Database".
    // Adds the page and item of a group; an empty id for a kind without one.
    wxTreeItemId AddDatabaseTab(const wxString& group);
    // In tree order.
    std::vector<COPDatabaseBase*> DatabasePages() const;
    COPDatabaseBase* DatabasePageOf(const wxTreeItemId& item) const;
    // Two neighbouring pages exchange their items: each item keeps its place
    // and shows the other page.
    void SwapDatabasePages(COPDatabaseBase* a, COPDatabaseBase* b);
    // Hides the page, deletes its item and destroys it once the event that
    // asked for this is handled.
    void RemoveDatabasePage(COPDatabaseBase* page);
    void RetitleDatabasePage(COPDatabaseBase* page, const wxString& title);

private:
    struct Slot
    {
        std::string id;
        OptionPageProtocol* page = nullptr;
        wxTreeItemId item;
    };

    void CreateLayout();
    void CreatePagesAndFillTree();
    void AddPageToSizer(wxWindow* page, wxSize& maxSize);
    void SelectStartPage();
    void ShowPageOf(const wxTreeItemId& item);
    void OnSelChanging(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    const Slot* SlotOf(const wxTreeItemId& item) const;
    void FitToWorkArea(const wxSize& wanted);
    static void SendLayoutChanged(wxWindow* page);

    OptionsHost& m_host;
    OptionsTree* m_tree = nullptr;
    wxStaticText* m_title = nullptr;
    wxPanel* m_titlePanel = nullptr;
    wxBoxSizer* m_pageSizer = nullptr;
    std::vector<Slot> m_slots;
    wxTreeItemId m_databaseItem;
    wxSize m_dbPageNeed{0, 0};
    wxWindow* m_shown = nullptr;
    ScaleRecords m_records;
    double m_scale = 1.0;
    wxSize m_baseSize, m_setSize;
    double m_baseScale = 1.0;
};
