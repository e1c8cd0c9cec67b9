// The singly linked pointer list: nodes owned here, values by their owners.
#include "base/PtrList.h"

// Clear first hands every live node to Recycle, which keeps up to 16 of them and deletes the rest;
// the loop then deletes the spare chain, so no node outlives the list.
PtrList::~PtrList() {
    Clear();
    while (spare_ != nullptr) {
        PtrListNode* const next = spare_->next;
        delete spare_;
        spare_ = next;
    }
}

void PtrList::Recycle(PtrListNode* node) {
    // Once 16 spare nodes are held, each further freed node is deleted instead of chained, which
    // bounds what an idle list keeps.
    if (spareCount_ == kMaxSpareNodes) {
        delete node;
        return;
    }
    node->next = spare_;
    spare_ = node;
    ++spareCount_;
}

PtrListNode* PtrList::PushBack(std::uintptr_t value) {
    PtrListNode* node = spare_;
    if (node != nullptr) {
        spare_ = node->next;
        // Popping a spare node lowers spareCount_ so Recycle's cap stays exact; the node's old
        // value and link are overwritten next.
        --spareCount_;
        *node = PtrListNode{value, nullptr};
    } else {
        node = new PtrListNode{value, nullptr};
    }
    // An empty list has a null tail, so the new node becomes the head as well.
    if (tail_ == nullptr) {
        head_ = node;
    } else {
        tail_->next = node;
    }
    tail_ = node;
    ++count_;
    return node;
}

PtrListNode* PtrList::Unlink(PtrListNode* previous, PtrListNode* node) {
    // Read before Recycle, which rewrites node->next to chain the node into the spare list.
    PtrListNode* const next = node->next;
    if (previous == nullptr) {
        head_ = next;
    } else {
        previous->next = next;
    }
    // When the tail goes, its predecessor becomes the tail; in a one-node list previous is null,
    // so head_ and tail_ both end null.
    if (tail_ == node) {
        tail_ = previous;
    }
    Recycle(node);
    --count_;
    return next;
}

PtrListNode* PtrList::Remove(std::uintptr_t value) {
    PtrListNode* previous = nullptr;
    // Only the first match goes: with values A, B, A, Remove(A) drops index 0 and returns the node
    // holding B.
    for (PtrListNode* node = head_; node != nullptr; previous = node, node = node->next) {
        if (node->value == value) {
            return Unlink(previous, node);
        }
    }
    return nullptr;
}

void PtrList::EraseAt(std::int32_t index) {
    // Negative indices are refused first, so the unsigned cast only has to reject indices at or
    // past count_.
    if (index < 0 || static_cast<std::uint32_t>(index) >= count_) {
        return;
    }
    PtrListNode* previous = nullptr;
    PtrListNode* node = head_;
    for (std::int32_t i = 0; i < index; ++i) {
        previous = node;
        node = node->next;
    }
    Unlink(previous, node);
}

PtrListNode* PtrList::NodeAt(std::int32_t index) const {
    if (index < 0 || static_cast<std::uint32_t>(index) >= count_) {
        return nullptr;
    }
    PtrListNode* node = head_;
    for (std::int32_t i = 0; i < index; ++i) {
        node = node->next;
    }
    return node;
}

void PtrList::Clear() {
    PtrListNode* node = head_;
    while (node != nullptr) {
        PtrListNode* const next = node->next;
        Recycle(node);
        node = next;
    }
    // Recycle leaves head_ and tail_ alone, so they are reset here once every node is spare or
    // deleted.
    head_ = nullptr;
    tail_ = nullptr;
    count_ = 0;
}
