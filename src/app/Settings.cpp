// Reading "Setting.txt": twelve keys in a fixed order, each followed by its value line.
#include "app/Settings.h"

#include <cstring>
#include <optional>

#include "base/BoundedCopy.h"
#include "base/GameSystem.h"
#include "base/NuvFile.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"
#include "platform/protect/Protector.h"
#include "platform/text/Cp932.h"

std::int32_t GetDh = 0;
std::int32_t Eula = 0;
std::int32_t ShowFps = 0;
std::int32_t FullScreen = 0;
// Normal priority holds until LoadSettings reads PRIORITYLEVEL.
std::uint32_t PriorityClass = NORMAL_PRIORITY_CLASS;
char IpUrlDomain[kUrlFieldSize] = {};
char IpUrlDir[kUrlFieldSize] = {};
char HsUserName[kAccountFieldSize] = {};
char HsPass[kAccountFieldSize] = {};

namespace {

std::optional<std::string>& ProtectFolderOverride() {
    // A function-local static is created on first call, so SetProtectFolder may run before
    // ProtectFolder has ever been used.
    static std::optional<std::string> folder;
    return folder;
}

// An account line may be a comma alone: that is an empty value, not an error.
void ReadAccountValue(NUV_File& file, ParseFileInfo& info, const char* key,
                      char (&raw)[kDefinitionLineSize]) {
    ReadKeyLine(file, info, key);
    raw[0] = '\0';
    // %255s stops at whitespace, so only the first word of the value is kept; a comma alone scans
    // nothing and leaves raw empty.
    if (std::sscanf(info.lastLine, ",%255s", raw) < 1) raw[0] = '\0';
}

}  // namespace

void SetProtectFolder(std::string folder) {
    ProtectFolderOverride() = std::move(folder);
}

const std::string& ProtectFolder() {
    // A folder that has been set always wins; otherwise the user's config folder is looked up
    // once, on the first call, and kept.
    if (const auto& set = ProtectFolderOverride()) return *set;
    static const std::string folder = qv::fs::UserConfigFolder();
    return folder;
}

std::uint32_t PriorityLevelToClass(std::int32_t level) {
    // Levels 1 to 6 rise from idle to realtime; for example 5 gives high, and 0 or 7 gives normal.
    switch (level) {
        case 1:
            return IDLE_PRIORITY_CLASS;
        case 2:
            return BELOW_NORMAL_PRIORITY_CLASS;
        case 3:
            return NORMAL_PRIORITY_CLASS;
        case 4:
            return ABOVE_NORMAL_PRIORITY_CLASS;
        case 5:
            return HIGH_PRIORITY_CLASS;
        case 6:
            return REALTIME_PRIORITY_CLASS;
        default:
            return NORMAL_PRIORITY_CLASS;
    }
}

void SetBubblePopLevel(std::int32_t level) {
    static constexpr float kFactors[11] = {0.0f, 0.5f, 1.0f, 2.0f, 4.0f, 5.0f,
                                           6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
    // The level is clamped to 0..10 before indexing; for example 3 gives 2.0, -4 gives 0.0 and 15
    // gives 10.0.
    if (level < 0) level = 0;
    if (level > 10) level = 10;
    BubblePopLevel = level;
    BubblePopFactor = kFactors[level];
}

std::int32_t GameSystem::LoadSettings() {
    ParseFileInfo info;
    char path[kMaxPath];
    qv::fs::JoinDataPath(path, sizeof path, PlayerDirectory, "", kSettingsFileName);
    info.fileName = path;
    NUV_File file(path, "rt", 3);
    if (!file.IsOpen()) {
        // The file is closed before the read error is raised.
        file.Close();
        RaiseReadError(info, kReadErrOpen);
    }
    info.file = &file;

    ReadKeyValue(file, info, "GETDH", ",%d", &GetDh);
    ReadKeyValue(file, info, "EULA", ",%d", &Eula);
    ReadKeyValue(file, info, "SHOWFPS", ",%d", &ShowFps);
    ReadKeyValue(file, info, "FULLSCREEN", ",%d", &FullScreen);
    // Full screen turns the frame counter off, whatever its own line says.
    if (FullScreen != 0) ShowFps = 0;
    // The same local holds both the priority level and the bubble level; each read overwrites it
    // before it is used.
    std::int32_t level = 0;
    ReadKeyValue(file, info, "PRIORITYLEVEL", ",%d", &level);
    PriorityClass = PriorityLevelToClass(level);
    ReadKeyValue(file, info, "DEBUGREPORT", ",%d", &DebugReport);
    ReadKeyValue(file, info, "IPURL_DOMAIN", ",%255s", IpUrlDomain);
    ReadKeyValue(file, info, "IPURL_DIR", ",%255s", IpUrlDir);
    ReadKeyValue(file, info, "BUBBLEPOPLEVEL", ",%d", &level);
    SetBubblePopLevel(level);
    ReadKeyValue(file, info, "SOUNDLEVEL", ",%d", &SoundLevel);

    char raw[kDefinitionLineSize];
    ReadAccountValue(file, info, "HSUSERNAME", raw);
    // Up to 15 bytes, the rest is cut; never inside a double-byte character.
    const std::size_t nameBytes = qv::text::Cp932TruncateLength(raw, sizeof HsUserName - 1);
    std::memcpy(HsUserName, raw, nameBytes);
    HsUserName[nameBytes] = '\0';
    ReadAccountValue(file, info, "HSPASS", raw);
    // A protected value is unprotected with the per-user key from ProtectFolder; any other value
    // is stored as it stands.
    if (qv::protect::Protector::LooksProtected(raw)) {
        // A value protected for someone else, or damaged, gives the empty password.
        const qv::protect::Protector protector(ProtectFolder());
        const std::optional<std::string> plain = protector.Unprotect(raw);
        CopyBounded(HsPass, sizeof HsPass, plain ? plain->c_str() : "");
    } else {
        CopyBounded(HsPass, sizeof HsPass, raw);
    }
    // The raw account text and the parser's last line are wiped, so the password's text does not
    // stay in either buffer.
    std::memset(raw, 0, sizeof raw);
    std::memset(info.lastLine, 0, sizeof info.lastLine);
    file.Close();
    // Reaching the end always returns 1.
    return 1;
}
