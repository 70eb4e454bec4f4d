#pragma once

// The pages of the options dialog: where each sits in the page tree, its
// icon, whether it may refuse an OK and when it saves. The dialog builds
// its tree from this table and runs vetoes and saves in the ranks given
// here; a page that is not built yet has no maker in the dialog's table
// and is passed over.

#include <string>
#include <vector>

namespace options {

struct PageOrder
{
    const char* id;        // stable page id (also used by the key table)
    const char* text;      // the tree item's text, translated when shown
    const char* parent;    // parent page id; nullptr for a top-level item
    int image;             // icon index of the page tree
    int windowId;
    int vetoRank;          // < 0: never refuses; lower ranks ask first
    int saveRank;          // lower ranks save first
    bool expandParent;     // the parent item is expanded once this is added
    bool isFolder;         // a placeholder page ("Please select...")
};

// In tree order (depth-first, as the items are appended).
const std::vector<PageOrder>& PageTable();
const PageOrder* FindPage(const std::string& id);

// Page ids that may refuse an OK, in the order they are asked.
std::vector<std::string> VetoOrder();
// Page ids in the order their Save runs once every veto has passed.
std::vector<std::string> SaveOrder();

// Index of the first item (depth-first) whose text equals `stored`
// exactly; 0 ("General") when none does. `texts` lists the items' shown
// texts in depth-first order.
size_t StartPageIndex(const std::vector<std::string>& texts, const std::string& stored);

} // namespace options
