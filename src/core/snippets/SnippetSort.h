#pragma once

// Sorting the items of a snippet folder level (optionally with every folder
// below it) by name or creation order, and storing the new order. The tree
// is reached through SnippetSortTree, so the rules run without a window.

#include "core/snippets/SnippetSinks.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

class SNDataProvider;

struct SNSortOptions
{
    bool byCreationOrder = false; // false: by name
    bool includeSubfolders = false;
    bool foldersFirst = false;
    bool descending = false;
    bool saveOrder = true;
};

// One child as the tree shows it.
struct SnippetSortEntry
{
    SnippetTreeItem item = nullptr;
    int64_t id = 0;
    int type = 0;
    wxString name; // empty when sorting by creation order
    bool hasChildren = false;
};

struct SortedFolder
{
    SnippetTreeItem folder = nullptr;
    std::vector<SnippetSortEntry> children; // in the new order
};

class SnippetSortTree
{
public:
    virtual ~SnippetSortTree() = default;
    // The children in tree order; names only when `withNames`.
    virtual std::vector<SnippetSortEntry> GetChildren(SnippetTreeItem folder, bool withNames) = 0;
    // The folder's snippet id, 0 for the root.
    virtual int64_t GetFolderId(SnippetTreeItem folder) = 0;
    // Gives the children of each folder the positions 1..n of the new order
    // and re-sorts them in the tree, all inside one freeze.
    virtual void ApplyOrder(const std::vector<SortedFolder>& folders) = 0;
};

// Whether x comes before y: folders first (when asked) in either direction,
// then by id or by the locale's case-insensitive collation of the names.
bool SnippetSortsBefore(const SnippetSortEntry& x, const SnippetSortEntry& y, const SNSortOptions& options);

// Sorts from `start`; with saveOrder the orders are stored first and the
// tree changes only when that worked. False when storing failed.
bool SortSnippetItems(SnippetSortTree& tree, SnippetTreeItem start, const SNSortOptions& options,
                      SNDataProvider& store);
