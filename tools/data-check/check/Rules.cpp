// What the game code relies on in the loaded data, each rule with the reason it matters.
#include "check/Rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "engine/Buffer/PowerMeter.h"
#include "engine/Commands.h"
#include "engine/Effect.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/Texture.h"
#include "engine/TextureResource.h"
#include "engine/WaterOrientation.h"

namespace qv::datacheck {

namespace {

// Walks a pointer list from its head and returns its values cast to T*, in list order. The cast
// checks nothing, so the caller must know what the list holds. An empty list gives an empty
// vector.
template <typename T>
std::vector<T*> Items(const PtrList& list) {
    std::vector<T*> out;
    // Each node's next pointer ends the walk at null, so a list with one node gives one element.
    for (PtrListNode* n = list.Head(); n != nullptr; n = n->next) {
        out.push_back(reinterpret_cast<T*>(n->value));
    }
    return out;
}

// The manager's top-level objects only; children are reached through CheckObjectTree's recursion.
std::vector<BasicGameObject*> Objects(const GameObjectManager& m) {
    return Items<BasicGameObject>(m.Objects());
}

// Formats a state value in upper-case hex for findings; for example 0x10000 comes out as
// "0x10000". The buffer is large enough for any 32-bit value with the prefix.
std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Builds the label used at the start of most findings. An empty name is shown as "(no name)", so a
// finding still points at the object through its category and type id.
std::string Describe(const BasicGameObject& o) {
    std::string name = o.objectName[0] != '\0' ? o.objectName : "(no name)";
    return "object \"" + name + "\" (category " + std::to_string(o.category) + ", type id " +
           std::to_string(o.typeId) + ")";
}

// Labels a texture by its picture's file name, its texture type and its state bits. A texture with
// no resource shows "(no picture)" instead of dereferencing null.
std::string Describe(const BasicTexture& t) {
    const char* file = t.resource != nullptr ? t.resource->fileName : "(no picture)";
    return "texture " + std::string(file) + " (type " + std::to_string(t.textureType) + ", state " +
           Hex(t.taiouState) + ")";
}

// Counts the decimal digits of a value, ignoring its sign: Digits(0) is 1, Digits(999) is 3 and
// Digits(-42) is 2. It is used to test whether a counter has room for the largest value any stage
// gives it.
std::uint32_t Digits(std::int64_t v) {
    std::uint32_t n = 1;
    // Each division by 10 while the value is 10 or more adds one digit, starting from one digit.
    for (v = v < 0 ? -v : v; v >= 10; v /= 10) ++n;
    return n;
}

// Splits text into lines and drops a trailing carriage return from each, so files with CRLF and LF
// endings are read the same way. getline also returns a last line that has no newline.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Without this the key and value lines of CRLF files would end in '\r', and names looked
        // up in listed_ would fail to match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// A line counts as a key line when its first non-blank character is neither a comma nor the start
// of a "//" comment and the key appears anywhere in it. Value lines begin with a comma, so they
// are never taken for keys.
bool IsKeyLine(const std::string& line, const char* key) {
    // An all-blank line has no first character and is never a key line.
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == ',' || line.compare(start, 2, "//") == 0)
        return false;
    // This is a substring test, so a key that is contained in a longer key would match both.
    // TextureType and TextureName are not contained in TextureFileType or TextureFileName.
    return line.find(key) != std::string::npos;
}

// The first texture whose state shares a bit with bits, or null.
template <typename T = BasicTexture>
T* TextureFor(const PtrList& list, std::uint32_t bits) {
    // Only the first texture that matches the bits is looked at. If that texture is not a T, the
    // result is null even when a later texture would fit, and callers report that as a wrong
    // texture kind.
    for (BasicTexture* t : Items<BasicTexture>(list)) {
        if ((t->taiouState & bits) != 0) return dynamic_cast<T*>(t);
    }
    return nullptr;
}

// Tells "no texture for these bits" apart from "a texture of the wrong kind", which TextureFor
// alone cannot do because it returns null in both cases.
bool HasTextureFor(const PtrList& list, std::uint32_t bits) {
    for (BasicTexture* t : Items<BasicTexture>(list)) {
        if ((t->taiouState & bits) != 0) return true;
    }
    return false;
}

// Frames of an animation texture's picture (the texture's own count is set when it starts).
std::uint32_t FramesOf(const BasicTexture& t) {
    // A texture whose resource is not an animation resource, or that has no resource at all,
    // counts as 0 frames, so every minimum-frame check reports it.
    const auto* r = dynamic_cast<const AnimationTextureResource*>(t.resource);
    return r != nullptr ? r->frameCount : 0;
}

// Where an object draws round its centre: from its top-left offset over its size.
Box DrawnBox(const BasicOrientation& o, Vector2 at) {
    // Example: centre (534, 64), top-left offset (-16, -8) and size (32, 16) give the box (518,
    // 56)-(550, 72).
    return Box{at.x + o.topLeftOffset.x, at.y + o.topLeftOffset.y,
               at.x + o.topLeftOffset.x + o.baseSize.x, at.y + o.topLeftOffset.y + o.baseSize.y};
}

// The test is strict, so boxes that only share an edge do not overlap: (0,0)-(10,10) and
// (10,0)-(20,10) pass.
bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// %g prints whole pixel values without a trailing ".000000", which keeps findings short.
std::string BoxText(const Box& b) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g)-(%g, %g)", b.left, b.top, b.right, b.bottom);
    return text;
}

// The places the game shows these templates at, fixed in its code.
struct FixedPlace {
    const char* stem;
    Vector2 at;
};
// These boxes are laid at the given screen point through DrawnBox in CheckTemplate and then tested
// against every counter in CheckCountersUncovered. A stem that is not in this table is never
// placed.
constexpr FixedPlace kFixedPlaces[] = {
    {"HSE_GUp_01", {534.0f, 64.0f}},
    {"HSE_Combo_01", {534.0f, 32.0f}},
    {"HSE_Shibire_01", {320.0f, 74.0f}},
    {"ChainedFishEffect_01", {320.0f, 74.0f}},
};

// The score pop-up round the angler's centre: the number 24 pixels up, the plate of d digits
// 2 pixels up and moved left by the spawner (8 pixels for 2 digits, 24 for 4).
struct PopupPart {
    const char* stem;
    Vector2 offset;
    std::uint32_t digits;  // the number's digits drawn in one frame's width each
};
// Score_01 is widened to five digit frames in CheckTemplate. The plates count as one frame,
// because their offset already holds the shift left.
constexpr PopupPart kPopupParts[] = {
    {"Score_01", {0.0f, -24.0f}, 5},         {"GetScoreBack_01", {0.0f, -2.0f}, 1},
    {"GetScoreBack_02", {-8.0f, -2.0f}, 1},  {"GetScoreBack_03", {0.0f, -2.0f}, 1},
    {"GetScoreBack_04", {-24.0f, -2.0f}, 1},
};

// The top-left corner is the initial centre minus half the size. For example, a centre y of 400
// with half height 32 gives 368.
float TopLeftX(const BasicOrientation& o) {
    return o.initialCentre.x - o.halfSize.x;
}
float TopLeftY(const BasicOrientation& o) {
    return o.initialCentre.y - o.halfSize.y;
}

// Looks through every command of the effect, not just the last one, so "ends with a delete" is
// checked as "has a delete somewhere".
bool HasCommand(const Effect& e, std::int32_t type) {
    for (std::uint32_t i = 0; i < e.commandCount; ++i) {
        if (e.commands[i].type == type) return true;
    }
    return false;
}

// kAny skips the delete test, kDelete requires a delete command and kNoDelete forbids one.
enum class Ending { kAny, kDelete, kNoDelete };

// One row per known effect file. The why text is passed into the finding, and it is empty where
// the ending is kAny.
struct EffectRule {
    const char* name;
    EffectSlot slot;
    Ending ending;
    const char* why;
};

// The game's effect files: the slot each is played on and how it must end.
const EffectRule kEffectRules[] = {
    {"Death01.txt", EffectSlot::kColour, Ending::kDelete,
     "eaten prey and used ground bait go only by it"},
    {"DeathFishGetUP01.txt", EffectSlot::kColour, Ending::kDelete,
     "a launched dead fish goes only by it"},
    {"Death02.txt", EffectSlot::kColour, Ending::kNoDelete,
     "the electric ball removes itself once its discharges are gone"},
    {"DFGUP_Position_01.txt", EffectSlot::kVector, Ending::kDelete,
     "a surfaced dead fish goes only by it"},
    {"SpawnScaling01.txt", EffectSlot::kVector, Ending::kNoDelete, "it also runs on live fish"},
    {"GetScore_DColor01.txt", EffectSlot::kColour, Ending::kDelete,
     "the score plate and number go only by it"},
    {"GetScore_Position01.txt", EffectSlot::kVector, Ending::kAny, ""},
    {"HSDColor01.txt", EffectSlot::kColour, Ending::kDelete, "record notices go only by it"},
    {"Bubble_XMove01.txt", EffectSlot::kVector, Ending::kAny, ""},
    {"Bubble_YMove01.txt", EffectSlot::kVector, Ending::kAny, ""},
    {"IkaSumi_DColor01.txt", EffectSlot::kColour, Ending::kDelete, "the ink cloud goes only by it"},
    {"IkaSumi_Scaling01.txt", EffectSlot::kVector, Ending::kAny, ""},
    {"SkullAttack_DColor01.txt", EffectSlot::kColour, Ending::kDelete,
     "the skull cloud goes only by it"},
    {"SkullAttack_Scaling01.txt", EffectSlot::kVector, Ending::kAny, ""},
    {"ElectricFlash01.txt", EffectSlot::kColour, Ending::kNoDelete,
     "it flashes menu entries and the angler, which stay"},
    {"FishHit_DColor01.txt", EffectSlot::kColour, Ending::kDelete,
     "the Hit/Get/Lost labels go only by it"},
    {"FishHit_Position01.txt", EffectSlot::kVector, Ending::kAny, ""},
    {"ElectricHit01.txt", EffectSlot::kVector, Ending::kAny, ""},
    {"ElectricHit_WithDeath.txt", EffectSlot::kVector, Ending::kDelete,
     "a fish killed by a shock goes only by it"},
    {"ElectricBallReverseFlash01.txt", EffectSlot::kColour, Ending::kAny, ""},
    {"DeathRolling01.txt", EffectSlot::kShort, Ending::kAny, ""},
    {"SplashFade01.txt", EffectSlot::kColour, Ending::kDelete, "nothing else removes splashes"},
};

// A linear search by exact file name, case included. A name that is not in the table gives null,
// which turns off every rule keyed to the table.
const EffectRule* EffectRuleOf(const std::string& name) {
    for (const EffectRule& r : kEffectRules) {
        if (name == r.name) return &r;
    }
    return nullptr;
}

// The state bit that ElectricHit01 must clear and must not set again.
constexpr std::uint32_t kParalysed = 0x00100000;

}  // namespace

// Effect files missing from kEffectRules report kUnknown, so the caller can tell them apart from a
// known slot.
EffectSlot EffectSlotOf(const std::string& fileName) {
    const EffectRule* r = EffectRuleOf(fileName);
    return r != nullptr ? r->slot : EffectSlot::kUnknown;
}

// Records every listed picture with its file type in listed_ and reports listed pictures that are
// missing under Texture/. CheckTextureNames and CheckAcrossLists look at nothing until this has
// run.
void Rules::ReadTextureList(const std::string& file, const std::string& text,
                            const std::string& gameDir) {
    // Set even when the text is empty, which tells later checks that the list was read, as opposed
    // to a list with no entries.
    listRead_ = true;
    const std::vector<std::string> lines = Lines(text);
    std::uint32_t type = 0;
    // Each key is paired with the line after it, so the last line is never read as a key and a key
    // on that last line is ignored.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (IsKeyLine(lines[i], "TextureFileType")) {
            // The type is reset before parsing, so a value line that does not parse gives type 0
            // rather than the previous entry's type. The type then applies to every
            // TextureFileName that follows, up to the next TextureFileType.
            type = 0;
            std::sscanf(lines[i + 1].c_str(), ",%u", &type);
        } else if (IsKeyLine(lines[i], "TextureFileName")) {
            char name[256] = {};
            // %255s stops at whitespace and leaves the terminator room in the 256-byte buffer. A
            // value line without the leading comma, or with nothing after it, skips the entry.
            if (std::sscanf(lines[i + 1].c_str(), ",%255s", name) < 1) continue;
            // A name listed twice keeps the file type of the later entry.
            listed_[name].fileType = type;
            std::string path = name;
            // Backslashes in the list are turned into slashes, so the existence test works with
            // the forward-slash paths used by std::filesystem.
            for (char& c : path) {
                if (c == '\\') c = '/';
            }
            // is_regular_file is false both for a missing path and for a directory, so either one
            // gets the finding.
            if (!std::filesystem::is_regular_file(std::filesystem::path(gameDir) / "Texture" /
                                                  path)) {
                report_.Add(file,
                            "lists " + std::string(name) + " but Texture/" + path + " is missing",
                            "the texture list stops loading at a missing picture");
            }
        }
    }
}

// Checks each TextureName in an object-list text against the texture list: that it is listed, that
// its listed file type suits the texture type above it, and that it loaded.
void Rules::CheckTextureNames(const std::string& file, const std::string& text) {
    // Without the texture list every name would count as unlisted, so the check is skipped
    // entirely.
    if (!listRead_) return;
    const std::vector<std::string> lines = Lines(text);
    std::uint32_t type = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (IsKeyLine(lines[i], "TextureType")) {
            type = 0;
            std::sscanf(lines[i + 1].c_str(), ",%u", &type);
            continue;
        }
        if (!IsKeyLine(lines[i], "TextureName")) continue;
        const std::string& value = lines[i + 1];
        // substr(1) drops the value's leading comma and keeps the rest of the line, spaces
        // included; an empty value line gives the empty name.
        const std::string name = value.empty() ? "" : value.substr(1);
        // i + 2 is the one-based number of the value line, because i is the zero-based index of
        // the key line above it.
        const std::string where =
            "line " + std::to_string(i + 2) + ": TextureName \"" + name + "\"";
        // Listed names are compared exactly, so a case difference counts as not listed.
        const auto it = listed_.find(name);
        if (it == listed_.end()) {
            report_.Add(file, where + " is not in GeneralTextureFile.txt",
                        "the texture draws nothing");
            continue;
        }
        const std::uint32_t listedType = it->second.fileType;
        // Number and palette textures accept a file of type 2 or 3, while the animation, flip and
        // index-event types accept only type 3.
        const bool needsStrip = type == kTextureNumber || type == kTexturePalette;
        const bool needsAnimation =
            type == kTextureAnimation || type == kTextureFlip || type == kTextureAnimIndexEvent;
        // For example, a texture of type kTextureAnimation whose picture is listed with type 2 is
        // reported, while a number texture on the same picture passes.
        if ((needsStrip && listedType != kTextureFileStrip &&
             listedType != kTextureFileAnimation) ||
            (needsAnimation && listedType != kTextureFileAnimation)) {
            report_.Add(file,
                        where + " of texture type " + std::to_string(type) +
                            " is listed with TextureFileType " + std::to_string(listedType),
                        needsAnimation ? "this texture type needs TextureFileType 3"
                                       : "this texture type needs TextureFileType 2 or 3");
        } else if (TheTextureResourceMap.Find(name.c_str()) == nullptr) {
            // Only a texture that passed the type test is looked up in the loaded resource map, so
            // each name gets at most one finding.
            report_.Add(file, where + " did not load from the texture list",
                        "the texture draws nothing");
        }
    }
}

// Runs the checks that hold for every object, then recurses into its children, so an object nested
// at any depth is checked.
void Rules::CheckObjectTree(const std::string& file, const BasicGameObject& o) {
    const std::string who = Describe(o);
    // The orientation kind must lie in the closed range kOrientationNone to kOrientationWater.
    if (o.orientationKind < kOrientationNone || o.orientationKind > kOrientationWater) {
        report_.Add(file, who + ": orientation kind " + std::to_string(o.orientationKind),
                    "only kinds 0 to 3 exist");
    }
    // The item category and type ids 301 and 302 are refused in data whatever the object's other
    // fields are.
    if (o.category == kCategoryItem || o.typeId == 301 || o.typeId == 302) {
        report_.Add(file, who + ": item category or type id in data",
                    "the code takes anything with these ids for an item");
    }
    // The cast is to DynamicOrientation, so an object of type kTypeDeadFish needs that orientation
    // class or one derived from it.
    if (o.typeId == kTypeDeadFish &&
        dynamic_cast<const DynamicOrientation*>(o.orientation) == nullptr) {
        report_.Add(file, who + ": type id 50 without a dynamic orientation",
                    "the code takes type id 50 for a dead fish");
    }
    // Only the first texture is tested, and only when it is a number texture of kind 0.
    if (auto* n = dynamic_cast<const NumberTexture*>(o.TextureAt(0));
        n != nullptr && n->numberKind == 0) {
        report_.Add(file, who + ": first texture is a number of kind 0",
                    "it stops the number binding and the stage does not start");
    }
    // Recursion depth follows how deeply the data nests its children.
    for (BasicGameObject* child : Items<BasicGameObject>(o.children)) CheckObjectTree(file, *child);
}

// Checks the general object list: gathers the number counters for the overlap and digit checks,
// then checks the angler, its line and its bait. It also sets the angler values that
// CheckAcrossLists and CheckCountersUncovered use.
void Rules::CheckGeneralList(const std::string& file, const GameObjectManager& m) {
    for (BasicGameObject* o : Objects(m)) {
        CheckObjectTree(file, *o);
        // A top-level object becomes a counter when its first texture is a number texture. Its
        // kind, digit room and drawn box are kept for the cross-list checks.
        if (auto* n = dynamic_cast<const NumberTexture*>(o->TextureAt(0))) {
            // The box is laid at the current centre. An object without an orientation gets a
            // default Box.
            const Box box = o->orientation != nullptr
                                ? DrawnBox(*o->orientation, o->orientation->centre)
                                : Box{};
            counters_.push_back(Counter{file, Describe(*o), n->numberKind, n->maxDigits, box});
        }
    }
    // CurrentPlayer is read after the list has loaded. Without an angler nothing below can be
    // checked, so the method returns early.
    const PlayerGameObject* angler = CurrentPlayer;
    if (angler == nullptr) {
        report_.Add(file, "no angler (category 100, type id 100)", "play needs it");
        return;
    }
    const std::string who = Describe(*angler);
    // d stays null when the orientation is not dynamic, which also turns off the bait x-position
    // check further down.
    const auto* d = dynamic_cast<const DynamicOrientation*>(angler->orientation);
    if (angler->orientationKind != kOrientationDynamic || d == nullptr) {
        report_.Add(file, who + ": orientation kind must be 2", "the angler walks and turns");
    } else {
        // Only move-point types 1 and 2 are accepted.
        if (d->movePoint.type != 1 && d->movePoint.type != 2) {
            report_.Add(file, who + ": move-point type " + std::to_string(d->movePoint.type),
                        "walking needs a two-point move point (type 1 or 2)");
        }
        // An angle limit of 180 or more is refused, while every value below it passes.
        if (d->angleLimit >= 180) {
            report_.Add(file, who + ": angle limit " + std::to_string(d->angleLimit),
                        "below 180, or the turn is never taken");
        }
        // Exact float comparison: a size of 64.0001 is reported as well.
        if (d->baseSize.x != 64.0f || d->baseSize.y != 64.0f) {
            report_.Add(file,
                        who + ": size " + std::to_string(d->baseSize.x) + "x" +
                            std::to_string(d->baseSize.y),
                        "the rod offsets and poses assume 64x64");
        }
        // These four values are kept only when the angler's orientation passes the kind check.
        // haveAngler_ gates the water-line and pop-up checks that use them.
        haveAngler_ = true;
        // The angler's bottom edge is its top-left y plus its height. For example, a centre y of
        // 400 with half height 32 and height 64 gives 368 + 64 = 432, which every stage's water
        // line must equal.
        anglerBottom_ = TopLeftY(*d) + d->baseSize.y;
        anglerCentreY_ = d->initialCentre.y;
        anglerHalfWidth_ = d->baseSize.x * 0.5f;
    }

    // Flip textures in both texture lists must have from 1 to 7 frames; textures of any other kind
    // are skipped.
    for (const PtrList* list : {&angler->textures, &angler->secondTextures}) {
        for (BasicTexture* t : Items<BasicTexture>(*list)) {
            if (auto* f = dynamic_cast<FlipTexture*>(t);
                f != nullptr && (FramesOf(*f) < 1 || FramesOf(*f) > 7)) {
                report_.Add(file,
                            who + ": turn " + Describe(*t) + " has " +
                                std::to_string(FramesOf(*f)) + " frames",
                            "the rod offsets have 7 entries");
            }
        }
    }
    // Each landing state needs an index-event texture with the given event id and exactly the
    // given frame count. For example, state 0x40000 needs event id 2 and 7 frames.
    const struct {
        std::uint32_t state;
        std::uint8_t eventId;
        std::uint32_t frames;
    } landings[] = {{0x10000, 1, 11}, {0x20000, 1, 11}, {0x40000, 2, 7}, {0x80000, 2, 7}};
    for (const auto& l : landings) {
        // The texture found is the first one whose state shares the bit. If that one is not an
        // index-event texture, the result is null and the "needs" finding is reported.
        auto* t = TextureFor<AnimIndexEventTexture>(angler->textures, l.state);
        const std::string what = who + ": landing state " + Hex(l.state);
        if (t == nullptr) {
            report_.Add(file,
                        what + " needs an index-event texture (type 6) with event id " +
                            std::to_string(l.eventId),
                        "the landing poses run on its events");
        } else if (t->eventId != l.eventId || FramesOf(*t) != l.frames) {
            report_.Add(file,
                        what + ": event id " + std::to_string(t->eventId) + ", " +
                            std::to_string(FramesOf(*t)) + " frames",
                        "event id " + std::to_string(l.eventId) + " with exactly " +
                            std::to_string(l.frames) + " frames, the pose table's length");
        }
    }

    // The line is checked apart from the object list, so CheckObjectTree is called on it directly.
    const BasicGameObject* line = angler->line;
    if (line == nullptr || line->orientation == nullptr ||
        line->orientationKind != kOrientationBasic) {
        report_.Add(file, who + ": the line (FishStringInfo) needs orientation kind 1",
                    "the line is drawn with it");
    }
    if (line != nullptr) {
        // Passing an empty reason leaves the finding with nothing after the what.
        if (line->textures.Count() == 0) report_.Add(file, who + ": the line has no texture", "");
        for (BasicTexture* t : Items<BasicTexture>(line->textures)) {
            // A pivot y of 0 or less is reported, because the segment height computed from it
            // would be a divisor of 0 or less.
            if (t->pivot.y <= 0.0f) {
                report_.Add(
                    file, who + ": line " + Describe(*t) + " pivot y " + std::to_string(t->pivot.y),
                    "the segment height is twice the pivot y, a divisor");
            }
        }
        CheckObjectTree(file, *line);
    }

    // Without a bait the remaining checks cannot run, so the method returns after the finding.
    const BasicGameObject* bait = angler->bait;
    if (bait == nullptr) {
        report_.Add(file, who + ": no bait (BaitInfo)", "play needs it");
        return;
    }
    CheckObjectTree(file, *bait);
    const auto* b = dynamic_cast<const DynamicOrientation*>(bait->orientation);
    // All three conditions must hold: type id kTypeHook, the dynamic kind, and an orientation that
    // casts to DynamicOrientation.
    if (bait->typeId != kTypeHook || bait->orientationKind != kOrientationDynamic || b == nullptr) {
        report_.Add(file, Describe(*bait) + ": the bait needs type id 105 and orientation kind 2",
                    "");
    } else {
        // A reach of 0 or less is refused.
        if (b->reach <= 0.0f)
            report_.Add(file, Describe(*bait) + ": reach must be above 0",
                        "it is the fishes' bite distance");
        // The bait's top-left x must equal the angler's width. With a 64-wide angler and a bait
        // whose centre x is 72 and half width 8, the top-left x is 64 and the check passes.
        if (d != nullptr && TopLeftX(*b) != d->baseSize.x) {
            report_.Add(file, Describe(*bait) + ": position x " + std::to_string(TopLeftX(*b)),
                        "the bait hangs at the rod tip, x 64 from the angler's left edge");
        }
    }
    // States below 0x1000 must have a texture. The three higher states may be missing, but any
    // that are present face the same animation test.
    for (std::uint32_t state : {0x100u, 0x200u, 0x400u, 0x1000u, 0x2000u, 0x4000u}) {
        const bool required = state < 0x1000u;
        if (!HasTextureFor(bait->textures, state)) {
            if (required) {
                report_.Add(file, Describe(*bait) + ": no texture for state " + Hex(state),
                            "the bite and dead-fish looks");
            }
            continue;
        }
        // A texture that matches the state but is not an animation texture, or one with fewer than
        // 4 frames, is reported.
        auto* t = TextureFor<AnimationTexture>(bait->textures, state);
        if (t == nullptr || FramesOf(*t) < 4) {
            report_.Add(file,
                        Describe(*bait) + ": state " + Hex(state) +
                            " needs an animation texture of 4 frames or more",
                        "the dead fish's four life stages");
        }
    }
}

// The main menu needs exactly four menu entries, each with an orientation, and a cursor whose
// current texture is an animation texture.
void Rules::CheckMainMenu(const std::string& file, const MainMenuObjectManager& m) {
    int entries = 0;
    for (BasicGameObject* o : Objects(m)) {
        CheckObjectTree(file, *o);
        if (o->category != kCategoryMenuEntry) continue;
        ++entries;
        if (o->orientation == nullptr)
            report_.Add(file, Describe(*o) + ": menu entry without orientation",
                        "the cursor is placed on it");
    }
    // Only top-level objects of category kCategoryMenuEntry are counted, so entries nested as
    // children do not count.
    if (entries != 4) {
        report_.Add(file, std::to_string(entries) + " menu entries (category 500)",
                    "exactly 4: stage select, input configuration, high scores, exit");
    }
    // The cursor's texture is checked only when the cursor exists, which is why this is an
    // else-if.
    if (m.cursor == nullptr) {
        report_.Add(file, "no cursor (type id 600)", "the menu uses it without a check");
    } else if (dynamic_cast<const AnimationTexture*>(m.cursor->currentTexture) == nullptr) {
        report_.Add(file,
                    Describe(*m.cursor) + ": the cursor's texture must be an animation texture",
                    "its speed is set on it without a check");
    }
}

// The stage select needs two menu entries, stage pictures with type ids 0, 1 and 2 each used once,
// an anchor, and both actors.
void Rules::CheckStageSelect(const std::string& file, const SSObjectManager& m) {
    int entries = 0;
    bool anchor = false;
    std::set<std::int32_t> pictures;
    for (BasicGameObject* o : Objects(m)) {
        CheckObjectTree(file, *o);
        if (o->category == kCategoryMenuEntry) ++entries;
        if (o->typeId == kTypeStageSelectAnchor) anchor = true;
        if (o->category == kCategoryStagePicture) {
            // insert returns false for a type id already seen, so a second picture with id 1 is
            // reported even though it is in range. Out-of-range ids are never added to the set.
            if (o->typeId < 0 || o->typeId > 2 || !pictures.insert(o->typeId).second) {
                report_.Add(
                    file, Describe(*o) + ": stage pictures are type ids 0, 1 and 2, once each", "");
            }
            if (dynamic_cast<const AnimationTexture*>(o->currentTexture) == nullptr) {
                report_.Add(
                    file,
                    Describe(*o) + ": the stage picture's texture must be an animation texture",
                    "selecting a stage restarts it");
            }
        }
    }
    if (entries != 2) {
        report_.Add(file, std::to_string(entries) + " menu entries (category 500)",
                    "exactly 2: back, start");
    }
    // The set holds only in-range, distinct ids, so 3 means all three are present.
    if (pictures.size() != 3) {
        report_.Add(
            file, std::to_string(pictures.size()) + " stage pictures (category 700, type ids 0-2)",
            "one per stage");
    }
    if (!anchor) report_.Add(file, "no anchor (type id 101)", "the actors are drawn after it");
    // Actor 1000 must have a dynamic orientation as well, while actor 1001 only has to exist.
    if (m.actor1000 == nullptr) {
        report_.Add(file, "no actor of type id 1000", "the stage select uses it without a check");
    } else if (dynamic_cast<const DynamicOrientation*>(m.actor1000->orientation) == nullptr) {
        report_.Add(file, Describe(*m.actor1000) + ": needs orientation kind 2", "it walks");
    }
    if (m.actor1001 == nullptr)
        report_.Add(file, "no actor of type id 1001", "the stage select uses it without a check");
}

// Titles are the objects with type id kTypeKeptOnListSwap, and there must be exactly one.
void Rules::CheckIntro(const std::string& file, const GameObjectManager& m) {
    int titles = 0;
    for (BasicGameObject* o : Objects(m)) {
        CheckObjectTree(file, *o);
        // Other objects are still checked by CheckObjectTree but are not counted.
        if (o->typeId != kTypeKeptOnListSwap) continue;
        ++titles;
        if (o->orientation == nullptr)
            report_.Add(file, Describe(*o) + ": title without orientation", "it drops in");
    }
    // Zero titles and two or more titles are both reported.
    if (titles != 1)
        report_.Add(file, std::to_string(titles) + " titles (type id 500)",
                    "exactly one: the fade is added per title");
}

// Counts titles as in CheckIntro, and counts menu entries only among objects that are not titles.
void Rules::CheckOutro(const std::string& file, const GameObjectManager& m) {
    int titles = 0;
    int entries = 0;
    for (BasicGameObject* o : Objects(m)) {
        CheckObjectTree(file, *o);
        // An object with the title type id and the menu-entry category counts only as a title,
        // because the test is an else-if.
        if (o->typeId == kTypeKeptOnListSwap) {
            ++titles;
            if (o->orientation == nullptr)
                report_.Add(file, Describe(*o) + ": title without orientation", "it drops in");
        } else if (o->category == kCategoryMenuEntry) {
            ++entries;
        }
    }
    if (titles != 1)
        report_.Add(file, std::to_string(titles) + " titles (type id 500)",
                    "exactly one: the fade is added per title");
    // The outro needs exactly three menu entries.
    if (entries != 3) {
        report_.Add(file, std::to_string(entries) + " menu entries (category 500, type id not 500)",
                    "exactly 3: main menu, stage select, exit");
    }
}

namespace {

// "Template/Fish_01_01.bfe" -> "Fish_01_01.txt": the name the game asks for.
std::string StoredName(const std::string& relative) {
    // Takes the text after the last slash, or all of it when there is none, because npos + 1 wraps
    // to 0. The last extension is replaced with ".txt", so "A/B.c.bfe" gives "B.c.txt".
    std::string name = relative.substr(relative.rfind('/') + 1);
    return name.substr(0, name.rfind('.')) + ".txt";
}

}  // namespace

// Records what the cross-list checks need from a water object: the hook meter name for fish with
// ids 11-14 and the template it names. Objects without a water orientation are skipped.
void Rules::NoteWaterObject(const std::string& file, const BasicGameObject& o) {
    const auto* w = dynamic_cast<const WaterOrientation*>(o.orientation);
    if (w == nullptr) return;
    // A maximum equal to the minimum is accepted.
    if (w->waitMax < w->waitMin)
        report_.Add(file, Describe(o) + ": wait maximum below its minimum", "");
    const std::string meter = w->hookMeterFile;
    // Only type ids 11 to 14 must name a hook meter. The name is matched later against meterNames_
    // in CheckAcrossLists.
    if (o.typeId >= 11 && o.typeId <= 14) {
        if (meter.empty())
            report_.Add(file, Describe(o) + ": a fish names no hook meter", "it can be hooked");
        else
            hookMeters_.push_back({file, Describe(o), meter, o.typeId});
    }
    // A template name that is empty or contains "COPYTHIS" is not recorded, so nothing is checked
    // for it.
    const std::string tmpl = o.templateFileName;
    // The object's type id is kept with the name so CheckAcrossLists can require the template to
    // be of the same type.
    if (!tmpl.empty() && tmpl.find("COPYTHIS") == std::string::npos)
        templateNames_.push_back({file, Describe(o), tmpl, o.typeId});
}

// Checks one stage's object list and stores its values in stages_ under the stage number, for the
// water-line, item and counter checks across lists.
void Rules::CheckStageList(const std::string& file, int stage, const GameObjectManager& m) {
    bool base = false;
    bool fishOfLevel[4] = {};
    const StageState* state = nullptr;
    for (BasicGameObject* o : Objects(m)) {
        CheckObjectTree(file, *o);
        // The stage base is recognised by category kCategoryStageBase together with type id
        // kTypePlayer.
        if (o->category == kCategoryStageBase && o->typeId == kTypePlayer) {
            base = true;
            if (o->textures.Count() == 0)
                report_.Add(file, Describe(*o) + ": the stage base has no texture",
                            "the stage does not start");
        }
        // If several objects match, the last one visited supplies the state.
        if (o->typeId == kTypeStageStateHolder && o->gameStateKind == kStateStage) {
            state = dynamic_cast<const StageState*>(o->gameState);
            // Either the water category or the water orientation kind on the holder is reported.
            if (o->category == kCategoryWater || o->orientationKind == kOrientationWater) {
                report_.Add(file,
                            Describe(*o) + ": the stage-state holder must not be a water object",
                            "type id 2 is also the level-2 enemy");
            }
        }
        if (o->category == kCategoryWater) {
            // The same type ids are required for water objects in CheckTemplate.
            const bool known =
                (o->typeId >= 1 && o->typeId <= 3) || (o->typeId >= 11 && o->typeId <= 14);
            if (!known)
                report_.Add(file, Describe(*o) + ": water objects are type ids 1-3 and 11-14",
                            "levels index tables");
            if (o->textures.Count() == 0)
                report_.Add(file, Describe(*o) + ": a water object without texture",
                            "it stops the game");
            // Type ids 11 to 14 map to slots 0 to 3, one per fish level.
            if (o->typeId >= 11 && o->typeId <= 14) fishOfLevel[o->typeId - 11] = true;
            NoteWaterObject(file, *o);
            if (auto* w = dynamic_cast<const WaterOrientation*>(o->orientation)) {
                // Zero or negative values are refused for the speed and both wander durations.
                if (w->baseMaxSpeed <= 0.0f || w->wanderDurationMin <= 0.0 ||
                    w->wanderDurationMax <= 0.0) {
                    report_.Add(file,
                                Describe(*o) + ": max speed and wander durations must be above 0",
                                "");
                }
                // Every reaction layer needs a chase time above 0.
                for (const ReactionLayer& layer : w->layers) {
                    if (layer.chaseTime <= 0.0f)
                        report_.Add(file, Describe(*o) + ": a reaction layer with chase time 0",
                                    "the movement never ends");
                }
            } else {
                report_.Add(file, Describe(*o) + ": water objects need orientation kind 3", "");
            }
        }
    }
    if (!base)
        report_.Add(file, "no stage base (category 2, type id 100)", "the stage does not start");
    // For example, a stage holding fish of ids 11, 12 and 14 gets one finding: "no fish of level
    // 3".
    for (int level = 1; level <= 4; ++level) {
        if (!fishOfLevel[level - 1])
            report_.Add(file, "no fish of level " + std::to_string(level),
                        "a chain of four levels needs one of each");
    }
    // Without the state holder there are no stage values, so nothing is stored in stages_ for this
    // stage.
    if (state == nullptr) {
        report_.Add(file, "no stage-state holder (type id 2, game-state kind 3)",
                    "the stage does not start");
        return;
    }
    // Each value must be at least 1.
    if (state->chances < 1 || state->remainingSeconds < 1) {
        report_.Add(file,
                    "StateInfo chances " + std::to_string(state->chances) + ", time " +
                        std::to_string(state->remainingSeconds),
                    "both at least 1");
    }
    // The item counts start at 0 and the ball levels start empty, so a stage without item slots
    // stores zeros.
    StageValues values{state->chances, state->remainingSeconds, state->waterLine, {0, 0}, {}};
    std::uint32_t previous = 0;
    // Slots are read in array order, and slot id 0 marks an unused slot.
    for (std::uint32_t i = 0; i < kItemSlotCount; ++i) {
        const KONTENA_ItemSlot& slot = state->itemSlots[i];
        if (slot.slotId == 0) continue;
        // Ids must be 1 or 2 and strictly rising. For example, 2 followed by 1 is reported at the
        // 1, and a repeated 1 is reported too.
        if (slot.slotId > 2 || slot.slotId <= previous) {
            report_.Add(file,
                        "ItemSlotID " + std::to_string(slot.slotId) + " out of order or range",
                        "only ground bait (1) and electric balls (2) exist, records in id order");
        }
        // previous advances even after a bad id, so a later id is compared with the bad one.
        previous = slot.slotId;
        // The range test keeps a bad id from indexing past itemCounts.
        if (slot.slotId >= 1 && slot.slotId <= 2)
            values.itemCounts[slot.slotId - 1] = slot.itemLevels.size();
        // The levels of slot 2 are kept so CheckAcrossLists can require a ToxicNN.bmp for each of
        // them.
        if (slot.slotId == 2) values.ballLevels = slot.itemLevels;
        for (std::uint8_t level : slot.itemLevels) {
            if (level < 1 || level > 4)
                report_.Add(file, "item level " + std::to_string(level), "item levels are 1 to 4");
        }
    }
    // Assigning by stage number means a stage checked twice keeps its last values.
    stages_[stage] = values;
}

// Walks the stage's time-command queue. Every entry must be a temporary-object spawn, and each
// spawn is kept for the template checks across lists.
void Rules::NoteTimeCommands(const std::string& file, const TimeCommandQueue& queue) {
    for (const TimeCommandNode* n = queue.Head(); n != nullptr; n = n->next) {
        const TimeCommandHeader& h = n->header;
        const std::string when =
            "the time command at " + std::to_string(static_cast<int>(h.time)) + " s";
        // The null test on entries stops the loop at once when a header has a count but no
        // entries.
        for (std::uint32_t i = 0; i < h.count && h.entries != nullptr; ++i) {
            const auto* spawn = dynamic_cast<const CS_CreateTempObject*>(h.entries[i].command);
            // Both the declared type and the command's real class must match; if either does not,
            // the entry is reported and not recorded.
            if (h.entries[i].type != kCmdCreateTempObject || spawn == nullptr) {
                report_.Add(file, when + ": command type " + std::to_string(h.entries[i].type),
                            "a stage list's time commands can only spawn");
                continue;
            }
            // The manager kind is stored in the typeId field of the record, which is what
            // CheckAcrossLists compares with 2.
            timeSpawns_.push_back({file, when, spawn->templateFileName,
                                   static_cast<std::int32_t>(spawn->managerKind)});
        }
    }
}

// Checks one template object by the stem of its file name. It also records its drawn box, its type
// under the stored name and its water data for the cross-list checks.
void Rules::CheckTemplate(const std::string& file, const BasicGameObject& o) {
    CheckObjectTree(file, o);
    // The stem is the file name without its folders and its last extension, so
    // "Template/Score_01.bfe" gives "Score_01".
    const std::string stem = std::filesystem::path(file).stem().string();
    if (stem == "BubbleEffect_01" &&
        (o.typeId != kTypeRisesAndGoes || o.orientationKind != kOrientationDynamic ||
         dynamic_cast<const AnimationTexture*>(o.currentTexture) == nullptr)) {
        report_.Add(file,
                    Describe(o) +
                        ": a bubble is type id 3000 with orientation kind 2 and "
                        "an animation",
                    "it goes at the surface, its bounds and its shimmer are set");
    }
    if (stem == "ShibireEffect_01" &&
        (o.orientationKind != kOrientationBasic || o.currentTexture == nullptr)) {
        report_.Add(file, Describe(o) + ": a spark needs orientation kind 1 and a texture",
                    "it is placed round the paralysed object and drawn");
    }
    // rfind with position 0 is a prefix test, matching GetScoreBack_01 through GetScoreBack_04.
    const bool plate = stem.rfind("GetScoreBack_0", 0) == 0;
    if ((plate || stem == "Score_01") && o.orientationKind != kOrientationDynamic) {
        report_.Add(file, Describe(o) + ": the score pop-up needs orientation kind 2",
                    "its bounds are set when it is shown");
    }
    if (stem == "Score_01") {
        const auto* n = dynamic_cast<const NumberTexture*>(o.currentTexture);
        // The resource is cast only when the current texture is a number texture; otherwise strip
        // stays null and the template is reported.
        const auto* strip =
            n != nullptr ? dynamic_cast<const NumberTextureResource*>(n->resource) : nullptr;
        // The strip must be at least ten frames wide. For example, a width of 160 with 16-pixel
        // frames gives 10 and passes, and the test on framePixelSize.x keeps it from dividing by
        // zero.
        const bool digits = strip != nullptr && strip->framePixelSize.x > 0.0f &&
                            strip->textureSize.x / strip->framePixelSize.x >= 10.0f;
        if (!digits) {
            report_.Add(file, Describe(o) + ": needs a number texture on a strip of 10 digits",
                        "the pop-up writes the score with it");
        }
    }
    // Each listed label needs an orientation, a current texture and a resource behind that
    // texture.
    for (const char* label : {"HitEffect_01", "GetEffect_01", "LostEffect_01", "HSE_GUp_01",
                              "HSE_Combo_01", "ChainedFishEffect_01"}) {
        if (stem != label) continue;
        if (o.orientation == nullptr || o.currentTexture == nullptr ||
            o.currentTexture->resource == nullptr) {
            report_.Add(file, Describe(o) + ": a label needs an orientation and a texture",
                        "it is placed and shown");
        }
    }
    // Only templates with an orientation get a drawn box, so one without an orientation is left
    // out of the overlap check.
    if (o.orientation != nullptr) {
        for (const FixedPlace& place : kFixedPlaces) {
            if (stem == place.stem)
                shown_[stem] = {file, Describe(o), DrawnBox(*o.orientation, place.at)};
        }
        for (const PopupPart& part : kPopupParts) {
            if (stem != part.stem) continue;
            // Pop-up boxes are laid relative to the angler's centre here and are moved to the
            // shore's span in CheckCountersUncovered.
            Box box = DrawnBox(*o.orientation, part.offset);
            // Score_01 has 5 digits, so a 16-wide frame adds 64 to the right edge. The plates have
            // 1 digit and stay as they are.
            box.right += o.orientation->baseSize.x * static_cast<float>(part.digits - 1);
            shown_[stem] = {file, Describe(o), box};
        }
    }
    // Templates are filed under the .txt name the game asks for, which is the name stage lists and
    // spawns use.
    const std::string stored = StoredName(file);
    // A second template with the same stored name overwrites the type recorded by the first.
    templateTypes_[stored] = o.typeId;
    if (o.category == kCategoryWater) NoteWaterObject(file, o);
    // Type ids are compared by stored name for the ink and skull clouds.
    if (stored == "IkaSumiEffect_01.txt" && o.typeId != kTypeUnderwater410)
        report_.Add(file, Describe(o) + ": the ink cloud is type id 410", "drawn below the water");
    if (stored == "SkullAttackEffect_01.txt" &&
        (o.typeId != kTypeElectricHazard || o.orientationKind != kOrientationDynamic)) {
        report_.Add(file, Describe(o) + ": the skull cloud is type id 411 of orientation kind 2",
                    "only so does the hook touching it shock the angler");
    }
    // Dead fish need a name of "Fish", a level digit from 1 to 3, then an underscore, and an
    // animation of at least 4 frames.
    if (o.typeId == kTypeDeadFish) {
        const std::string name = o.objectName;
        // The size test comes first, so names shorter than six characters are reported without
        // being indexed. For example, "Fish2_Dead" passes, while "Fish4_Dead" and "Fish2Dead" are
        // reported.
        if (name.size() < 6 || name.compare(0, 4, "Fish") != 0 || name[4] < '1' || name[4] > '3' ||
            name[5] != '_') {
            report_.Add(file, Describe(o) + ": a dead fish's name begins \"Fish<level>_\"",
                        "the level is read from it");
        }
        // A texture that is not an animation texture, or that has fewer than 4 frames, is
        // reported.
        auto* t = dynamic_cast<const AnimationTexture*>(o.currentTexture);
        if (t == nullptr || FramesOf(*t) < 4) {
            report_.Add(
                file,
                Describe(o) + ": the dead fish's texture must be an animation of 4 frames or more",
                "its four life stages");
        }
    }
    // The same rule on type ids as in CheckStageList, applied to templates.
    if (o.category == kCategoryWater) {
        const bool known = (o.typeId >= 1 && o.typeId <= 3) || (o.typeId >= 11 && o.typeId <= 14);
        if (!known)
            report_.Add(file, Describe(o) + ": water objects are type ids 1-3 and 11-14",
                        "levels index tables");
    }
}

// Records the meter under its stored name for the hook-meter check. Meters that are
// FishingPMObject get two more checks: a threshold in (0, 1], and a bar that holds both hit and
// miss colours.
void Rules::CheckPowerMeter(const std::string& file, const PowerMeterObject& meter) {
    // The name is recorded before any check, so a meter with faults still satisfies the test for a
    // named hook meter.
    meterNames_.insert(StoredName(file));
    if (meter.period <= 0.0f)
        report_.Add(file, "period " + std::to_string(meter.period), "must be above 0");
    // Meters that are not FishingPMObject get only the period check.
    const auto* hook = dynamic_cast<const FishingPMObject*>(&meter);
    if (hook == nullptr) return;
    const float threshold = hook->hookThreshold;
    // Written as a negated range so that a NaN threshold is reported too. With a bad threshold the
    // colour test would mean nothing, so the method returns.
    if (!(threshold > 0.0f && threshold <= 1.0f)) {
        report_.Add(file, "hook threshold " + std::to_string(threshold),
                    "must lie in (0, 1]: the red under the indicator is compared with it");
        return;
    }
    bool hit = false;
    bool miss = false;
    // Both flags stay false when there are no base vertices, and the finding then names the
    // missing hit colour.
    for (std::uint32_t i = 0; meter.baseVertices && i < meter.vertexCount; ++i) {
        // The red channel is bits 16-23 of the diffuse colour, scaled to 0-1. For example, red
        // 0xCC is 204 / 255 = 0.8, which counts as a hit against a threshold of 0.5.
        const float red = static_cast<float>((meter.baseVertices[i].diffuse >> 16) & 0xFF) / 255.0f;
        (red >= threshold ? hit : miss) = true;
    }
    // At least one vertex on each side of the threshold is required.
    if (!hit || !miss) {
        report_.Add(file, std::string("the bar has no ") + (hit ? "miss" : "hit") + " colour",
                    "a strike must be able to hit and to miss");
    }
}

// Checks an effect file against its row in kEffectRules, then against rules for particular names:
// key points, endless repeats and how a paralysis ends.
void Rules::CheckEffect(const std::string& file, const std::string& name, const Effect& e) {
    const EffectRule* rule = EffectRuleOf(name);
    // Effects without a row, and rows with kAny, skip the delete test.
    if (rule != nullptr && rule->ending != Ending::kAny) {
        const bool deletes = HasCommand(e, kCmdDeleteObject);
        if (rule->ending == Ending::kDelete && !deletes) {
            report_.Add(file, "must end with a delete command (type 2, REFBGO_THIS)", rule->why);
        }
        if (rule->ending == Ending::kNoDelete && deletes) {
            report_.Add(file, "must not end with a delete command", rule->why);
        }
    }
    // first is null for an effect with no segments, and each test that follows treats that as a
    // failure.
    const EffectSegment* first = e.segmentCount > 0 ? &e.segments[0] : nullptr;
    if (name == "Bubble_XMove01.txt") {
        // The count is checked before indexing, and ok ends the loop at the first point that is
        // not relative.
        bool ok = first != nullptr && first->pointCount >= 12;
        for (std::uint32_t i = 0; ok && i < 12; ++i)
            ok = first->points[i]->kind == kEffectPointRelative;
        if (!ok)
            report_.Add(file, "the first segment needs 12 or more relative key points",
                        "the bubble's rescaling uses points 0-11");
    }
    // A repeat of -1 is how an endless segment is written.
    if (name == "ElectricFlash01.txt" && (first == nullptr || first->timing.repeat != -1)) {
        report_.Add(file, "the first segment must repeat without end (-1)",
                    "it flashes until removed");
    }
    // For these three effects no segment may repeat without end; one finding is made per endless
    // segment.
    if (name == "SpawnScaling01.txt" || name == "ElectricBallReverseFlash01.txt" ||
        name == "Death02.txt") {
        for (std::uint32_t s = 0; s < e.segmentCount; ++s) {
            if (e.segments[s].timing.repeat == -1)
                report_.Add(file, "a segment repeats without end", "it must be finite");
        }
    }
    // ElectricHit01 needs a pause command with value 0 and a state-mask command that clears
    // kParalysed without setting it. The two may appear in either order.
    if (name == "ElectricHit01.txt") {
        bool unpause = false;
        bool clear = false;
        for (std::uint32_t i = 0; i < e.commandCount; ++i) {
            const CommandEntry& c = e.commands[i];
            // The checks go by the command's class rather than its declared type.
            if (auto* p = dynamic_cast<const CS_ChangeGOPause*>(c.command);
                p != nullptr && p->pause == 0)
                unpause = true;
            // The mask must include the paralysis bit, and the set bits must leave that bit clear.
            if (auto* s = dynamic_cast<const CS_ChangeGOStateMask*>(c.command);
                s != nullptr && (s->clearMask & kParalysed) != 0 &&
                (s->setBits & kParalysed) == 0) {
                clear = true;
            }
        }
        // A single finding covers either part that is missing.
        if (!unpause || !clear) {
            report_.Add(file,
                        "must end by unpausing (type 5, value 0) and clearing the paralysis (type "
                        "4, mask 00F00000, bits 0)",
                        "nothing else ends a paralysis");
        }
    }
}

// Tests every recorded template box against every counter from the general list. For pop-up parts
// the box is first moved to the angler's height and widened over the shore.
void Rules::CheckCountersUncovered() {
    for (const auto& [stem, shown] : shown_) {
        Box box = shown.box;
        bool popup = false;
        for (const PopupPart& part : kPopupParts) popup = popup || stem == part.stem;
        // Pop-ups are skipped when the angler failed its checks, because their position is not
        // known.
        if (popup) {
            if (!haveAngler_) continue;
            // The pop-up goes with the angler, who walks the whole shore.
            box.top += anglerCentreY_;
            // For example, a plate box from -32 to 32 with a 64-wide angler becomes 0 to 640. The
            // right edge gains 640 - 32 = 608, which covers every place the angler's centre can
            // reach.
            box.bottom += anglerCentreY_;
            box.left += anglerHalfWidth_;
            box.right += 640.0f - anglerHalfWidth_;
        }
        // Each counter the box overlaps gets its own finding.
        for (const Counter& c : counters_) {
            if (!Overlap(box, c.box)) continue;
            report_.Add(shown.file,
                        shown.object + " drawn at " + BoxText(box) + " covers " + c.object +
                            " at " + BoxText(c.box),
                        popup ? "the score pop-up rises over the angler wherever it stands, and "
                                "no counter may lie under it"
                              : "the game shows it there; a counter under it cannot be read");
        }
    }
}

// Runs the checks that need several files at once. It must be called after every list, template,
// meter and effect has been checked, because it reads what those methods recorded.
void Rules::CheckAcrossLists() {
    CheckCountersUncovered();
    if (listRead_) {
        // Both pictures must be listed, and with file type 3.
        for (const char* name : {"Makie.bmp", "ToxicEffect.png"}) {
            auto it = listed_.find(name);
            if (it == listed_.end() || it->second.fileType != 3) {
                report_.Add("GeneralTextureFile.txt",
                            std::string(name) + " must be listed as an animation (type 3)",
                            "the item code builds an animation texture on it");
            }
        }
        // Every ball level in every stage needs its own picture; for example, level 3 needs
        // "Toxic03.bmp".
        for (const auto& [stage, v] : stages_) {
            for (std::uint8_t level : v.ballLevels) {
                char name[32];
                std::snprintf(name, sizeof name, "Toxic%02u.bmp", static_cast<unsigned>(level));
                if (listed_.count(name) == 0) {
                    report_.Add(
                        "GeneralTextureFile.txt", std::string(name) + " is not listed",
                        "stage " + std::to_string(stage) + " lists an electric ball of that level");
                }
            }
        }
        // The splash is looked up among the loaded resources rather than in listed_, so a picture
        // that is listed but failed to load is reported as well.
        const auto* splash = dynamic_cast<const AnimationTextureResource*>(
            TheTextureResourceMap.Find("WaterSplash.bmp"));
        if (splash == nullptr || splash->framePixelSize.x != 128.0f ||
            splash->framePixelSize.y != 128.0f) {
            report_.Add("GeneralTextureFile.txt",
                        "WaterSplash.bmp must be listed as type 3 with 128 x 128 frames",
                        "the bait's splash is built with that size");
        }
    }
    // Each fish's hook meter must have been read by CheckPowerMeter under the same stored name.
    for (const NamedFile& n : hookMeters_) {
        if (meterNames_.count(n.name) == 0)
            report_.Add(n.file, n.object + ": hook meter \"" + n.name + "\" is not in PowerMeter",
                        "hooking the fish ends the game with a read error");
    }
    // The named template must exist, and it must have the same type id as the object that names
    // it.
    for (const NamedFile& n : templateNames_) {
        const auto found = templateTypes_.find(n.name);
        if (found == templateTypes_.end()) {
            report_.Add(n.file, n.object + ": template \"" + n.name + "\" is not in Template",
                        "its replacement ends the game with a read error");
        } else if (found->second != n.typeId) {
            report_.Add(n.file,
                        n.object + ": template \"" + n.name + "\" is of type id " +
                            std::to_string(found->second),
                        "its replacement must be the same kind of fish");
        }
    }
    // Spawned templates must exist and be fish with ids 11-14. Here n.typeId holds the manager
    // kind stored by NoteTimeCommands.
    for (const NamedFile& n : timeSpawns_) {
        const auto found = templateTypes_.find(n.name);
        if (found == templateTypes_.end()) {
            report_.Add(n.file, n.object + ": template \"" + n.name + "\" is not in Template",
                        "the spawn ends the game with a read error");
        } else if (found->second < 11 || found->second > 14) {
            report_.Add(n.file,
                        n.object + ": template \"" + n.name + "\" is of type id " +
                            std::to_string(found->second) + ", not a fish",
                        "every time-command spawn makes a fish, so the fish counts stay true");
        }
        // Every manager kind other than 2 is reported, even when the template itself is missing.
        if (n.typeId != 2) {
            report_.Add(n.file, n.object + ": spawns into manager kind " + std::to_string(n.typeId),
                        "fish swim in the stage's manager (kind 2)");
        }
    }
    // The water line is compared only when the angler's orientation passed, because anglerBottom_
    // is only set then.
    if (haveAngler_) {
        for (const auto& [stage, v] : stages_) {
            // The integer water line is compared exactly with the angler's float bottom edge.
            if (static_cast<float>(v.waterLine) != anglerBottom_) {
                report_.Add("Stage0" + std::to_string(stage) + "ObjectList.bfe",
                            "water line " + std::to_string(v.waterLine) +
                                ", the angler's feet are at " +
                                std::to_string(static_cast<int>(anglerBottom_)),
                            "the water line is the angler's top-left y + 64");
            }
        }
    }
    // Every stage is compared with the first stage visited, whose line is taken as the reference.
    std::int32_t firstLine = 0;
    bool first = true;
    for (const auto& [stage, v] : stages_) {
        if (!first && v.waterLine != firstLine) {
            report_.Add("Stage0" + std::to_string(stage) + "ObjectList.bfe",
                        "water line " + std::to_string(v.waterLine) + " differs from " +
                            std::to_string(firstLine),
                        "the same in all three stages");
        }
        // The first stage visited sets the reference and is never reported against itself.
        if (first) firstLine = v.waterLine;
        first = false;
    }
    // For each counter, the largest value it must show over all stages must fit in its digits. For
    // example, a counter with 2 digits and a stage time of 120 is reported, because Digits(120) is
    // 3.
    for (const Counter& c : counters_) {
        // largest stays -1 for counter kinds other than 1, 2, 4 and 5, and for those kinds the
        // digit test below is skipped.
        std::int64_t largest = -1;
        const char* what = "";
        for (const auto& [stage, v] : stages_) {
            std::int64_t value = -1;
            // The comma expressions set both the value and the label for the finding.
            if (c.kind == 1) value = v.chances, what = "chances";
            if (c.kind == 2) value = v.time, what = "stage time";
            if (c.kind == 4)
                value = static_cast<std::int64_t>(v.itemCounts[0]), what = "item count of slot 1";
            if (c.kind == 5)
                value = static_cast<std::int64_t>(v.itemCounts[1]), what = "item count of slot 2";
            // The largest value over all stages is kept, so one long stage is enough to raise a
            // finding.
            largest = std::max(largest, value);
        }
        // The counter must have at least as many digits as the largest value has.
        if (largest >= 0 && c.maxDigits < Digits(largest)) {
            report_.Add(c.file,
                        c.object + ": number kind " + std::to_string(c.kind) + " has " +
                            std::to_string(c.maxDigits) + " digits for a " + what + " of " +
                            std::to_string(largest),
                        "a longer value resets the counter to 0");
        }
    }
}

}  // namespace qv::datacheck
