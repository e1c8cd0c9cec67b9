/*
 * Tests the engine's command machinery. The global TheTimeCommandQueue runs a header's commands
 * once the remaining time it is given reaches the header's time, then drops the header.
 * ExecuteCommands runs a holder's entries and then empties it. Entries and headers copy deeply.
 * CS_CreateTempObject spawns a template into TheStageObjectManager or refuses it with a read
 * error. PauseHeader gives each header one pause command, so a test sees a run in its target's
 * paused value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"

namespace {

using qv::test::EngineTest;

// A header whose one command sets the pause value of target, so a run is visible.
void PauseHeader(TimeCommandHeader& h, float time, BasicGameObject* target, std::uint32_t value) {
    h.time = time;
    h.count = 1;
    h.entries = new CommandEntry[1];
    h.entries[0].type = kCmdChangeGOPause;
    auto* c = new CS_ChangeGOPause;
    c->target = target;
    c->pause = value;
    h.entries[0].command = c;
}

struct QueueCase {
    const char* name;
    std::vector<float> times;
    std::int32_t start;
    std::vector<std::int32_t> runsAt;  // remaining seconds at which each header ran (-1 never)
};

void PrintTo(const QueueCase& c, std::ostream* os) {
    *os << c.name;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// 95 is above every remaining value, so it runs at the first Update, 89. 59.5 runs at 59, the
// first whole second not above it. NaN compares false with every time, and the 5 s header queued
// behind it still runs.
const QueueCase kQueueCases[] = {
    {"each header at its own second", {60.0f, 30.0f}, 90, {60, 30}},
    {"a header above the start runs at the first second", {95.0f, 10.0f}, 90, {89, 10}},
    {"a fraction runs at the next whole second below", {59.5f}, 90, {59}},
    {"a time that is not a number never runs", {kNaN, 5.0f}, 20, {-1, 5}},
};

class TimeQueueTest : public testing::TestWithParam<QueueCase> {
  protected:
    // The queue is global; clearing it here drops the NaN case's leftover header before the next
    // case.
    ~TimeQueueTest() override { TheTimeCommandQueue.Clear(); }
};

TEST_P(TimeQueueTest, RunsHeadersAsTheCountdownPassesThem) {
    const QueueCase& c = GetParam();
    // Each header gets its own target, so targets[i].paused turning 1 marks when header i ran.
    std::vector<BasicGameObject> targets(c.times.size());
    for (std::size_t i = 0; i < c.times.size(); ++i) {
        TimeCommandHeader h;
        PauseHeader(h, c.times[i], &targets[i], 1);
        // h is a loop local that ends after this call, so the test relies on the queue holding its
        // own copy.
        TheTimeCommandQueue.PushBack(&h);
    }
    std::vector<std::int32_t> ranAt(c.times.size(), -1);
    // Counts down one whole second per Update, from start − 1 to 0, keeping only the first second
    // at which each target changed.
    for (std::int32_t remaining = c.start - 1; remaining >= 0; --remaining) {
        TheTimeCommandQueue.Update(static_cast<float>(remaining));
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (targets[i].paused == 1 && ranAt[i] == -1) ranAt[i] = remaining;
        }
    }
    EXPECT_EQ(ranAt, c.runsAt);
    const std::uint32_t never =
        static_cast<std::uint32_t>(std::count(ranAt.begin(), ranAt.end(), -1));
    // Headers that ran have left the queue; those that never ran, such as the NaN one, are still
    // in it.
    EXPECT_EQ(TheTimeCommandQueue.Count(), never);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeQueueTest, testing::ValuesIn(kQueueCases));

TEST(TimeCommandQueue, EqualTimesRunInReadOrderAndEmptyHeadersGo) {
    BasicGameObject target;
    for (std::uint32_t v : {1u, 2u}) {
        TimeCommandHeader h;
        PauseHeader(h, 50.0f, &target, v);
        TheTimeCommandQueue.PushBack(&h);
    }
    TimeCommandHeader empty;
    empty.time = 50.0f;
    TheTimeCommandQueue.PushBack(&empty);
    // At 51 neither header is due. At 50 both run in the order pushed, so the 2 written second is
    // what stays, and the empty header leaves with them.
    TheTimeCommandQueue.Update(51.0f);
    EXPECT_EQ(TheTimeCommandQueue.Count(), 3u);
    TheTimeCommandQueue.Update(50.0f);
    EXPECT_EQ(target.paused, 2);
    EXPECT_EQ(TheTimeCommandQueue.Count(), 0u);
    EXPECT_EQ(TheTimeCommandQueue.Head(), nullptr);
    EXPECT_EQ(TheTimeCommandQueue.Tail(), nullptr);
    TheTimeCommandQueue.Update(0.0f);  // empty: nothing
}

TEST(TimeCommandQueue, RemoveRelinksAndIgnoresStrangers) {
    TimeCommandQueue queue;
    TimeCommandHeader h;
    // The same header is pushed three times, and each push still makes its own node.
    TimeCommandNode* a = queue.PushBack(&h);
    TimeCommandNode* b = queue.PushBack(&h);
    TimeCommandNode* c = queue.PushBack(&h);
    TimeCommandNode stranger(h);
    // Remove returns the node after the removed one. It returns nullptr for the tail or for a node
    // not in the queue, which stays untouched. It relinks the neighbours and the tail.
    EXPECT_EQ(queue.Remove(&stranger), nullptr);
    EXPECT_EQ(queue.Count(), 3u);
    EXPECT_EQ(queue.Remove(b), c);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(queue.Remove(c), nullptr);
    EXPECT_EQ(queue.Tail(), a);
    EXPECT_EQ(queue.Remove(a), nullptr);
    EXPECT_EQ(queue.Head(), nullptr);
    EXPECT_EQ(queue.Tail(), nullptr);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(Commands, ExecuteRunsEveryKindOnceAndEmptiesTheHolder) {
    BasicGameObject target;
    target.AddTexture(kTextureBasic, nullptr);  // mask 0: no texture serves a state
    std::uint32_t count = 5;
    auto* entries = new CommandEntry[5];
    auto* del = new CS_DeleteObject;
    del->target = &target;
    entries[0].type = kCmdDeleteObject;
    entries[0].command = del;
    auto* set = new CS_ChangeGOState;
    set->target = &target;
    // The state is set to 0x21 first; the mask then clears 0x20 and sets 0x400, giving 0x01 |
    // 0x400 = 0x401, which shows the entries ran in array order.
    set->state = 0x21;
    entries[1].type = kCmdChangeGOState;
    entries[1].command = set;
    auto* mask = new CS_ChangeGOStateMask;
    mask->target = &target;
    mask->clearMask = 0x20;
    mask->setBits = 0x400;
    entries[2].type = kCmdChangeGOStateMask;
    entries[2].command = mask;
    entries[3].type = kCmdChangeGOPause;  // no command object: skipped
    auto* pause = new CS_ChangeGOPause;
    pause->target = &target;
    pause->pause = 3;
    entries[4].type = kCmdChangeGOPause;
    entries[4].command = pause;
    // The holder is passed by address so ExecuteCommands can zero the count and null the array
    // once the entries have run.
    ExecuteCommands(&count, &entries);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(target.stateBits, 0x401u);
    EXPECT_EQ(target.paused, 3);
    ExecuteCommands(&count, &entries);  // nothing left
    EXPECT_EQ(target.paused, 3);
}

TEST(Commands, EntriesAndHeadersCopyDeeply) {
    BasicGameObject target;
    TimeCommandHeader source;
    PauseHeader(source, 12.0f, &target, 4);
    TimeCommandHeader copy;
    // The copy gets its own entries array and its own command object, which keep the same target
    // and pause.
    copy = source;
    EXPECT_FLOAT_EQ(copy.time, 12.0f);
    ASSERT_EQ(copy.count, 1u);
    EXPECT_NE(copy.entries, source.entries);
    EXPECT_NE(copy.entries[0].command, source.entries[0].command);
    auto* c = dynamic_cast<CS_ChangeGOPause*>(copy.entries[0].command);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->target, &target);
    EXPECT_EQ(c->pause, 4u);

    CommandEntry other;
    other.type = 0;
    CommandEntry keep;
    // An entry with no command copies as one with no command.
    keep = other;
    EXPECT_EQ(keep.command, nullptr);
}

class SpawnCommandTest : public EngineTest {
  protected:
    // The GeneralFactoryInfo line carries typeId and orientationKind as its second and third
    // fields; only kind 3 also gets the dynamic, water, reaction-layer and meter blocks, and every
    // template gets one texture.
    void PackEnemy(const std::string& name, int typeId, int orientationKind) {
        std::string text = "[GeneralFactoryInfo]\n,1," + std::to_string(typeId) + "," +
                           std::to_string(orientationKind) + ",1,0\n";
        text += "[BasicOrientationInfo]\n,10,350,20,20,10,10,1,1,0,0\n";
        if (orientationKind == 3) {
            text +=
                "[DynamicOrientationAddInfo]\n,2,10,20,1,2,5,8\n[WaterOrientationAddInfo]\n"
                ",10,10,0,0,0,0,0,0\n[NumReactionLayer]\n,0\n[PowerMeterFileName]\n,NULL\n";
        }
        text +=
            "[TextureType]\n,1\n[TextureName]\n,E.png\n[TextureDrawInfo]\n"
            ",0,0,0,0,0,0,ffffffff,0,0\n";
        Pack(name, text, "Template");
    }
    // 0 when it spawned; a refused template gives the head value that was good before the
    // refused one (a scan error of its "GeneralFactoryInfo" line).
    std::int32_t Spawn(const char* name) {
        std::uint32_t count = 1;
        auto* entries = new CommandEntry[1];
        auto* c = new CS_CreateTempObject;
        // snprintf cuts an overlong name to the buffer and ends it with a NUL.
        std::snprintf(c->templateFileName, sizeof c->templateFileName, "%s", name);
        c->managerKind = 2;
        entries[0].type = kCmdCreateTempObject;
        entries[0].command = c;
        try {
            ExecuteCommands(&count, &entries);
        } catch (EXEP_BasicErrAtFileRead& e) {
            EXPECT_EQ(entries, nullptr) << "freed on the error too";
            const auto* scan = dynamic_cast<const PFI_ScanfFormErr*>(e.Record());
            EXPECT_NE(scan, nullptr) << "code " << e.Record()->code;
            EXPECT_EQ(e.Record()->lastKey.value_or(""), "GeneralFactoryInfo");
            return scan != nullptr ? scan->converted : -1;
        }
        return 0;
    }
};

TEST_F(SpawnCommandTest, CountsTheSpawnedLevelOrRefusesOneWithoutCount) {
    PackEnemy("Enemy02.txt", 2, 3);
    PackEnemy("Enemy05.txt", 5, 3);
    PackEnemy("Rock.txt", 2, 1);
    // Type id 2 is counted in fishCount[1] and gets an enemy water orientation. Enemy05 is refused
    // at field 1 (its type id) and Rock at field 2 (its kind 1, not a water one), and neither
    // refusal changes the count.
    EXPECT_EQ(Spawn("Enemy02.txt"), 0);
    EXPECT_EQ(TheStageObjectManager.fishCount[1], 1u);
    ASSERT_EQ(TheStageObjectManager.Objects().Count(), 1u);
    auto* w = dynamic_cast<WaterOrientation*>(TheStageObjectManager.ObjectAt(0)->orientation);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->waterKind, kWaterObjectEnemy);
    EXPECT_EQ(Spawn("Enemy05.txt"), 1) << "no count for level 5: its type id";
    EXPECT_EQ(Spawn("Rock.txt"), 2) << "not a water object: its orientation kind";
    EXPECT_EQ(TheStageObjectManager.fishCount[1], 1u);
}

}  // namespace
