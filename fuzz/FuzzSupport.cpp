#include "FuzzSupport.h"

#include <cstdio>
#include <optional>

#include "base/ShellGlobals.h"
#include "platform/fs/Folders.h"
#include "platform/ui/MessageBox.h"

namespace qv::fuzz {
namespace {

class SilentBoxes : public qv::ui::MessageBoxBackend {
public:
    int Show(const qv::ui::MessageBoxRequest& request) override { return qv::ui::DefaultAnswer(request.style); }
};

}  // namespace

const std::string& Folder() {
    static SilentBoxes boxes;
    static std::optional<qv::fs::PrivateTempFolder> folder = [] {
        auto made = qv::fs::PrivateTempFolder::Create();
        if (!made) std::abort();
        SetShellFolder(BaseDirectory, made->Path().c_str());
        SetShellFolder(TempDirectory, made->Path().c_str());
        qv::ui::SetMessageBoxBackend(&boxes);
        return made;
    }();
    return folder->Path();
}

void WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace qv::fuzz
