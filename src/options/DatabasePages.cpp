// The page of a database tab by its kind.

#include "core/shell/TabConfig.h"
#include "options/COPDatabaseCH.h"
#include "options/COPDatabaseSN.h"

// Chooses the page class by tab kind and calls CreateControls only once the object is fully
// constructed; a kind other than history or snippets gives null, which callers must check.
COPDatabaseBase* MakeDatabasePage(wxWindow* parent, const wxString& group, long kind, OptionsHost& host,
                                  DatabaseTabsHost& tabs)
{
    COPDatabaseBase* page = nullptr;
    if (kind == kTabHistory)
        page = new COPDatabaseCH(parent, group, host, tabs);
    else if (kind == kTabSnippets)
        page = new COPDatabaseSN(parent, group, host, tabs);
    if (page)
        page->CreateControls();
    return page;
}
