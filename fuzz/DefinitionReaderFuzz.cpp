// The key-line reader and the reading step on arbitrary text, with the value formats the
// readers use.
#include <cstring>

#include "FuzzSupport.h"
#include "base/ReadError.h"

// Writing the input first also runs Folder's one-time setup, so the report below goes to the
// silent boxes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::WriteInput("def.txt", data, size);
    const std::string path = qv::fuzz::Folder() + "def.txt";
    NUV_File file(path.c_str(), "rt", 3);
    ParseFileInfo info;
    info.fileName = path;
    info.file = &file;
    try {
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        float f = 0;
        char name[256];
        // At most 64 rounds of the four reads bound the work for each input; a read error ends
        // them early through the catch.
        for (int block = 0; block < 64; ++block) {
            ReadKeyValue(file, info, "Info", ",%d,%d,%d,%d,%d", &a, &b, &c, &d, &e);
            // %255s leaves name's last byte for the terminator.
            ReadKeyValue(file, info, "Name", ",%255s", name);
            ReadKeyLine(file, info, "Value", KeyLine::kDirect);
            ScanValueLine(info, 2, ",%f,%d", &f, &a);
        }
    } catch (EXEP_BasicErrAtFileRead& error) {
        const std::string text = error.MessageText();
        // Every read error must carry message text; an empty one stops the run as a crash.
        if (text.empty()) __builtin_trap();
        error.Report();
    }
    return 0;
}
