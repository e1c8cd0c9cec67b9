// The game played under a window manager for the dialog tests: a copy of the game folder with a
// short Easy stage, hook meters that always hit and Easy's rows below any play; keys held and let
// go with XTest, the focus and the key presses the game's windows are sent.
#pragma once

#include <pwd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <regex>
#include <set>

#include "app/desktop/DesktopSupport.h"
#include "highscore/HighScoreFiles.h"
#include "support/KeyRepeats.h"

// After gtest: the X headers define macros that its names would clash with.
#include <X11/extensions/XTest.h>

namespace qv::test::desktop {

// The stage list's source with the stage's seconds (the second field of its state line) set;
// empty when the source has no state line.
inline std::string WithStageSeconds(const fs::path& source, int seconds) {
    std::ifstream in(source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex stateLine(R"(\[StateInfo\]\r?\n,\s*-?\d+\s*,\s*(\d+))");
    std::smatch m;
    if (!std::regex_search(text, m, stateLine)) return {};
    const auto at = static_cast<std::size_t>(m.position(1));
    return text.substr(0, at) + std::to_string(seconds) +
           text.substr(at + static_cast<std::size_t>(m.length(1)));
}

class DesktopGameTest : public DesktopTest {
  protected:
    DesktopGameTest() { withWindowManager_ = true; }
    void TearDown() override {
        // A key a failed case still holds stays down for nobody.
        for (KeyCode code : held_) XTestFakeKeyEvent(x_, code, False, CurrentTime);
        if (x_ != nullptr) XFlush(x_);
        DesktopTest::TearDown();
    }

    // Packs text into the copied game folder as <stem>.bfe, stored as <stem>.txt; the stem may
    // name a sub-folder.
    void PackIntoCopy(const std::string& stem, const std::string& text) {
        const std::string name = fs::path(stem).filename().string() + ".txt";
        const fs::path plain = folder_ / ("plain-" + name);
        std::ofstream(plain, std::ios::binary) << text;
        const std::string packed = (folder_ / (stem + ".bfe")).string();
        const pid_t packer =
            Spawn({QV_PACKER, "--build-key", plain.string(), packed, name}, "", "");
        ASSERT_EQ(WaitExit(packer, 30s), 0) << "packing " << name;
        fs::remove(plain);
    }
    static std::string ReadWhole(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The built game folder with Easy's stage the seconds long, hook meters that hit wherever
    // the indicator is, and Easy's rows at -1 point, so that any play there makes a record.
    void CopyGameWithShortEasy(int seconds) {
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        const std::string text =
            WithStageSeconds(fs::path(QV_DATA_DIR) / "Stage01ObjectList.txt", seconds);
        ASSERT_FALSE(text.empty()) << "Easy has no stage time";
        PackIntoCopy("Stage01ObjectList", text);
        if (HasFatalFailure()) return;
        RepackHookMetersToHit();
        if (HasFatalFailure()) return;
        WriteEasyRowsBelowAnyPlay();
    }
    // Each hook meter of the copy repacked from its source with every colour the hit colour, so
    // that it hits wherever the indicator is; how many were.
    int RepackHookMetersToHit() {
        const std::regex colour(",ff[0-9a-f]{6}");
        int meters = 0;
        for (const auto& file : fs::directory_iterator(fs::path(QV_DATA_DIR) / "PowerMeter")) {
            const std::string stem = file.path().stem().string();
            if (stem.rfind("FishHook_", 0) != 0) continue;
            PackIntoCopy("PowerMeter/" + stem,
                         std::regex_replace(ReadWhole(file.path()), colour, ",ffff3a2a"));
            if (HasFatalFailure()) return meters;
            ++meters;
        }
        return meters;
    }
    // Easy's rows of the copy at -1 point, so that any play there makes a record.
    void WriteEasyRowsBelowAnyPlay() {
        HighScoreTables tables;
        MakeDefaultHighScores(&tables);
        for (std::int32_t& score : tables.list.front().score) score = -1;
        std::vector<std::uint8_t> image = BuildHighScoreImage(tables);
        EncipherHighScoreImage(&image);
        std::ofstream(folder_ / "HighScore.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
    // The names of Easy's rows that hold a play (score 0 or more), best first.
    std::vector<std::string> EasyRecords() {
        const std::string text = ReadWhole(folder_ / "HighScore.dat");
        HighScoreTables tables;
        ReadHighScoreFileBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                               &tables);
        std::vector<std::string> names;
        if (tables.list.empty()) return names;
        const HighScoreTable& t = tables.list.front();
        for (std::size_t i = 0; i < t.rowCount && i < kHighScoreRows; ++i) {
            if (t.score[i] >= 0)
                names.emplace_back(t.name[i], strnlen(t.name[i], kHighScoreNameSize));
        }
        return names;
    }
    // The name the name entry offers: the login name.
    static std::string LoginName() {
        const passwd* login = getpwuid(getuid());
        return login != nullptr ? std::string(login->pw_name).substr(0, kHighScoreNameSize - 1)
                                : std::string();
    }

    // The game started on its main menu, its window found and focused.
    void StartOnMainMenu() {
        game_ = StartGame("dummy");
        FindGame();
        ASSERT_TRUE(WaitProbe(20, 20, 0x87bfe5)) << "no main menu: " << Shows();
    }
    // The input configuration screen from the main menu's second entry, where the cursor is,
    // once it has the focus, as a player's click gives it; the step fails when it does not come.
    Found OpenConfiguration() {
        Tap("Return");
        const Found screen = AwaitWindow(
            x_, "input-config", [](const Found& f) { return f.name == "入力設定"; }, kPatience);
        XSetInputFocus(x_, screen.window, RevertToParent, CurrentTime);
        XFlush(x_);
        if (!WaitFocused(screen.window))
            FailStep(x_, "input-config-focus", "the screen does not take the focus");
        return screen;
    }
    // The user's input map, where the game stores it, and what it holds.
    static fs::path MapFile() {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        return fs::path(config ? config : "") / "quorvanta" / "input-map.txt";
    }
    static std::string StoredMap() { return ReadWhole(MapFile()); }
    bool GameRunning() { return game_ > 0 && waitpid(game_, nullptr, WNOHANG) == 0; }

    void Press(const char* key) {
        const KeyCode code = XKeysymToKeycode(x_, XStringToKeysym(key));
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XFlush(x_);
        held_.insert(code);
    }
    void Release(const char* key) {
        const KeyCode code = XKeysymToKeycode(x_, XStringToKeysym(key));
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XFlush(x_);
        held_.erase(code);
    }
    // A key pressed and let go as a finger does; the game reads its devices once a frame.
    void Tap(const char* key) {
        Press(key);
        std::this_thread::sleep_for(60ms);
        Release(key);
        std::this_thread::sleep_for(250ms);
    }

    std::uint32_t Pixel(int x, int y) { return RootPixel(x_, left_ + x, top_ + y); }
    bool WaitProbe(int x, int y, std::uint32_t rgb, std::chrono::milliseconds timeout = 20s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!Near(Pixel(x, y), rgb) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        return Near(Pixel(x, y), rgb);
    }
    // What the screen shows, for a failure: the windows up and the game's probe pixels.
    std::string Shows() {
        std::string out = "windows:";
        for (const Found& f : TopLevels(x_)) out += " \"" + f.name + "\"";
        char pixels[96];
        std::snprintf(pixels, sizeof pixels, "; pixels (20,20) %06x, (20,60) %06x, (320,110) %06x",
                      Pixel(20, 20), Pixel(20, 60), Pixel(320, 110));
        return out + pixels + (GameRunning() ? "" : "; the game has ended");
    }

    bool Open(Window w) {
        for (const Found& f : TopLevels(x_)) {
            if (f.window == w) return true;
        }
        return false;
    }
    Found WaitForTitle(const std::string& title, Window other = 0) {
        return WaitFor(
            x_, [&](const Found& f) { return f.name == title && f.window != other; }, kPatience);
    }
    // Whether the focus is on the window or inside it.
    bool Focused(Window w) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x_, &focus, &revert);
        while (focus != 0 && focus != PointerRoot) {
            if (focus == w) return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(x_, focus, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            if (parent == root) return false;
            focus = parent;
        }
        return false;
    }
    bool WaitFocused(Window w, std::chrono::milliseconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!Focused(w) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        return Focused(w);
    }
    // The focus given to the game's window, as a program may (a window manager's switcher, a
    // launcher): true when the window w comes back with it.
    bool FocusComesBackFromTheGame(Window w) {
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XSync(x_, False);
        return WaitFocused(w);
    }
    // Waits until the server has sent the focused window w the held key's autorepeat (three
    // presses): its own client reads them in this order, ahead of anything sent later. False
    // when none came.
    bool SeeRepeats(Window w, const char* key) {
        return WaitForKeyPresses(x_, w, XKeysymToKeycode(x_, XStringToKeysym(key)), 3, 10s);
    }
    // A click on a window at a point of its template, in dialog units of a template the size.
    void ClickOn(const Found& w, double unitsX, double unitsY, double templateWidth,
                 double templateHeight, unsigned button = 1) {
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x_, w.window, DefaultRootWindow(x_), 0, 0, &left, &top, &child);
        XTestFakeMotionEvent(x_, -1, left + static_cast<int>(unitsX * w.width / templateWidth),
                             top + static_cast<int>(unitsY * w.height / templateHeight),
                             CurrentTime);
        XTestFakeButtonEvent(x_, button, True, CurrentTime);
        XTestFakeButtonEvent(x_, button, False, CurrentTime);
        XFlush(x_);
    }

    std::set<KeyCode> held_;
};

}  // namespace qv::test::desktop
