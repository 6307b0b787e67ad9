#pragma once

#include <QList>
#include <QtGlobal>

#include <cstdint>
#include <vector>

// A sequence of handles where inserting at a position, removing a handle and
// asking a handle's position each take logarithmic time (a randomised
// balanced tree ordered by position), so that a long run of edits in the
// middle of a large list costs in proportion to the edits. A handle is made by
// insert() and stays valid until it is removed; handles count up from 0.
class RankedSequence
{
public:
    qsizetype size() const { return m_root < 0 ? 0 : m_nodes[m_root].size; }

    void reserve(qsizetype count) { m_nodes.reserve(std::size_t(count)); }

    // A new handle standing at `position` (0...size()).
    qsizetype insert(qsizetype position)
    {
        const qsizetype handle = qsizetype(m_nodes.size());
        m_nodes.push_back(Node{-1, -1, -1, 1, nextPriority()});
        qsizetype before = -1;
        qsizetype after = -1;
        split(m_root, position, before, after);
        m_root = merge(merge(before, handle), after);
        m_nodes[m_root].parent = -1;
        return handle;
    }

    // A new handle at the end.
    qsizetype append() { return insert(size()); }

    void remove(qsizetype handle)
    {
        qsizetype before = -1;
        qsizetype rest = -1;
        qsizetype removed = -1;
        qsizetype after = -1;
        split(m_root, position(handle), before, rest);
        split(rest, 1, removed, after);
        m_root = merge(before, after);
        if (m_root >= 0)
            m_nodes[m_root].parent = -1;
    }

    qsizetype position(qsizetype handle) const
    {
        qsizetype result = sizeOf(m_nodes[handle].left);
        for (qsizetype node = handle; m_nodes[node].parent >= 0; node = m_nodes[node].parent) {
            const Node &parent = m_nodes[m_nodes[node].parent];
            if (parent.right == node)
                result += sizeOf(parent.left) + 1;
        }
        return result;
    }

    // Every handle, in sequence order.
    QList<qsizetype> handles() const
    {
        QList<qsizetype> result;
        result.reserve(size());
        QList<qsizetype> path;
        qsizetype node = m_root;
        while (node >= 0 || !path.isEmpty()) {
            while (node >= 0) {
                path.append(node);
                node = m_nodes[node].left;
            }
            node = path.takeLast();
            result.append(node);
            node = m_nodes[node].right;
        }
        return result;
    }

private:
    struct Node
    {
        qsizetype left;
        qsizetype right;
        qsizetype parent;
        qsizetype size;
        std::uint32_t priority;
    };

    qsizetype sizeOf(qsizetype node) const { return node < 0 ? 0 : m_nodes[node].size; }

    void update(qsizetype node)
    {
        Node &n = m_nodes[node];
        n.size = 1 + sizeOf(n.left) + sizeOf(n.right);
        if (n.left >= 0)
            m_nodes[n.left].parent = node;
        if (n.right >= 0)
            m_nodes[n.right].parent = node;
    }

    // `before` takes the first `count` handles of the tree at `node`, `after` the rest.
    void split(qsizetype node, qsizetype count, qsizetype &before, qsizetype &after)
    {
        if (node < 0) {
            before = after = -1;
            return;
        }
        const qsizetype leftSize = sizeOf(m_nodes[node].left);
        if (leftSize < count) {
            qsizetype right = -1;
            split(m_nodes[node].right, count - leftSize - 1, right, after);
            m_nodes[node].right = right;
            before = node;
        } else {
            qsizetype left = -1;
            split(m_nodes[node].left, count, before, left);
            m_nodes[node].left = left;
            after = node;
        }
        update(node);
        if (before >= 0)
            m_nodes[before].parent = -1;
        if (after >= 0)
            m_nodes[after].parent = -1;
    }

    qsizetype merge(qsizetype first, qsizetype second)
    {
        if (first < 0)
            return second;
        if (second < 0)
            return first;
        if (m_nodes[first].priority > m_nodes[second].priority) {
            const qsizetype right = merge(m_nodes[first].right, second);
            m_nodes[first].right = right;
            update(first);
            return first;
        }
        const qsizetype left = merge(first, m_nodes[second].left);
        m_nodes[second].left = left;
        update(second);
        return second;
    }

    // A fixed xorshift sequence: the shape only has to be balanced on
    // average, and the same edits give the same tree.
    std::uint32_t nextPriority()
    {
        m_seed ^= m_seed << 13;
        m_seed ^= m_seed >> 17;
        m_seed ^= m_seed << 5;
        return m_seed;
    }

    std::vector<Node> m_nodes;
    qsizetype m_root = -1;
    std::uint32_t m_seed = 2463534242u;
};
