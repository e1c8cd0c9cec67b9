// Key-line reading and the read-error box.
#include "base/ReadError.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "base/ShellGlobals.h"
#include "platform/text/Cp932.h"
#include "platform/ui/MessageBox.h"

namespace {

// Null until the shell installs its shutdown; until then a report only shows the box.
std::atomic<void (*)()> g_shutdown{nullptr};
// Set by every fatal report and never cleared; FatalReadErrorReported reads it back.
std::atomic<bool> g_fatalShown{false};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Two passes: vsnprintf with a null buffer measures the length, and the va_copy made beforehand
// feeds the second pass, since args is spent after the first. For "%d" with 42, n is 2, the buffer
// grows to 3 for the terminator and is trimmed back to 2. A zero or negative n gives an empty
// string.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}

// Checks only the byte pattern: a lead byte of form 110xxxxx, 1110xxxx or 11110xxx must be
// followed by 1, 2 or 3 bytes of form 10xxxxxx; any other byte at or above 0x80 fails.
bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        if (c >= 0x80) {
            if ((c & 0xE0) == 0xC0)
                extra = 1;
            else if ((c & 0xF0) == 0xE0)
                extra = 2;
            else if ((c & 0xF8) == 0xF0)
                extra = 3;
            else
                return false;
        }
        // Fails when the string ends before all the continuation bytes; for an ASCII byte extra is
        // 0, so this never fires.
        if (s.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// Lines of a definition file may be in the Japanese code page; the box wants UTF-8.
std::string ForDisplay(std::string_view raw) {
    // Text that passes the check is shown as is. Otherwise it is converted from code page 932, and
    // if that fails, each byte at or above 0x80 becomes '?'.
    if (IsValidUtf8(raw)) return std::string(raw);
    if (auto converted = qv::text::Cp932ToUtf8(raw)) return *converted;
    std::string out(raw);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    return out;
}

}  // namespace

const char* FileReadErrorText(std::int32_t code) {
    switch (code) {
        case kReadErrOpen:
            return "ﾌｧｲﾙを開けませんでした。";
        case kReadErrEofAtKey:
            return "ｺﾒﾝﾄ行の読み込み中にﾌｧｲﾙ終端に達しました。";
        case kReadErrNotOpenAtKey:
            return "ｺﾒﾝﾄ行の読み込み中にﾌｧｲﾙ読み込みｴﾗｰが発生しました。";
        case kReadErrKeyMismatch:
            return "ﾄｰｸﾝﾌﾞﾛｯｸの記述不一致。";
        case kReadErrNoNextLine:
            return "該当ﾌﾟﾛｯｸ要素直後の行を読み込み中にｴﾗｰが発生しました。";
        case kReadErrTemplateName:
            return "ﾃﾝﾌﾟﾚｰﾄﾌｧｲﾙ名の記述が正しくありません。";
        case kReadErrPlayerParts:
            return "ﾌﾟﾚｲﾔｰ関連ｵﾌﾞｼﾞｪｸﾄの作成中にｴﾗｰが発生しました。";
        case kReadErrBadValue:
            return "値が範囲外です。";
        case kReadErrTextureObject:
            return "ﾃｸｽﾁｬｵﾌﾞｼﾞｪｸﾄの作成中にｴﾗｰが発生しました。";
        case kReadErrTextureResource:
            return "ﾃｸｽﾁｬﾘｿｰｽｵﾌﾞｼﾞｪｸﾄの作成中にｴﾗｰが発生しました。";
        default:
            return "不明です。";
    }
}

std::unique_ptr<ParseFileInfo> ParseFileInfo::Clone() const {
    // The copy carries code, fileName, lineNumber, lastKey and lastLine.
    auto copy = std::make_unique<ParseFileInfo>(*this);
    copy->file = nullptr;  // the reader's file closes itself as the reader unwinds
    return copy;
}

PFI_ScanfFormErr::PFI_ScanfFormErr(const ParseFileInfo& record, std::int32_t converted)
    : ParseFileInfo(record), converted(converted) {}

// Keeps the derived type, so the dynamic_cast in MessageText still finds converted.
std::unique_ptr<ParseFileInfo> PFI_ScanfFormErr::Clone() const {
    auto copy = std::make_unique<PFI_ScanfFormErr>(*this);
    copy->file = nullptr;
    return copy;
}

EXEP_BasicErrAtFileRead::EXEP_BasicErrAtFileRead(std::unique_ptr<ParseFileInfo> record)
    : record_(std::move(record)) {}

std::string EXEP_BasicErrAtFileRead::MessageText() const {
    if (!record_) return {};
    const ParseFileInfo& info = *record_;
    char lastLine[kDefinitionLineSize];
    // A copy is stripped, so the record's buffer stays as read; the forced terminator keeps the
    // copy a C string even when the buffer was full.
    std::memcpy(lastLine, info.lastLine, sizeof lastLine);
    lastLine[sizeof lastLine - 1] = '\0';
    StripNewline(lastLine);
    // A record raised before any key line matched has no lastKey and shows "(null)".
    const std::string key = info.lastKey ? *info.lastKey : "(null)";
    std::string text = Format(
        "「%s」\nﾌｧｲﾙを読み込み中にｴﾗｰが発生しました。\n\n行番号 ⇒\t\t  %d\n最終ﾌﾞﾛｯｸ要素 ⇒\t  「 "
        "%s "
        "」\n最終読み込みﾊﾞｯﾌｧ ⇒ 「 %s 」",
        ForDisplay(info.fileName).c_str(), static_cast<int>(info.lineNumber),
        ForDisplay(key).c_str(), ForDisplay(lastLine).c_str());
    const char* reason = FileReadErrorText(info.code);
    // A scan failure appends the converted count and replaces the reason, because RaiseScanError
    // leaves code at whatever the record held.
    if (const auto* scan = dynamic_cast<const PFI_ScanfFormErr*>(&info)) {
        text = Format("%s\n\n直前に成功した読み込み要素数 ⇒ %d", text.c_str(),
                      static_cast<int>(scan->converted));
        reason = "ﾌﾞﾛｯｸ内のﾃﾞｰﾀ数が少ない、もしくはﾃﾞｰﾀ型の不一致。";
    }
    return Format("%s\n\nｴﾗｰの理由 ⇒ %s", text.c_str(), reason);
}

void EXEP_BasicErrAtFileRead::ShowMessage() const {
    const std::string text = MessageText();
    // The box is modal and blocks until dismissed; MainWindowHandle is null before the window
    // exists.
    MessageBox(MainWindowHandle, text.c_str(), "ﾌｧｲﾙ読み込み時ｴﾗｰ", MB_OK | MB_ICONHAND);
}

// The record is dropped after the box, so calling Report again on the same error returns at the
// first line.
void EXEP_BasicErrAtFileRead::Report() {
    if (!record_) return;
    ShowMessage();
    record_.reset();
}

void RaiseReadError(ParseFileInfo& info, std::int32_t code) {
    // The code is written into the reader's own record before cloning, so the caller's record
    // keeps it too.
    info.code = code;
    throw EXEP_BasicErrAtFileRead(info.Clone());
}

void RaiseScanError(const ParseFileInfo& info, std::int32_t converted) {
    throw EXEP_BasicErrAtFileRead(PFI_ScanfFormErr(info, converted).Clone());
}

std::int32_t ReadNextDataLine(char* out, std::size_t outSize, NUV_File& file,
                              const char* commentPrefix) {
    std::int32_t skipped = 0;
    // 0 stands for "not open" and 1 for "ended"; ReadSkippingLine turns them into codes 3 and 2.
    if (!file.IsOpen()) throw NUV_Except{0};
    const std::size_t prefixLen = commentPrefix ? std::strlen(commentPrefix) : 0;
    char line[kDefinitionLineSize];
    for (;;) {
        if (file.IsEof()) throw NUV_Except{1};
        // Remembering the position lets the check below catch a read that consumed nothing.
        const std::int64_t before = file.Position();
        line[0] = '\0';
        file.ReadLines(1, line, sizeof line);
        // A stream that cannot move on has nothing more to give: treat it as its end.
        if (file.IsOpen() && file.Position() == before) throw NUV_Except{1};
        // Only a line that is exactly a newline counts as blank, and a comment must start at
        // column 0; a line of spaces or an indented comment is data.
        const bool blank = std::strcmp(line, "\n") == 0;
        const bool comment = prefixLen > 0 && std::strncmp(line, commentPrefix, prefixLen) == 0;
        if (!blank && !comment) break;
        ++skipped;
        // The read may have closed the file; the search then ends as "not open".
        if (!file.IsOpen()) throw NUV_Except{0};
    }
    if (out != nullptr && outSize > 0) {
        // A line longer than outSize - 1 is cut: with outSize 256, 255 characters are kept.
        std::strncpy(out, line, outSize - 1);
        out[outSize - 1] = '\0';
    }
    return skipped;
}

std::int32_t StripNewline(char* text) {
    if (text == nullptr) return -1;
    const std::size_t n = std::strlen(text);
    // Only one newline goes: "a\n\n" becomes "a\n" and returns 1; an empty string returns 0.
    if (n == 0 || text[n - 1] != '\n') return 0;
    text[n - 1] = '\0';
    return 1;
}

void ReadDirectLine(NUV_File& file, ParseFileInfo& info) {
    if (!file.ReadLines(1, info.lastLine, sizeof info.lastLine)) {
        RaiseReadError(info, kReadErrNoNextLine);
    }
    // Advanced only after a successful read, so a failure reports the count of lines read so far.
    info.lineNumber += 1;
}

void ReadSkippingLine(NUV_File& file, ParseFileInfo& info) {
    try {
        const std::int32_t skipped =
            ReadNextDataLine(info.lastLine, sizeof info.lastLine, file, "//");
        // Skipped lines plus the data line: two comment lines and then the key line add 3.
        info.lineNumber += skipped + 1;
    } catch (const NUV_Except& e) {
        // Value 0 gives code 3 (not open); any other value gives code 2 (ended).
        RaiseReadError(info, e.value == 0 ? kReadErrNotOpenAtKey : kReadErrEofAtKey);
    }
}

void ReadKeyLine(NUV_File& file, ParseFileInfo& info, const char* key, KeyLine where) {
    if (where == KeyLine::kDirect) {
        ReadDirectLine(file, info);
    } else {
        ReadSkippingLine(file, info);
    }
    // The key may stand anywhere in the line, not only at its start. lastKey changes only after a
    // match, so a mismatch report shows the previous key.
    if (std::strstr(info.lastLine, key) == nullptr) RaiseReadError(info, kReadErrKeyMismatch);
    info.lastKey = key;
    // The value line: lineNumber keeps naming the key line when it is missing.
    if (!file.ReadLines(1, info.lastLine, sizeof info.lastLine)) {
        RaiseReadError(info, kReadErrNoNextLine);
    }
    info.lineNumber += 1;
}

void ReportFatalFileReadError(EXEP_BasicErrAtFileRead& error) {
    // Set before the box, and the shutdown hook runs only after the box is dismissed.
    g_fatalShown.store(true);
    error.Report();
    if (void (*shutdown)() = g_shutdown.load()) shutdown();
}

void EndOnFatalReadError(EXEP_BasicErrAtFileRead& error) {
    ReportFatalFileReadError(error);
    // Clearing IsRunning ends the message loop once control returns to it.
    IsRunning = 0;
}

void SetFatalReadErrorShutdown(void (*shutdown)()) {
    g_shutdown.store(shutdown);
}

bool FatalReadErrorReported() {
    return g_fatalShown.load();
}
