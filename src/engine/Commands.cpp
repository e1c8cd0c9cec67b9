// Command entries, their runner and the stage's time-command queue.
#include "engine/Commands.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "base/GameSystem.h"
#include "base/ReadError.h"
#include "engine/GameObject.h"
#include "engine/ObjectManager.h"
#include "engine/WaterOrientation.h"

namespace {

// Copies only when the source really has class T, so an entry whose tag and class disagree copies
// to null.
template <typename T>
CS_Basic* CopyAs(const CS_Basic* source) {
    const auto* typed = dynamic_cast<const T*>(source);
    return typed != nullptr ? new T(*typed) : nullptr;
}

// A new command of the class the type names, with the source's fields.
CS_Basic* CopyCommand(std::int32_t type, const CS_Basic* source) {
    if (source == nullptr) return nullptr;
    switch (type) {
        case kCmdCreateTempObject:
            return CopyAs<CS_CreateTempObject>(source);
        case kCmdDeleteObject:
            return CopyAs<CS_DeleteObject>(source);
        case kCmdChangeGOState:
            return CopyAs<CS_ChangeGOState>(source);
        case kCmdChangeGOStateMask:
            return CopyAs<CS_ChangeGOStateMask>(source);
        case kCmdChangeGOPause:
            return CopyAs<CS_ChangeGOPause>(source);
        case kCmdBiteToMoveBack:
            return CopyAs<CS_WO_BiteToMoveBack>(source);
        case kCmdRecalcMovePoint:
            return CopyAs<CS_WO_RecalcMovePoint>(source);
        default:
            return nullptr;
    }
}

// Tags 1 to 7 are the only ones copied; any other type leaves a new entry's command null.
bool IsCommandType(std::int32_t type) {
    return type >= kCmdCreateTempObject && type <= kCmdRecalcMovePoint;
}

// An unknown manager kind or a failed spawn ends the call without counting. Levels 1 to 4 index
// fishCount from 0, so level 3 adds to fishCount[2]. Any other level raises before the index is
// used.
void SpawnFromCommand(const CS_CreateTempObject& c) {
    GameObjectManager* manager = GetObjectManager(static_cast<std::int32_t>(c.managerKind));
    if (manager == nullptr) return;
    BasicGameObject* object = TheGameSystem.SpawnWaterObject(manager, c.templateFileName, nullptr);
    if (object == nullptr) return;
    const auto* water = dynamic_cast<const WaterOrientation*>(object->orientation);
    if (water == nullptr || water->level < 1 || water->level > 4) {
        // No fish count exists for its level: the template's type id (the second head value)
        // is refused.
        ParseFileInfo info;
        info.fileName = c.templateFileName;
        info.lastKey = "GeneralFactoryInfo";
        RaiseScanError(info, 1);
    }
    TheStageObjectManager.fishCount[water->level - 1] += 1;
}

// Dispatches on the tag and checks the class with dynamic_cast, so a mismatched or null command or
// target does nothing.
void Run(const CommandEntry& e) {
    if (e.command == nullptr) return;
    switch (e.type) {
        case kCmdCreateTempObject:
            if (auto* c = dynamic_cast<CS_CreateTempObject*>(e.command)) SpawnFromCommand(*c);
            break;
        case kCmdDeleteObject:
            if (auto* c = dynamic_cast<CS_DeleteObject*>(e.command); c && c->target) {
                c->target->paused = 1;
                // The state bits are replaced as a whole, leaving only the removal mark.
                c->target->stateBits = kStateRemove;
            }
            break;
        case kCmdChangeGOState:
            if (auto* c = dynamic_cast<CS_ChangeGOState*>(e.command); c && c->target) {
                c->target->SetState(c->state, nullptr, 1);
            }
            break;
        case kCmdChangeGOStateMask:
            if (auto* c = dynamic_cast<CS_ChangeGOStateMask*>(e.command); c && c->target) {
                c->target->ChangeState(c->clearMask, c->setBits, nullptr, 1);
            }
            break;
        case kCmdChangeGOPause:
            if (auto* c = dynamic_cast<CS_ChangeGOPause*>(e.command); c && c->target) {
                c->target->paused = static_cast<std::int32_t>(c->pause);
            }
            break;
        case kCmdBiteToMoveBack:
            if (auto* c = dynamic_cast<CS_WO_BiteToMoveBack*>(e.command); c && c->target) {
                c->target->BiteToMoveBack();
            }
            break;
        case kCmdRecalcMovePoint:
            if (auto* c = dynamic_cast<CS_WO_RecalcMovePoint*>(e.command); c && c->target) {
                c->target->RecalcMovePoint();
            }
            break;
        default:
            break;
    }
}

}  // namespace

CommandEntry::CommandEntry(const CommandEntry& other) : type(other.type) {
    if (IsCommandType(type)) command = CopyCommand(type, other.command);
}

// The copy is made before the old command is deleted.
CommandEntry& CommandEntry::operator=(const CommandEntry& other) {
    if (this == &other) return *this;
    type = other.type;
    if (IsCommandType(type)) {
        CS_Basic* copy = CopyCommand(type, other.command);
        delete command;
        command = copy;
    }
    return *this;
}

CommandEntry::~CommandEntry() {
    delete command;
    command = nullptr;
}

// Takes ownership of a new[] array. The holder is emptied before any entry runs, so it never
// points at freed memory, even when a spawn raises.
void ExecuteCommands(std::uint32_t* count, CommandEntry** array) {
    if (count == nullptr || array == nullptr) return;
    const std::uint32_t n = *count;
    *count = 0;
    std::unique_ptr<CommandEntry[]> entries(*array);  // freed also when a spawn throws
    *array = nullptr;
    if (!entries) return;
    for (std::uint32_t i = 0; i < n; ++i) Run(entries[i]);
}

// --- TimeCommandHeader

TimeCommandHeader& TimeCommandHeader::operator=(const TimeCommandHeader& other) {
    // Builds the copy first and frees its own entries only after that.
    if (this == &other) return *this;
    CommandEntry* copy = nullptr;
    if (other.count != 0 && other.entries != nullptr) {
        copy = new CommandEntry[other.count];
        for (std::uint32_t i = 0; i < other.count; ++i) copy[i] = other.entries[i];
    }
    delete[] entries;
    time = other.time;
    // An empty or null source leaves count 0 with no array.
    count = copy != nullptr ? other.count : 0;
    entries = copy;
    return *this;
}

TimeCommandHeader::~TimeCommandHeader() {
    delete[] entries;
    entries = nullptr;
}

// The header starts empty and takes a deep copy, so the node never shares entries with the
// caller's header.
TimeCommandNode::TimeCommandNode(const TimeCommandHeader& source) {
    header = source;
}

// --- TimeCommandQueue

TimeCommandNode* TimeCommandQueue::PushBack(const TimeCommandHeader* header) {
    // The queue owns the new node; the caller keeps its own header.
    if (header == nullptr) return nullptr;
    auto* node = new TimeCommandNode(*header);
    if (tail_ != nullptr)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    ++count_;
    return node;
}

// Stage time counts down. With 30 seconds left, a header at 45 runs and one at 20 waits. The next
// node is saved before Remove deletes this one, and ExecuteCommands empties the header first, so
// its entries are freed once.
void TimeCommandQueue::Update(float remainingSeconds) {
    TimeCommandNode* node = head_;
    while (node != nullptr) {
        TimeCommandNode* next = node->next;
        // A time that is not a number compares false and never runs.
        if (node->header.time >= remainingSeconds) {
            ExecuteCommands(&node->header.count, &node->header.entries);
            Remove(node);
        }
        node = next;
    }
}

// A linear search from the head. A node not in the queue leaves it unchanged, and removing the
// last node moves the tail back to the previous one.
TimeCommandNode* TimeCommandQueue::Remove(TimeCommandNode* node) {
    TimeCommandNode* previous = nullptr;
    TimeCommandNode* at = head_;
    while (at != nullptr && at != node) {
        previous = at;
        at = at->next;
    }
    if (at == nullptr) return nullptr;
    TimeCommandNode* next = at->next;
    if (previous != nullptr)
        previous->next = next;
    else
        head_ = next;
    if (tail_ == at) tail_ = previous;
    delete at;
    --count_;
    return next;
}

// Deletes the nodes without running their commands.
void TimeCommandQueue::Clear() {
    TimeCommandNode* node = head_;
    while (node != nullptr) {
        TimeCommandNode* next = node->next;
        delete node;
        node = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}
