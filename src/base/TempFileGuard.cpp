// Deleting a loader's temporary copy on every way out.
#include "base/TempFileGuard.h"

#include "platform/fs/Paths.h"

TempFileGuard::~TempFileGuard() {
    if (path_ != nullptr && path_[0] != '\0')
        qv::fs::DeleteFile(path_);  // a failed delete is ignored
}
