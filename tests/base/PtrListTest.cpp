/*
 * Tests a singly linked list of pointer-sized values through PushBack, Remove by value, EraseAt
 * and NodeAt by index, and Clear. After every change, ExpectList walks the nodes from Head and
 * compares the values, Count and Tail, so a stale count or a tail left on a removed node shows up.
 */
#include "base/PtrList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Follows next links from Head until null, collecting values in list order.
std::vector<std::uintptr_t> Values(const PtrList& list) {
    std::vector<std::uintptr_t> values;
    for (const PtrListNode* node = list.Head(); node != nullptr; node = node->next) {
        values.push_back(node->value);
    }
    return values;
}

// Values, count and tail must agree after every change.
void ExpectList(const PtrList& list, const std::vector<std::uintptr_t>& expected) {
    EXPECT_EQ(Values(list), expected);
    EXPECT_EQ(list.Count(), expected.size());
    if (expected.empty()) {
        EXPECT_EQ(list.Head(), nullptr);
        EXPECT_EQ(list.Tail(), nullptr);
    } else {
        ASSERT_NE(list.Tail(), nullptr);
        EXPECT_EQ(list.Tail()->value, expected.back());
        // The tail must end the chain, since PushBack links new nodes after it.
        EXPECT_EQ(list.Tail()->next, nullptr);
    }
}

void Fill(PtrList& list, const std::vector<std::uintptr_t>& values) {
    for (std::uintptr_t v : values) {
        list.PushBack(v);
    }
}

TEST(PtrListTest, PushBackAppendsAndHoldsPointerSizedValues) {
    PtrList list;
    ExpectList(list, {});
    int object = 0;
    const auto pointer = reinterpret_cast<std::uintptr_t>(&object);
    // PushBack returns the new node. Storing UINTPTR_MAX shows the full pointer width is kept.
    PtrListNode* first = list.PushBack(pointer);
    PtrListNode* second = list.PushBack(UINTPTR_MAX);
    EXPECT_EQ(first->value, pointer);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(list.Head(), first);
    ExpectList(list, {pointer, UINTPTR_MAX});
}

TEST(PtrListTest, Remove) {
    struct Case {
        std::uintptr_t value;
        std::vector<std::uintptr_t> after;
        bool returnsNext;  // the node after the removed one, else null
        std::uintptr_t next;
    };
    // Remove unlinks only the first node from the head that holds the value and returns the node
    // that followed it. The list holds 20 twice, so only the earlier one goes.
    const Case cases[] = {
        {10, {20, 30, 20}, true, 20},      // head
        {20, {10, 30, 20}, true, 30},      // the first match only, from the head
        {30, {10, 20, 20}, true, 20},      // middle
        {99, {10, 20, 30, 20}, false, 0},  // missing: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        PtrList list;
        Fill(list, {10, 20, 30, 20});
        PtrListNode* next = list.Remove(c.value);
        if (c.returnsNext) {
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->value, c.next);
        } else {
            EXPECT_EQ(next, nullptr);
        }
        ExpectList(list, c.after);
    }
}

TEST(PtrListTest, RemovingTheTailMovesItBack) {
    PtrList list;
    Fill(list, {10, 20, 30});
    // Removing the tail returns null, since nothing followed it, and Tail moves back to 20.
    EXPECT_EQ(list.Remove(30), nullptr);
    ExpectList(list, {10, 20});
    list.PushBack(40);  // appends behind the new tail
    ExpectList(list, {10, 20, 40});
}

TEST(PtrListTest, RemovingTheOnlyNodeEmptiesTheList) {
    PtrList list;
    list.PushBack(7);
    EXPECT_EQ(list.Remove(7), nullptr);
    ExpectList(list, {});
    list.PushBack(8);
    ExpectList(list, {8});
}

TEST(PtrListTest, EraseAtAndNodeAt) {
    struct Case {
        std::int32_t index;
        std::vector<std::uintptr_t> after;
    };
    // Index -1 and index 3 lie outside the list, so EraseAt leaves it unchanged and NodeAt returns
    // null for them.
    const Case cases[] = {
        {0, {20, 30}}, {1, {10, 30}}, {2, {10, 20}}, {-1, {10, 20, 30}}, {3, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        PtrList list;
        Fill(list, {10, 20, 30});
        list.EraseAt(c.index);
        ExpectList(list, c.after);
    }

    PtrList list;
    Fill(list, {10, 20, 30});
    EXPECT_EQ(list.NodeAt(0), list.Head());
    EXPECT_EQ(list.NodeAt(2), list.Tail());
    ASSERT_NE(list.NodeAt(1), nullptr);
    EXPECT_EQ(list.NodeAt(1)->value, 20u);
    EXPECT_EQ(list.NodeAt(-1), nullptr);
    EXPECT_EQ(list.NodeAt(3), nullptr);
}

TEST(PtrListTest, ClearEmptiesAndTheListIsUsableAgain) {
    PtrList list;
    Fill(list, {1, 2, 3});
    // After Clear, Head, Tail and Count all read empty, and pushing again starts a fresh list.
    list.Clear();
    ExpectList(list, {});
    Fill(list, {4});
    ExpectList(list, {4});
}

}  // namespace
