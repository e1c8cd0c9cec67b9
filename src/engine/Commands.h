// Deferred actions on game objects: tagged command entries, the runner that consumes a
// holder's array, and the stage's time-keyed command queue.
#pragma once

#include <cstdint>

class BasicGameObject;
class WaterOrientation;

enum CommandType : std::int32_t {
    kCmdCreateTempObject = 1,
    kCmdDeleteObject = 2,
    kCmdChangeGOState = 3,
    kCmdChangeGOStateMask = 4,
    kCmdChangeGOPause = 5,
    kCmdBiteToMoveBack = 6,
    kCmdRecalcMovePoint = 7,
};

// Commands are run by their entry's tag; the classes only carry fields.
class CS_Basic {
  public:
    virtual ~CS_Basic() = default;
    virtual void Run() {}
};

class CS_CreateTempObject : public CS_Basic {
  public:
    char templateFileName[260] = {};
    std::uint32_t managerKind = 0;  // 1 general, 2 stage, 3 UI
};

class CS_DeleteObject : public CS_Basic {
  public:
    BasicGameObject* target = nullptr;
};

class CS_ChangeGOState : public CS_Basic {
  public:
    BasicGameObject* target = nullptr;
    std::uint32_t state = 0;
};

class CS_ChangeGOStateMask : public CS_Basic {
  public:
    BasicGameObject* target = nullptr;
    std::uint32_t clearMask = 0;
    std::uint32_t setBits = 0;
};

class CS_ChangeGOPause : public CS_Basic {
  public:
    BasicGameObject* target = nullptr;
    std::uint32_t pause = 0;
};

class CS_WO_BiteToMoveBack : public CS_Basic {
  public:
    WaterOrientation* target = nullptr;
};

class CS_WO_RecalcMovePoint : public CS_Basic {
  public:
    WaterOrientation* target = nullptr;
};

// {type, command}; owns its command.
class CommandEntry {
  public:
    CommandEntry() = default;
    CommandEntry(const CommandEntry& other);
    CommandEntry& operator=(const CommandEntry& other);
    ~CommandEntry();

    std::int32_t type = 0;
    CS_Basic* command = nullptr;
};

// Runs the holder's entries in order, then frees the array: *count = 0, *array = null.
void ExecuteCommands(std::uint32_t* count, CommandEntry** array);

class TimeCommandHeader {
  public:
    TimeCommandHeader() = default;
    TimeCommandHeader(const TimeCommandHeader&) = delete;
    TimeCommandHeader& operator=(const TimeCommandHeader& other);  // deep copy
    ~TimeCommandHeader();

    float time = 0.0f;  // seconds of remaining stage time at which it runs
    std::uint32_t count = 0;
    CommandEntry* entries = nullptr;  // count entries, made with new[]
};

struct TimeCommandNode {
    explicit TimeCommandNode(const TimeCommandHeader& source);

    TimeCommandHeader header;
    TimeCommandNode* next = nullptr;
};

class TimeCommandQueue {
  public:
    TimeCommandQueue() = default;
    TimeCommandQueue(const TimeCommandQueue&) = delete;
    TimeCommandQueue& operator=(const TimeCommandQueue&) = delete;
    ~TimeCommandQueue() { Clear(); }

    TimeCommandNode* PushBack(const TimeCommandHeader* header);
    // Runs and removes every header whose time is at or above the remaining seconds.
    void Update(float remainingSeconds);
    // Returns the node that followed the removed one; null for the last or an unknown node.
    TimeCommandNode* Remove(TimeCommandNode* node);
    void Clear();

    TimeCommandNode* Head() const { return head_; }
    TimeCommandNode* Tail() const { return tail_; }
    std::uint32_t Count() const { return count_; }

  private:
    TimeCommandNode* head_ = nullptr;
    TimeCommandNode* tail_ = nullptr;
    std::uint32_t count_ = 0;
};

extern TimeCommandQueue TheTimeCommandQueue;
