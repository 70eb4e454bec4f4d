/*
 * Sorts one folder level, or a whole subtree, by walking the folders with an explicit stack.
 * SortSnippetItems only gathers results during the walk: reordered folders for the tree and id
 * lists for the store. Both are handed over after the last folder was read, so a walk never sees
 * its own changes; SnippetSortsBefore supplies the ordering.
 */
#include "core/snippets/SnippetSort.h"

#include "core/snippets/SNDataProvider.h"

#include <wx/uilocale.h>

#include <algorithm>

bool SnippetSortsBefore(const SnippetSortEntry& x, const SnippetSortEntry& y, const SNSortOptions& options)
{
    if (options.foldersFirst) {
        const bool xFolder = x.type == SNT_FOLDER, yFolder = y.type == SNT_FOLDER;
        if (xFolder != yFolder)
            return xFolder;
    }
    int order;
    if (options.byCreationOrder)
        order = x.id < y.id ? -1 : (x.id > y.id ? 1 : 0);
    else
        // Lowered first as well: the C locale's comparison ignores the flag.
        order = wxUILocale::GetCurrent().CompareStrings(x.name.Lower(), y.name.Lower(), wxCompare_CaseInsensitive);
    // Equal items give false both ways, as std::stable_sort requires; negating the ascending
    // result instead would break that.
    return options.descending ? order > 0 : order < 0;
}

bool SortSnippetItems(SnippetSortTree& tree, SnippetTreeItem start, const SNSortOptions& options,
                      SNDataProvider& store)
{
    auto before = [&options](const SnippetSortEntry& x, const SnippetSortEntry& y) {
        return SnippetSortsBefore(x, y, options);
    };
    std::vector<SnippetTreeItem> pending{start};
    std::vector<SortedFolder> changed;
    std::vector<SNFolderOrder> orders;
    while (!pending.empty()) {
        const SnippetTreeItem folder = pending.back();
        pending.pop_back();
        std::vector<SnippetSortEntry> children = tree.GetChildren(folder, !options.byCreationOrder);
        if (options.includeSubfolders) {
            for (const SnippetSortEntry& child : children)
                if (child.type == SNT_FOLDER && child.hasChildren)
                    pending.push_back(child.item);
        }
        if (children.size() < 2)
            continue;
        bool inOrder = true;
        // Asks whether an item belongs before its left neighbour, so equal items count as in
        // order: names b, B pass, while b, a stop the loop.
        for (size_t i = 1; i < children.size() && inOrder; ++i)
            inOrder = !before(children[i], children[i - 1]);
        if (!inOrder) {
            std::stable_sort(children.begin(), children.end(), before);
            changed.push_back({folder, children});
        }
        // Recorded also for folders already in order, but not for those with fewer than two
        // children.
        if (options.saveOrder) {
            SNFolderOrder order{tree.GetFolderId(folder), {}};
            for (const SnippetSortEntry& child : children)
                order.ids.push_back(child.id);
            orders.push_back(std::move(order));
        }
    }
    if (options.saveOrder && !store.UpdateFolderPositions(orders))
        return false;
    if (!changed.empty())
        tree.ApplyOrder(changed);
    return true;
}
