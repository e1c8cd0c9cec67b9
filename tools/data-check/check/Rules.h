// The checks on what the loaders left behind: the contents each list must have and the value
// constraints the game code relies on.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/DataCheck.h"

class BasicGameObject;
class Effect;
class GameObjectManager;
class MainMenuObjectManager;
class PowerMeterObject;
class SSObjectManager;
class TimeCommandQueue;

namespace qv::datacheck {

class Report {
  public:
    void Add(std::string file, std::string what, std::string why) {
        findings_.push_back(Finding{std::move(file), std::move(what), std::move(why)});
    }
    const std::vector<Finding>& Findings() const { return findings_; }

  private:
    std::vector<Finding> findings_;
};

// A rectangle of the screen an object draws in.
struct Box {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

enum class EffectSlot { kColour, kVector, kShort, kUnknown };
// The slot an effect file of the game is played on, by its name.
EffectSlot EffectSlotOf(const std::string& fileName);

class Rules {
  public:
    explicit Rules(Report& report) : report_(report) {}

    // The entries of the texture list and whether each image exists.
    void ReadTextureList(const std::string& file, const std::string& text,
                         const std::string& gameDir);
    // Every "TextureName" of a definition text is listed with a resource of a fitting type.
    void CheckTextureNames(const std::string& file, const std::string& text);

    void CheckGeneralList(const std::string& file, const GameObjectManager& m);
    void CheckMainMenu(const std::string& file, const MainMenuObjectManager& m);
    void CheckStageSelect(const std::string& file, const SSObjectManager& m);
    void CheckIntro(const std::string& file, const GameObjectManager& m);
    void CheckOutro(const std::string& file, const GameObjectManager& m);
    void CheckStageList(const std::string& file, int stage, const GameObjectManager& m);
    // The spawns of the list's time commands, checked once the templates are loaded.
    void NoteTimeCommands(const std::string& file, const TimeCommandQueue& queue);
    void CheckTemplate(const std::string& file, const BasicGameObject& o);
    void CheckPowerMeter(const std::string& file, const PowerMeterObject& meter);
    void CheckEffect(const std::string& file, const std::string& name, const Effect& effect);
    // The rules that tie lists together (water line, counter digits); after all loads.
    void CheckAcrossLists();

  private:
    struct ListedTexture {
        std::uint32_t fileType = 0;
    };
    struct StageValues {
        std::int32_t chances = 0;
        std::int32_t time = 0;
        std::int32_t waterLine = 0;
        std::size_t itemCounts[2] = {0, 0};
        std::vector<std::uint8_t> ballLevels;
    };
    struct Counter {
        std::string file;
        std::string object;
        std::uint32_t kind;
        std::uint32_t maxDigits;
        Box box;  // where it draws
    };
    // A template the game shows at a place of its own: a record notice, the chained-fish
    // label, a plate or the number of the score pop-up. The box is drawn round the point the
    // template is placed at.
    struct Shown {
        std::string file;
        std::string object;
        Box box;
    };

    // No notice, label or score pop-up drawn where the game places it covers a counter.
    void CheckCountersUncovered();

    // The rules every object of every file obeys: kinds, ids, the first texture.
    void CheckObjectTree(const std::string& file, const BasicGameObject& o);
    // A fish or enemy in a list or template: its waits, and the names of its hook meter and
    // replacement template, checked once everything is loaded.
    void NoteWaterObject(const std::string& file, const BasicGameObject& o);

    struct NamedFile {
        std::string file;    // where the name was given
        std::string object;  // the object that gave it
        std::string name;
        std::int32_t typeId;
    };
    std::vector<NamedFile> hookMeters_;
    std::vector<NamedFile> templateNames_;
    std::vector<NamedFile> timeSpawns_;                  // typeId: the manager kind
    std::map<std::string, std::int32_t> templateTypes_;  // "Fish_01_01.txt": its type id
    std::set<std::string> meterNames_;                   // "FishHook_01_01.txt"

    Report& report_;
    std::map<std::string, ListedTexture> listed_;
    bool listRead_ = false;
    std::map<int, StageValues> stages_;
    bool haveAngler_ = false;
    float anglerBottom_ = 0.0f;  // top-left y + height
    std::vector<Counter> counters_;
    std::map<std::string, Shown> shown_;  // by the template's stem
    float anglerCentreY_ = 0.0f;
    float anglerHalfWidth_ = 0.0f;
};

}  // namespace qv::datacheck
