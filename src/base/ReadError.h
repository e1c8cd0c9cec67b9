// Definition-file reading: the key-line reader, the reading step every reader repeats, the
// error record a reader keeps, and the exceptions that carry a read failure to the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/NuvFile.h"

// The line reader's exception: 0 the file is not open, 1 it ended before a key line.
struct NUV_Except {
    std::int32_t value;
};

enum FileReadErrorCode : std::int32_t {
    kReadErrOpen = 1,
    kReadErrEofAtKey = 2,
    kReadErrNotOpenAtKey = 3,
    kReadErrKeyMismatch = 4,
    kReadErrNoNextLine = 5,
    kReadErrTemplateName = 6,
    kReadErrPlayerParts = 7,
    kReadErrBadValue = 8,
    kReadErrTextureObject = 101,
    kReadErrTextureResource = 102,
};

// The reason text of a code ("不明です。" for codes without one).
const char* FileReadErrorText(std::int32_t code);

inline constexpr std::size_t kDefinitionLineSize = 256;  // 255 characters and the terminator

// What a reader knows about where it is; the reader's line buffer lives here.
class ParseFileInfo {
  public:
    ParseFileInfo() = default;
    ParseFileInfo(const ParseFileInfo&) = default;
    ParseFileInfo& operator=(const ParseFileInfo&) = default;
    virtual ~ParseFileInfo() = default;
    virtual void Tag() const {}  // gives the record a run-time type
    virtual std::unique_ptr<ParseFileInfo> Clone() const;

    std::int32_t code = 0;
    std::string fileName;
    NUV_File* file = nullptr;  // the reader's open file; never carried by a raised copy
    std::int32_t lineNumber = 0;
    std::optional<std::string> lastKey;
    char lastLine[kDefinitionLineSize] = {};
};

// A value line that converted fewer fields than its reader needs.
class PFI_ScanfFormErr : public ParseFileInfo {
  public:
    PFI_ScanfFormErr(const ParseFileInfo& record, std::int32_t converted);
    std::unique_ptr<ParseFileInfo> Clone() const override;

    std::int32_t converted;
};

// Carries a copy of the reader's record out of the reader. Report shows the read-error box
// once: the record is consumed, so a second Report of the same error shows nothing.
class EXEP_BasicErrAtFileRead {
  public:
    EXEP_BasicErrAtFileRead() = default;
    explicit EXEP_BasicErrAtFileRead(std::unique_ptr<ParseFileInfo> record);
    EXEP_BasicErrAtFileRead(EXEP_BasicErrAtFileRead&&) noexcept = default;
    EXEP_BasicErrAtFileRead& operator=(EXEP_BasicErrAtFileRead&&) noexcept = default;
    virtual ~EXEP_BasicErrAtFileRead() = default;

    virtual void Report();
    const ParseFileInfo* Record() const { return record_.get(); }
    // The text of the box, as Report would show it (empty once reported).
    std::string MessageText() const;

  private:
    void ShowMessage() const;
    std::unique_ptr<ParseFileInfo> record_;
};

// Raises the record's failure with the given code.
[[noreturn]] void RaiseReadError(ParseFileInfo& info, std::int32_t code);
// Raises a scan failure with the count the scan returned.
[[noreturn]] void RaiseScanError(const ParseFileInfo& info, std::int32_t converted);

// Reads lines until one is neither blank nor a comment; copies it into out (capacity
// outSize) and returns how many lines it skipped. Throws NUV_Except.
std::int32_t ReadNextDataLine(char* out, std::size_t outSize, NUV_File& file,
                              const char* commentPrefix);

// Removes one trailing newline: 1 removed, 0 none, -1 for null.
std::int32_t StripNewline(char* text);

enum class KeyLine {
    kAfterComments,  // comments and blank lines may stand before the key line
    kDirect,         // the key line follows the previous value line directly
};

// Reads the next line that is neither blank nor a comment into info.lastLine and counts the
// lines it consumed; codes 2 and 3 when there is none.
void ReadSkippingLine(NUV_File& file, ParseFileInfo& info);

// The reading step: finds the key line, checks it holds key, reads the value line into
// info.lastLine. Raises the codes 2 to 5 on the way.
void ReadKeyLine(NUV_File& file, ParseFileInfo& info, const char* key,
                 KeyLine where = KeyLine::kAfterComments);

// Reads the next line (no skipping) into info.lastLine; code 5 when the file has ended.
void ReadDirectLine(NUV_File& file, ParseFileInfo& info);

// Scans info.lastLine with format; raises a scan failure when fewer than needed fields
// were converted. Formats with %s must give a width that fits their buffer.
template <typename... Out>
void ScanValueLine(const ParseFileInfo& info, int needed, const char* format, Out*... out) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int converted = std::sscanf(info.lastLine, format, out...);
#pragma GCC diagnostic pop
    if (converted < needed) RaiseScanError(info, converted);
}

// Reading step and scan in one.
template <typename... Out>
void ReadKeyValue(NUV_File& file, ParseFileInfo& info, const char* key, const char* format,
                  Out*... out) {
    ReadKeyLine(file, info, key);
    ScanValueLine(info, static_cast<int>(sizeof...(Out)), format, out...);
}

// The loaders' common handler: shows the box (once) and shuts the devices down.
void ReportFatalFileReadError(EXEP_BasicErrAtFileRead& error);
// A read error while the message loop runs: the report, then the loop ends (IsRunning = 0)
// and the teardown follows.
void EndOnFatalReadError(EXEP_BasicErrAtFileRead& error);
// The shell installs its device shutdown here; until then a read error only shows its box.
void SetFatalReadErrorShutdown(void (*shutdown)());
// Whether a fatal read error has been reported in this process (the program's exit status).
bool FatalReadErrorReported();
