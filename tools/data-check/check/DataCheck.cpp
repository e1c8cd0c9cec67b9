// Loading a game folder the way the game does: the texture list, the object lists in start-up
// order, every template, power meter and effect file, and the shaders, each through its real
// loader on the software device. What each load leaves behind is handed to the checks.
#include "check/DataCheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "base/BfeDecoder.h"
#include "base/DataFileCache.h"
#include "base/GameSystem.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "check/Rules.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/Buffer/Shaders.h"
#include "engine/Commands.h"
#include "engine/Effect.h"
#include "engine/EngineGlobals.h"
#include "engine/GameObject.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/PlayerGameObject.h"
#include "engine/TextureDevice.h"
#include "engine/TextureResource.h"
#include "game/fish/Population.h"
#include "platform/fs/Folders.h"
#include "platform/gfx/D3DX.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/ui/MessageBox.h"

namespace stdfs = std::filesystem;

namespace qv::datacheck {

// Joins a finding into one line as "file: what (why)", leaving off the bracket when there is no
// reason; for example file "a.bfe", what "missing" and an empty why give "a.bfe: missing".
std::string FormatFinding(const Finding& f) {
    std::string line = f.file + ": " + f.what;
    if (!f.why.empty()) line += " (" + f.why + ")";
    return line;
}

namespace {

// The folders, the software device and recorded boxes for one check; all undone at the end.
class Session {
  public:
    // The order matters: boxes are recorded from the first step, and services_ copies the global
    // services before FillFishServices changes them, so the destructor can put them back. Any
    // failure only sets error_ and returns early. The destructor still runs and undoes whatever
    // was set up.
    explicit Session(const std::string& gameDir)
        : temp_(qv::fs::PrivateTempFolder::Create()), services_(TheGameServices) {
        qv::ui::SetMessageBoxBackend(&boxes_);
        // Fish and enemies are made by the game's own class, as in play.
        FillFishServices(TheGameServices);
        if (!temp_) {
            error_ = "no private temporary folder";
            return;
        }
        // Either folder failing to be set is reported as a path that is too long.
        if (!SetShellFolder(BaseDirectory, gameDir.c_str()) ||
            !SetShellFolder(TempDirectory, temp_->Path().c_str())) {
            error_ = "the folder's path is too long";
            return;
        }
        // The environment is reset before the device is made, because the back buffer format is
        // taken from its adapter's display mode.
        qv::gfx::ResetEnvironment();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 640;
        p.BackBufferHeight = 480;
        p.BackBufferFormat = qv::gfx::Environment().adapter.displayMode.Format;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.Windowed = TRUE;
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        // The checks stop at the first failure: CreateDevice is skipped when d3d_ is null, and the
        // sprite is made only on a device. All three failures give the same error.
        if (d3d_ == nullptr ||
            FAILED(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &D3DDevice)) ||
            FAILED(D3DXCreateSprite(D3DDevice, &D3DSprite))) {
            error_ = "the software device cannot be made";
        }
    }
    // Undoes the constructor in about the reverse order. Engine state and textures are cleared and
    // services restored before the sprite, device and Direct3D object are released. Each release
    // checks for null, so a session whose setup failed partway is torn down too.
    ~Session() {
        ClearEngineState();
        TheGameServices = services_;
        TheTextureResourceMap.Clear();
        ReleaseShaders();
        if (D3DSprite) D3DSprite->Release();
        if (D3DDevice) D3DDevice->Release();
        if (d3d_) d3d_->Release();
        D3DSprite = nullptr;
        D3DDevice = nullptr;
        qv::gfx::ResetEnvironment();
        // Writing a terminator at the start empties the shell folder strings, so no later code
        // sees this check's folders.
        BaseDirectory[0] = '\0';
        TempDirectory[0] = '\0';
        qv::ui::SetMessageBoxBackend(nullptr);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& Error() const { return error_; }
    // The text of a read error: its record, or the box already shown for it.
    std::string ReadErrorText(const EXEP_BasicErrAtFileRead& e) {
        // The record's own message wins. Only when it is empty is the last recorded box used. The
        // boxes are then cleared so the next error cannot pick up this one. Line breaks become
        // spaces to keep each finding on one line: "bad\nline" gives "read error: bad line", and
        // with no text at all the result is "read error".
        std::string text = e.MessageText();
        const auto shown = boxes_.Shown();
        if (text.empty() && !shown.empty()) text = shown.back().text;
        boxes_.Clear();
        for (char& c : text) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        return text.empty() ? "read error" : "read error: " + text;
    }
    // Needs temp_ to hold a folder; CheckGameFolder ensures this because it stops on any session
    // error, which a missing folder always sets.
    const std::string& TempPath() const { return temp_->Path(); }

  private:
    std::optional<qv::fs::PrivateTempFolder> temp_;
    qv::ui::RecordingMessageBoxes boxes_;
    IDirect3D8* d3d_ = nullptr;
    std::string error_;
    GameServices services_;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, not an error.
std::string ReadText(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sorted relative paths of folder/*ext in the game folder.
std::vector<std::string> FilesIn(const std::string& gameDir, const std::string& folder,
                                 const std::string& ext) {
    // A missing folder only sets ec and yields an empty list. A name must be longer than the
    // extension, so a file named just ".bfe" is skipped. Sorting keeps the order of findings
    // stable. For example folder "Template", ext ".bfe" and "Fish.bfe" give "Template/Fish.bfe".
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(stdfs::path(gameDir) / folder, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.size() > ext.size() &&
            name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
            out.push_back(folder.empty() ? name : folder + "/" + name);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// "Template/Fish.bfe" gives "Fish"; a name without a dot is returned whole, since substr up to
// npos takes everything.
std::string StemOf(const std::string& relative) {
    const std::string name = stdfs::path(relative).filename().string();
    return name.substr(0, name.rfind('.'));
}

class Loader {
  public:
    Loader(const std::string& gameDir, Session& session, Report& report)
        : dir_(gameDir), session_(session), report_(report), rules_(report) {}

    // LoadShaders initialises ThePowerMeterPair, which LoadPowerMeters later fills, so the shaders
    // come first. CheckAcrossLists runs last, after every list and file has gone through its own
    // checks.
    void Run() {
        CheckInventory();
        LoadTextures();
        LoadShaders();
        LoadGeneralLists();
        LoadSceneLists();
        LoadTemplates();
        LoadPowerMeters();
        LoadEffects();
        rules_.CheckAcrossLists();
    }

  private:
    bool Exists(const std::string& relative) const {
        return stdfs::is_regular_file(stdfs::path(dir_) / relative);
    }

    void CheckInventory() {
        // A missing file is reported with what needs it and is not checked further. Files ending
        // in ".wav" (case-sensitive) are also read as waves, and any non-empty text from
        // CheckPcmWave is the fault found.
        for (const RequiredFile& f : RequiredFiles()) {
            const std::string path = f.path;
            if (!Exists(path)) {
                report_.Add(path, "missing", std::string("needed by ") + f.neededBy);
                continue;
            }
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0) {
                const std::string wrong = CheckPcmWave((stdfs::path(dir_) / path).string());
                if (!wrong.empty()) report_.Add(path, "not a valid PCM wave file: " + wrong, "");
            }
        }
    }

    // The plain text of a packed file, checking the name stored in it.
    std::optional<std::string> Unpack(const std::string& relative, const std::string& storedName) {
        // DecodeFile leaves its plain copy in the private temporary folder under the name stored
        // in the file. So finding stored Name there proves the stored name is right. After any
        // decode that did not throw, the folder is emptied, so the next file is judged only by its
        // own output.
        const std::string bfe = (stdfs::path(dir_) / relative).string();
        try {
            TheBfeDecoder.DecodeFile(bfe.c_str());
        } catch (EXEP_BasicErrAtFileRead& e) {
            report_.Add(relative, "cannot be deciphered", session_.ReadErrorText(e));
            return std::nullopt;
        }
        const stdfs::path copy = stdfs::path(session_.TempPath()) / storedName;
        std::optional<std::string> text;
        if (stdfs::is_regular_file(copy)) {
            text = ReadText(copy);
        } else {
            report_.Add(relative, "its stored name is not \"" + storedName + "\"",
                        "the game asks for the file by that name");
        }
        std::error_code ec;
        for (const auto& e : stdfs::directory_iterator(session_.TempPath(), ec))
            stdfs::remove_all(e.path(), ec);
        return text;
    }

    // An absent list is skipped here; the inventory reports it if it is required. The rules read
    // the text before the real loader runs, so name checks still happen when loading throws.
    void LoadTextures() {
        const std::string list = "GeneralTextureFile.txt";
        if (!Exists(list)) return;
        rules_.ReadTextureList(list, ReadText(stdfs::path(dir_) / list), dir_);
        try {
            TheTextureResourceMap.LoadTextureList(list.c_str());
        } catch (EXEP_BasicErrAtFileRead& e) {
            report_.Add(list, "does not load", session_.ReadErrorText(e));
        }
    }

    void LoadShaders() {
        // Both shader files must exist. A failing result and a thrown read error are reported
        // apart, under the two files' joint name. The power meters are initialised whenever both
        // files exist, even if creation failed.
        if (!Exists("Shader/2DTrans.bfe") || !Exists("Shader/ps.bfe")) return;
        try {
            if (FAILED(CreateShaders())) {
                report_.Add("Shader/2DTrans.bfe, Shader/ps.bfe", "CreateShaders fails", "");
            }
        } catch (EXEP_BasicErrAtFileRead& e) {
            report_.Add("Shader/2DTrans.bfe, Shader/ps.bfe", "does not load",
                        session_.ReadErrorText(e));
        }
        ThePowerMeterPair.Init();
    }

    // One object list into its manager; false when it is missing or does not load.
    bool LoadList(GameObjectManager& manager, std::uint32_t kind, const std::string& stem) {
        // "GeneralObjectList" gives the file GeneralObjectList.bfe, whose stored name must be
        // GeneralObjectList.txt, the name the real loader is then asked for. When loading throws,
        // the objects already made are removed, so a half-loaded list does not reach the later
        // steps.
        const std::string relative = stem + ".bfe";
        const std::string stored = stem + ".txt";
        if (!Exists(relative)) return false;
        if (auto text = Unpack(relative, stored)) rules_.CheckTextureNames(relative, *text);
        try {
            manager.LoadObjectList(kind, stored.c_str());
        } catch (EXEP_BasicErrAtFileRead& e) {
            report_.Add(relative, "does not load", session_.ReadErrorText(e));
            manager.RemoveAllObjects();
            return false;
        }
        return true;
    }

    // The start-up order of the game.
    void LoadGeneralLists() {
        // All three lists load before any post-load step, as at start-up. FindPlayer and the other
        // steps run even on a manager a failed load emptied. Only lists that loaded are checked.
        const bool menu = LoadList(TheMainMenuObjectManager, kListMainMenu, "MainMenuObjectList");
        const bool select = LoadList(TheSSObjectManager, kListStageSelect, "StageSelectObjectList");
        const bool general = LoadList(TheGeneralObjectManager, kListGeneral, "GeneralObjectList");
        TheGeneralObjectManager.FindPlayer();
        TheGeneralObjectManager.BindPaletteTextures();
        TheMainMenuObjectManager.FindCursorObject();
        TheSSObjectManager.DetachActors();
        if (general) rules_.CheckGeneralList("GeneralObjectList.bfe", TheGeneralObjectManager);
        if (menu) rules_.CheckMainMenu("MainMenuObjectList.bfe", TheMainMenuObjectManager);
        if (select) rules_.CheckStageSelect("StageSelectObjectList.bfe", TheSSObjectManager);
    }

    void LoadSceneLists() {
        if (LoadList(TheStageIntroObjectManager, kListIntro, "StageIntroObjectList")) {
            rules_.CheckIntro("StageIntroObjectList.bfe", TheStageIntroObjectManager);
        }
        if (LoadList(TheOutroObjectManager, kListOutro, "StageOutroObjectList")) {
            rules_.CheckOutro("StageOutroObjectList.bfe", TheOutroObjectManager);
        }
        // Each stage starts with no stage state and with the stage manager and time queue emptied
        // afterwards, so nothing from one stage is checked with the next. The "Stage0" prefix
        // keeps names like Stage03ObjectList only while stage stays below 10.
        for (int stage = 1; stage <= 3; ++stage) {
            const std::string stem = "Stage0" + std::to_string(stage) + "ObjectList";
            CurrentStageState = nullptr;
            if (LoadList(TheStageObjectManager, kListStage, stem)) {
                rules_.CheckStageList(stem + ".bfe", stage, TheStageObjectManager);
                rules_.NoteTimeCommands(stem + ".bfe", TheTimeCommandQueue);
            }
            TheStageObjectManager.RemoveAllObjects();
            TheTimeCommandQueue.Clear();
            CurrentStageState = nullptr;
        }
    }

    // Each template is built into the UI manager through the game's own factory, with its stored
    // .txt name as the file info. A null object is skipped without a finding. The UI objects and
    // effects are cleared after every template so none carries over.
    void LoadTemplates() {
        for (const std::string& relative : FilesIn(dir_, "Template", ".bfe")) {
            const std::string stored = StemOf(relative) + ".txt";
            if (auto text = Unpack(relative, stored)) rules_.CheckTextureNames(relative, *text);
            ParseFileInfo info;
            info.fileName = stored;
            try {
                BasicGameObject* o = TheGameSystem.CreateObjectFromTemplate(&TheUIObjectManager,
                                                                            stored.c_str(), &info);
                if (o != nullptr) rules_.CheckTemplate(relative, *o);
            } catch (EXEP_BasicErrAtFileRead& e) {
                report_.Add(relative, "does not load", session_.ReadErrorText(e));
            }
            TheUIObjectManager.RemoveAllObjects();
            TheEffectManager.Clear();
        }
    }

    void LoadPowerMeters() {
        for (const std::string& relative : FilesIn(dir_, "PowerMeter", ".bfe")) {
            const std::string stored = StemOf(relative) + ".txt";
            // A file that fails to unpack was already reported and is skipped. Each meter is
            // loaded into meter2, replacing the one before, and is checked right away.
            if (!Unpack(relative, stored)) continue;
            try {
                ThePowerMeterPair.LoadPowerMeter(stored.c_str(), &ThePowerMeterPair.meter2);
                rules_.CheckPowerMeter(relative, ThePowerMeterPair.meter2);
            } catch (EXEP_BasicErrAtFileRead& e) {
                report_.Add(relative, "does not load", session_.ReadErrorText(e));
            }
        }
    }

    template <typename T>
    Effect* TryEffect(const std::string& name, std::string* error) {
        T live{};
        T slot{};
        try {
            return TheEffectManager.LoadEffect<T>(name.c_str(), &live, &slot, &holder_, 0);
        } catch (EXEP_BasicErrAtFileRead& e) {
            if (error->empty()) *error = session_.ReadErrorText(e);
            return nullptr;
        }
    }

    void LoadEffects() {
        // Effect files are plain .txt, not packed. The slot type comes from the name; an unknown
        // slot tries Vector2, then Colour4, then a short, and keeps the first that loads.
        for (const std::string& relative : FilesIn(dir_, "Effect", ".txt")) {
            const std::string name = stdfs::path(relative).filename().string();
            std::string error;
            Effect* effect = nullptr;
            switch (EffectSlotOf(name)) {
                case EffectSlot::kColour:
                    effect = TryEffect<Colour4>(name, &error);
                    break;
                case EffectSlot::kVector:
                    effect = TryEffect<Vector2>(name, &error);
                    break;
                case EffectSlot::kShort:
                    effect = TryEffect<std::int16_t>(name, &error);
                    break;
                case EffectSlot::kUnknown:
                    effect = TryEffect<Vector2>(name, &error);
                    if (effect == nullptr) effect = TryEffect<Colour4>(name, &error);
                    if (effect == nullptr) effect = TryEffect<std::int16_t>(name, &error);
                    break;
            }
            if (effect == nullptr) {
                report_.Add(relative, "does not load", error);
            } else {
                rules_.CheckEffect(relative, name, *effect);
            }
            // The end commands name the holder; they must not run.
            TheEffectManager.StopEffectsOf(&holder_);
            TheEffectManager.Clear();
        }
    }

    std::string dir_;
    Session& session_;
    Report& report_;
    Rules rules_;
    // Every effect is loaded against this object, which lets StopEffectsOf find them before the
    // manager is cleared.
    BasicGameObject holder_;
};

}  // namespace

std::vector<Finding> CheckGameFolder(const std::string& gameDir) {
    // Without the folder there is a single finding and no session. The block scope makes the
    // session's destructor restore all globals before the findings are returned. ClearEngineState
    // runs first so state left from earlier use does not affect the loads.
    Report report;
    if (!stdfs::is_directory(gameDir)) {
        report.Add(gameDir, "is not a folder", "build the target qv_game_data first");
        return report.Findings();
    }
    {
        Session session(gameDir);
        if (!session.Error().empty()) {
            report.Add(gameDir, session.Error(), "");
            return report.Findings();
        }
        ClearEngineState();
        Loader loader(gameDir, session, report);
        loader.Run();
    }
    return report.Findings();
}

}  // namespace qv::datacheck
