/*
 * Owns the rows of a list as a tree of nodes and translates between nodes and visible row numbers.
 * Changes to the structure or the expand state mark the row cache dirty, and the next row query on
 * a nested tree rebuilds it; a flat tree answers straight from the root's children. A child's
 * index is its key minus its parent's base, so code that shifts siblings must renumber them. The
 * counts of nodes, selected rows and parents below the root are kept by hand, and IsFlat and
 * Selections depend on them.
 */
#include "core/history/ListTree.h"

#include <algorithm>

ListTree::~ListTree() { Clear(); }

void ListTree::SetRootHidden(bool hidden)
{
    m_rootHidden = hidden;
    Dirty();
}

ListNode* ListTree::AddRoot(const wxString& text)
{
    if (m_root)
        return m_root;
    m_root = new ListNode;
    m_root->SetText(text);
    m_root->expanded = true;
    ++m_count;
    Dirty();
    return m_root;
}

ListNode* ListTree::Insert(ListNode* parent, size_t index, const wxString& text)
{
    if (!parent)
        return nullptr;
    auto* n = new ListNode;
    n->parent = parent;
    n->SetText(text);
    auto& kids = parent->KidList();
    // Going from no children to one is what makes a node a parent. The root is not counted, since
    // its own children leave the tree flat.
    if (kids.empty()) {
        if (parent != m_root)
            ++m_parentsBelowRoot;
        parent->base = 0;
        n->pos = 0;
        kids.push_back(n);
    } else if (index == 0) {
        // The base moves down with the new key: keys 0 and 1 with base 0 become -1, 0 and 1 with
        // base -1, so the indices read 0, 1, 2 and no sibling is touched.
        n->pos = kids.front()->pos - 1;
        parent->base = n->pos;
        kids.push_front(n);
    } else if (index >= kids.size()) {
        n->pos = kids.back()->pos + 1;
        kids.push_back(n);
    } else {
        kids.insert(kids.begin() + std::ptrdiff_t(index), n);
        // Only the new node and those after it get new keys; the earlier ones have not moved.
        for (size_t i = index; i < kids.size(); ++i)
            kids[i]->pos = parent->base + (long long)i;
    }
    ++m_count;
    Dirty();
    return n;
}

bool ListTree::Reorder(ListNode* parent, const std::vector<ListNode*>& order)
{
    if (!parent || parent->KidCount() != order.size())
        return false;
    if (order.empty())
        return true;
    // Everything is checked before the first write. With equal sizes, entries that are all
    // children and no repeats, `order` must be a permutation.
    const std::unordered_set<ListNode*> kids(parent->kids->begin(), parent->kids->end());
    std::unordered_set<ListNode*> seen;
    for (ListNode* n : order)
        if (!kids.count(n) || !seen.insert(n).second)
            return false;
    auto& list = *parent->kids;
    for (size_t i = 0; i < order.size(); ++i) {
        list[i] = order[i];
        list[i]->pos = parent->base + (long long)i;
    }
    Dirty();
    return true;
}

// Takes the node out of its parent's children but does not free it. The node must have a parent,
// so the root never comes here.
void ListTree::Unlink(ListNode* node)
{
    ListNode* parent = node->parent;
    auto& kids = *parent->kids;
    // Read before the erase, while key and base still agree.
    const size_t idx = node->Index();
    kids.erase(kids.begin() + std::ptrdiff_t(idx));
    if (kids.empty()) {
        if (parent != m_root)
            --m_parentsBelowRoot;
        parent->base = 0;
    } else if (idx == 0) {
        // Raising the base to the next key is enough; the others keep their keys, as with a
        // prepend.
        parent->base = kids.front()->pos;
    } else {
        for (size_t i = idx; i < kids.size(); ++i)
            kids[i]->pos = parent->base + (long long)i;
    }
}

// Takes a node out of the counts, the marked set, the focus and the anchor. It has to run before
// the node is deleted, or these would keep a dangling pointer.
void ListTree::Forget(ListNode* node)
{
    if (node->selected) {
        --m_selected;
        if (node->marked)
            m_selectedMarked.erase(node);
    }
    if (focused == node)
        focused = nullptr;
    if (anchor == node)
        anchor = nullptr;
    --m_count;
}

ListNode* ListTree::NextSibling(const ListNode* n)
{
    if (!n || !n->parent)
        return nullptr;
    const size_t i = n->Index() + 1;
    return i < n->parent->KidCount() ? n->parent->Kid(i) : nullptr;
}

ListNode* ListTree::PrevSibling(const ListNode* n)
{
    if (!n || !n->parent)
        return nullptr;
    const size_t i = n->Index();
    return i > 0 ? n->parent->Kid(i - 1) : nullptr;
}

int ListTree::Depth(const ListNode* n)
{
    int d = 0;
    for (; n && n->parent; n = n->parent)
        ++d;
    return d;
}

// A node counts as its own ancestor.
bool ListTree::IsAncestor(const ListNode* ancestor, const ListNode* n)
{
    for (; n; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

void ListTree::SetExpanded(ListNode* n, bool expanded)
{
    if (n && n->expanded != expanded) {
        n->expanded = expanded;
        Dirty();
    }
}

void ListTree::RebuildRows() const
{
    m_rows.clear();
    if (!m_root)
        return;
    if (!m_rootHidden)
        m_rows.push_back(m_root);
    // Pre-order walk with an explicit stack of (parent, next child index).
    std::vector<std::pair<const ListNode*, size_t>> stack;
    stack.emplace_back(m_root, 0);
    while (!stack.empty()) {
        auto& [p, i] = stack.back();
        if (i >= p->KidCount()) {
            stack.pop_back();
            continue;
        }
        // `p` and `i` refer into the stack, and the emplace_back below may move its storage. So
        // the child is fetched and the index advanced first, and neither reference is used after
        // the push.
        ListNode* k = p->Kid(i++);
        m_rows.push_back(k);
        if (k->expanded && k->HasKids())
            stack.emplace_back(k, 0);
    }
    m_rowsDirty = false;
}

size_t ListTree::RowCount() const
{
    if (!m_root)
        return 0;
    if (IsFlat())
        return m_root->KidCount() + (m_rootHidden ? 0 : 1);
    if (m_rowsDirty)
        RebuildRows();
    return m_rows.size();
}

ListNode* ListTree::RowAt(size_t row) const
{
    if (!m_root)
        return nullptr;
    // With a shown root, row 0 is the root and row 1 its child 0.
    if (IsFlat()) {
        if (!m_rootHidden) {
            if (row == 0)
                return m_root;
            --row;
        }
        return row < m_root->KidCount() ? m_root->Kid(row) : nullptr;
    }
    if (m_rowsDirty)
        RebuildRows();
    return row < m_rows.size() ? m_rows[row] : nullptr;
}

long long ListTree::RowOf(const ListNode* n) const
{
    if (!n || !m_root)
        return -1;
    if (IsFlat()) {
        if (n == m_root)
            return m_rootHidden ? -1 : 0;
        if (n->parent != m_root)
            return -1;
        return (long long)n->Index() + (m_rootHidden ? 0 : 1);
    }
    if (m_rowsDirty)
        RebuildRows();
    // A nested tree has no way back from node to row, so this searches the whole cache.
    const auto it = std::find(m_rows.begin(), m_rows.end(), n);
    return it == m_rows.end() ? -1 : (long long)(it - m_rows.begin());
}

void ListTree::Select(ListNode* n, bool on)
{
    // Leaving when nothing changes keeps m_selected exact on repeated calls.
    if (!n || n->selected == on)
        return;
    n->selected = on;
    if (on)
        ++m_selected;
    else
        --m_selected;
    if (n->marked) {
        if (on)
            m_selectedMarked.insert(n);
        else
            m_selectedMarked.erase(n);
    }
}

void ListTree::SetMarked(ListNode* n, bool on)
{
    if (!n || n->marked == on)
        return;
    n->marked = on;
    // An unselected node only stores the flag; Select adds it to the set later.
    if (!n->selected)
        return;
    if (on)
        m_selectedMarked.insert(n);
    else
        m_selectedMarked.erase(n);
}

void ListTree::UnselectAll()
{
    if (m_selected == 0)
        return;
    // Selections returns a separate list but uses m_selected to know when to stop, so the count is
    // reset only after the loop.
    for (ListNode* n : Selections())
        n->selected = false;
    m_selected = 0;
    m_selectedMarked.clear();
}

std::vector<ListNode*> ListTree::Selections() const
{
    std::vector<ListNode*> out;
    if (!m_root || m_selected == 0)
        return out;
    out.reserve(m_selected);
    std::vector<std::pair<const ListNode*, size_t>> stack;
    if (m_root->selected)
        out.push_back(m_root);
    stack.emplace_back(m_root, 0);
    // Stops at the last selected node instead of walking the rest; a count that is too low would
    // cut the result short.
    while (!stack.empty() && out.size() < m_selected) {
        auto& [p, i] = stack.back();
        if (i >= p->KidCount()) {
            stack.pop_back();
            continue;
        }
        ListNode* k = p->Kid(i++);
        if (k->selected)
            out.push_back(k);
        if (k->HasKids())
            stack.emplace_back(k, 0);
    }
    return out;
}
