// "Window.txt": read at start-up, written at the end.
#include "app/WindowSettings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/MainWindow.h"
#include "base/ShellGlobals.h"
#include "platform/fs/Paths.h"

// Start-up fills this from the file, and the teardown compares it, with the window's current size
// put in, against the value read at start-up; the file is written again only when the two differ.
WindowSettings TheWindowSettings;

namespace {

// Larger than any display: a size beyond it is a damaged line.
constexpr int kLargestSide = 16384;
// The smallest width and height a remembered size may have; a "size" line with a smaller side is
// dropped as a whole and the default stays.
constexpr int kSmallestWidth = 320;
constexpr int kSmallestHeight = 240;
// More than any file of ours: the rest of a longer one is not read.
constexpr std::streamsize kMostBytes = 64 * 1024;

// Strips spaces, tabs and carriage returns from both ends, so lines saved with CRLF endings, whose
// '\r' getline keeps, still match. A blank line gives an empty string.
std::string Trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const std::size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// A whole decimal number in range, else false.
bool ReadSide(const std::string& text, int smallest, int* out) {
    // At most five digits keeps the value at 99999 or below, so value * 10 cannot overflow an int
    // before the range test. A sign, a space or an empty side fails. Example: "1280" passes as a
    // width, while "200" fails as a height because it is below 240.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < smallest || value > kLargestSide) return false;
    *out = value;
    return true;
}

}  // namespace

// Each line is trimmed, skipped when empty or starting with '#', and split at its first '='. An
// unknown key or value is ignored, so the default or an earlier line's value stays; a later valid
// line for the same key replaces it.
WindowSettings ParseWindowSettings(const std::string& text) {
    WindowSettings settings;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "scaling") {
            // Only the exact lowercase words match; "Sharp" leaves the earlier value in place.
            if (value == "sharp") settings.scaling = qv::window::FrameScaling::kSharp;
            if (value == "smooth") settings.scaling = qv::window::FrameScaling::kSmooth;
        } else if (key == "paced") {
            if (value == "1") settings.pacedFrames = true;
            if (value == "0") settings.pacedFrames = false;
        } else if (key == "size") {
            // Splits at the first 'x': "1280x960" gives "1280" and "960". Both sides must pass or
            // neither width nor height changes, so "1280x100" leaves both at 0 rather than setting
            // one side alone.
            const std::size_t x = value.find('x');
            int width = 0;
            int height = 0;
            if (x != std::string::npos && ReadSide(value.substr(0, x), kSmallestWidth, &width) &&
                ReadSide(value.substr(x + 1), kSmallestHeight, &height)) {
                settings.width = width;
                settings.height = height;
            }
        }
    }
    return settings;
}

// Puts a comment line before each key so a player editing by hand sees the choices; the output is
// the form ParseWindowSettings reads back.
std::string FormatWindowSettings(const WindowSettings& settings) {
    std::string out =
        "# The game window. The game writes this file when it ends; edit it while the game is "
        "not running.\n"
        "# scaling: sharp (the largest whole multiple of the picture that fits, black around "
        "it) or smooth (as large as fits at 4:3, filtered)\n"
        "scaling=";
    out += settings.scaling == qv::window::FrameScaling::kSmooth ? "smooth" : "sharp";
    out +=
        "\n# paced: 1 draws one frame for each refresh of the display, 0 as many as the machine "
        "can\npaced=";
    out += settings.pacedFrames ? "1" : "0";
    out += "\n";
    // With no remembered size the line is left out, so reading the file back gives 0 and 0 again
    // and the settings compare equal.
    if (settings.width > 0 && settings.height > 0) {
        out += "# size: the window's inner size when the game last ended in a window\nsize=" +
               std::to_string(settings.width) + "x" + std::to_string(settings.height) + "\n";
    }
    return out;
}

// Reads in binary at most kMostBytes; resizing to gcount drops the unread tail of the buffer, so a
// short file adds no trailing NUL bytes to the text.
WindowSettings ReadWindowSettings(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return WindowSettings{};
    std::string text(static_cast<std::size_t>(kMostBytes), '\0');
    in.read(text.data(), kMostBytes);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ParseWindowSettings(text);
}

// Writes to path plus ".new" and renames it over the old file, so a failed write leaves the
// previous file whole. The inner scope closes the stream before the rename.
bool WriteWindowSettings(const std::string& path, const WindowSettings& settings) {
    const std::string fresh = path + ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << FormatWindowSettings(settings);
        out.flush();
        // Flushing first makes a failure to create or fill the file show in the stream state; the
        // partial file is then removed.
        if (!out) {
            std::fprintf(stderr, "%s: cannot write the window settings\n", fresh.c_str());
            std::error_code ignored;
            std::filesystem::remove(fresh, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(fresh, path, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), ec.message().c_str());
        // Reuses ec for the cleanup; a failure to remove the leftover is not reported beyond the
        // rename error already printed.
        std::filesystem::remove(fresh, ec);
        return false;
    }
    return true;
}

// Gives an empty string when the joined path does not fit; reading that path then fails to open
// and yields the defaults.
std::string WindowSettingsPath() {
    char path[kMaxPath];
    if (!qv::fs::JoinDataPath(path, sizeof path, PlayerDirectory, "", kWindowSettingsFileName))
        return {};
    return path;
}

// The remembered size wins when both sides are set and it fits the work area. Example: 1920x1440
// on a 1920x1040 work area falls through to the scaled frame; with no work area known the frame is
// used at scale 1.
ClientSize ChooseWindowSize(const WindowSettings& settings, bool haveWorkArea, int workWidth,
                            int workHeight) {
    if (settings.width > 0 && settings.height > 0 &&
        (!haveWorkArea || (settings.width <= workWidth && settings.height <= workHeight))) {
        return {settings.width, settings.height};
    }
    const int n = haveWorkArea ? qv::window::WholeScaleInside(workWidth, workHeight, kClientWidth,
                                                              kClientHeight)
                               : 1;
    return {kClientWidth * n, kClientHeight * n};
}
