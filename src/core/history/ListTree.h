#pragma once

// The rows of the owner-drawn lists as a tree: a root (shown or hidden),
// children in order, expand state, selection, focus and anchor. GUI-free so
// the structure and its costs can be checked without a display.
//
// Costs: appending or prepending a child is O(1) amortised (each parent
// keeps its children in a deque and every child its position key, so the
// siblings of a prepended row keep their keys). While no row below the root
// has children ("flat", the history list), the visible row i is the root's
// child i: O(1) both ways. A nested tree keeps a flattened row cache that is
// rebuilt on demand after a change (O(visible rows)).

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// What the window layer hangs on a row besides its data (colours, font);
// made only for rows that have them.
struct ListNodeExtra
{
    virtual ~ListNodeExtra() = default;
};

// A row. Kept small: a history of 100,000 rows holds 100,000 of them. The
// title is UTF-8; the window layer owns `data` and frees it when the row goes.
struct ListNode
{
    using Kids = std::deque<ListNode*>;

    ListNode* parent = nullptr;
    std::unique_ptr<Kids> kids; // only for rows that have (had) children
    long long pos = 0;   // position key among its siblings (index = pos - parent->base)
    long long base = 0;  // the key of the first child
    std::string text;
    void* data = nullptr;
    int image = -1;
    bool expanded = false;
    bool selected = false;
    bool bold = false;
    bool dropHighlight = false;
    bool hasButtonAnyway = false; // shows an expander without children
    bool marked = false;          // the owner's flag the selection counts (ListTree::SetMarked)
    std::unique_ptr<ListNodeExtra> extra;

    size_t Index() const { return size_t(pos - parent->base); }
    size_t KidCount() const { return kids ? kids->size() : 0; }
    bool HasKids() const { return kids && !kids->empty(); }
    ListNode* Kid(size_t i) const { return (*kids)[i]; }
    Kids& KidList()
    {
        if (!kids)
            kids = std::make_unique<Kids>();
        return *kids;
    }
    wxString Text() const { return wxString::FromUTF8(text.data(), text.size()); }
    void SetText(const wxString& t) { text = t.utf8_string(); }
};

class ListTree
{
public:
    ListTree() = default;
    ~ListTree();
    ListTree(const ListTree&) = delete;
    ListTree& operator=(const ListTree&) = delete;

    // A hidden root is never a visible row; its children are at depth 0.
    void SetRootHidden(bool hidden);
    bool IsRootHidden() const { return m_rootHidden; }

    ListNode* Root() const { return m_root; }
    // Makes the root; an existing root and everything below it stay (the
    // caller clears first when it refills).
    ListNode* AddRoot(const wxString& text);
    // index: 0 first; a value at or past the count appends.
    ListNode* Insert(ListNode* parent, size_t index, const wxString& text);
    ListNode* Append(ListNode* parent, const wxString& text) { return Insert(parent, SIZE_MAX, text); }
    ListNode* Prepend(ListNode* parent, const wxString& text) { return Insert(parent, 0, text); }
    // Puts the children of `parent` in the given order; false (nothing
    // changed) unless `order` holds exactly its children.
    bool Reorder(ListNode* parent, const std::vector<ListNode*>& order);

    // Removes the node with everything below it. `beforeDelete` is called
    // for every removed node, children first, while it is still linked.
    template <typename F> void Delete(ListNode* node, F&& beforeDelete);
    void Delete(ListNode* node) { Delete(node, [](ListNode*) {}); }
    template <typename F> void DeleteChildren(ListNode* node, F&& beforeDelete);
    template <typename F> void Clear(F&& beforeDelete);
    void Clear() { Clear([](ListNode*) {}); }
    // Removes many nodes (each with everything below it) in one pass over
    // their parents' children: O(children + removed) however many go, where
    // one Delete per node would move the later siblings every time.
    template <typename F> void DeleteMany(const std::vector<ListNode*>& nodes, F&& beforeDelete);

    // Number of nodes, the root included.
    size_t Count() const { return m_count; }

    static ListNode* FirstChild(const ListNode* n) { return n && n->HasKids() ? n->kids->front() : nullptr; }
    static ListNode* LastChild(const ListNode* n) { return n && n->HasKids() ? n->kids->back() : nullptr; }
    static ListNode* NextSibling(const ListNode* n);
    static ListNode* PrevSibling(const ListNode* n);
    // Depth below the root (the root's children: 1).
    static int Depth(const ListNode* n);
    static bool IsAncestor(const ListNode* ancestor, const ListNode* n);

    void SetExpanded(ListNode* n, bool expanded);

    // Visible rows: the shown root (when not hidden) and every node whose
    // ancestors below the root are all expanded; the root's children are
    // always shown.
    size_t RowCount() const;
    ListNode* RowAt(size_t row) const;
    // -1 for a node that is not a visible row.
    long long RowOf(const ListNode* n) const;
    // Column of a visible row: 0 for the root's children under a hidden root.
    int Level(const ListNode* n) const { return Depth(n) - (m_rootHidden ? 1 : 0); }
    bool IsFlat() const { return m_parentsBelowRoot == 0; }

    // Selection.
    void Select(ListNode* n, bool on);
    void UnselectAll();
    size_t SelectedCount() const { return m_selected; }
    // In row order (visible or not), root first.
    std::vector<ListNode*> Selections() const;
    // A flag of the owner's (the history's star) whose selected rows are
    // kept at hand: questions about the selection that the menus ask every
    // time they open cost O(marked selected rows), not a walk.
    void SetMarked(ListNode* n, bool on);
    const std::unordered_set<ListNode*>& SelectedMarked() const { return m_selectedMarked; }

    ListNode* focused = nullptr;
    ListNode* anchor = nullptr;

private:
    void Unlink(ListNode* node);
    void Dirty() { m_rowsDirty = true; }
    void RebuildRows() const;
    template <typename F> void DestroyBelow(ListNode* node, F& beforeDelete);
    void Forget(ListNode* node);

    ListNode* m_root = nullptr;
    bool m_rootHidden = false;
    size_t m_count = 0;
    size_t m_selected = 0;
    std::unordered_set<ListNode*> m_selectedMarked;
    size_t m_parentsBelowRoot = 0; // nodes under the root that have children
    mutable bool m_rowsDirty = true;
    mutable std::vector<ListNode*> m_rows;
};

template <typename F> void ListTree::DestroyBelow(ListNode* node, F& beforeDelete)
{
    // Children first, last sibling first; recursion only as deep as the tree.
    if (!node->HasKids())
        return;
    while (!node->kids->empty()) {
        ListNode* k = node->kids->back();
        DestroyBelow(k, beforeDelete);
        beforeDelete(k);
        node->kids->pop_back();
        Forget(k);
        delete k;
    }
    if (node != m_root)
        --m_parentsBelowRoot;
}

template <typename F> void ListTree::Delete(ListNode* node, F&& beforeDelete)
{
    if (!node)
        return;
    DestroyBelow(node, beforeDelete);
    beforeDelete(node);
    if (node == m_root) {
        Forget(node);
        delete node;
        m_root = nullptr;
        Dirty();
        return;
    }
    Unlink(node);
    Forget(node);
    delete node;
    Dirty();
}

template <typename F> void ListTree::DeleteChildren(ListNode* node, F&& beforeDelete)
{
    if (!node || !node->HasKids())
        return;
    DestroyBelow(node, beforeDelete);
    node->base = 0;
    Dirty();
}

template <typename F> void ListTree::DeleteMany(const std::vector<ListNode*>& nodes, F&& beforeDelete)
{
    const std::unordered_set<ListNode*> gone(nodes.begin(), nodes.end());
    std::unordered_set<ListNode*> parents;
    for (ListNode* n : nodes) {
        if (!n || n == m_root || !n->parent)
            continue;
        // A node below another that goes goes with it.
        bool inside = false;
        for (ListNode* a = n->parent; a && !inside; a = a->parent)
            inside = gone.count(a) > 0;
        if (!inside)
            parents.insert(n->parent);
    }
    for (ListNode* p : parents) {
        auto& kids = *p->kids;
        size_t kept = 0;
        for (size_t i = 0; i < kids.size(); ++i) {
            ListNode* k = kids[i];
            if (!gone.count(k)) {
                kids[kept++] = k;
                continue;
            }
            DestroyBelow(k, beforeDelete);
            beforeDelete(k);
            Forget(k);
            delete k;
        }
        kids.resize(kept);
        if (kids.empty()) {
            if (p != m_root)
                --m_parentsBelowRoot;
            p->base = 0;
        } else {
            for (size_t i = 0; i < kept; ++i)
                kids[i]->pos = p->base + (long long)i;
        }
    }
    Dirty();
}

template <typename F> void ListTree::Clear(F&& beforeDelete)
{
    Delete(m_root, beforeDelete);
    focused = anchor = nullptr;
}
