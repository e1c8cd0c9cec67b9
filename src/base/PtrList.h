// The game's singly linked list of pointer-sized values (objects, textures, effects). The list
// owns its nodes, never what the values point to: owners delete their objects before erasing.
#pragma once

#include <cstdint>

struct PtrListNode {
    std::uintptr_t value;
    PtrListNode* next;
};

class PtrList {
  public:
    PtrList() = default;
    ~PtrList();
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;

    PtrListNode* Head() const { return head_; }
    PtrListNode* Tail() const { return tail_; }
    std::uint32_t Count() const { return count_; }

    // Appends a node holding value and returns it.
    PtrListNode* PushBack(std::uintptr_t value);
    // Removes the first node holding value and returns the node that followed it; null when the
    // removed node was the last one, or when no node held value (then nothing changes).
    PtrListNode* Remove(std::uintptr_t value);
    // Removes the node at a zero-based index; an index outside the list does nothing.
    void EraseAt(std::int32_t index);
    // The node at a zero-based index, or null outside the list.
    PtrListNode* NodeAt(std::int32_t index) const;
    void Clear();

  private:
    // Unlinks node (whose predecessor is previous, null for the head) and returns its successor.
    PtrListNode* Unlink(PtrListNode* previous, PtrListNode* node);
    // Lists filled and emptied every frame keep a few nodes instead of allocating them anew.
    void Recycle(PtrListNode* node);

    static constexpr std::uint32_t kMaxSpareNodes = 16;

    PtrListNode* head_ = nullptr;
    PtrListNode* tail_ = nullptr;
    std::uint32_t count_ = 0;
    PtrListNode* spare_ = nullptr;  // chained through next
    std::uint32_t spareCount_ = 0;
};
