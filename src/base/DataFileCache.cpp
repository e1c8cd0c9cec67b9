// The data-file cache: bytes held per file name, a fresh temporary copy per open.
#include "base/DataFileCache.h"

#include <cstring>

#include "base/ShellGlobals.h"

DataFileCache TheDataFileCache;

namespace {

// Returns a pointer into path just past its last '/', or path itself when there is none; nothing
// is copied. For example, "Effect/a.txt" gives "a.txt".
const char* FileNamePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

DataFileRecord::DataFileRecord() : baseName{}, size(0) {}

DataFileRecord::~DataFileRecord() {
    data.reset();
    size = 0;
    file.Close();
}

// Builds TempDirectory followed by baseName into path, writes the held bytes there in "wb" and
// then reopens that same name (null) as "rt", so the caller reads a fresh copy from its start.
// Advance 3 lets both reads and writes move the position.
NUV_File& DataFileRecord::ReopenInTemp(char* path, std::size_t cap, ParseFileInfo& info) {
    const int n = std::snprintf(path, cap, "%s%s", TempDirectory, baseName);
    // Set before any check, so every error below reports the copy's name, not the source path.
    info.fileName = std::string(TempDirectory) + baseName;
    if (n < 0 || static_cast<std::size_t>(n) >= cap) RaiseReadError(info, kReadErrOpen);
    file.Close();
    if (!file.Open(path, "wb")) RaiseReadError(info, kReadErrOpen);
    file.SetAdvance(3);
    // A record of size 0 writes nothing and leaves an empty copy.
    if (size > 0 && file.WriteBinary(data.get(), size) != size) {
        file.Close();
        RaiseReadError(info, kReadErrOpen);
    }
    file.Reopen(nullptr, "rt");
    if (!file.IsOpen()) RaiseReadError(info, kReadErrOpen);
    file.SetAdvance(3);
    return file;
}

// Records are matched on the file-name part alone, so two paths in different folders with the same
// name share the record loaded first.
NUV_File& DataFileBucket::Open(char* path, std::size_t cap, ParseFileInfo& info) {
    const char* name = FileNamePart(path);
    for (DataFileRecord& record : records_) {
        if (std::strcmp(record.baseName, name) == 0) return record.ReopenInTemp(path, cap, info);
    }
    return Load(path, cap, info);
}

NUV_File& DataFileBucket::Load(char* path, std::size_t cap, ParseFileInfo& info) {
    // The record is added before loading so the file is read straight into its list node. List
    // nodes never move, so returned references stay valid as more files load. It is popped again
    // on every failure.
    DataFileRecord& record = records_.emplace_back();
    info.fileName = path;
    const char* name = FileNamePart(path);
    // The name needs room for its terminator in baseName, so at most 255 bytes.
    const bool fits = std::strlen(name) < sizeof record.baseName;
    if (!fits || !record.file.Open(path, "rb")) {
        records_.pop_back();
        RaiseReadError(info, kReadErrOpen);
    }
    record.file.SetAdvance(3);
    std::memcpy(record.baseName, name, std::strlen(name) + 1);
    const std::int32_t length = record.file.GetLength();
    // A negative length counts as 0, and the buffer gets at least one byte.
    record.size = length > 0 ? static_cast<std::uint32_t>(length) : 0;
    record.data = std::make_unique<std::uint8_t[]>(record.size > 0 ? record.size : 1);
    const std::size_t got = record.file.ReadBinary(record.data.get(), record.size);
    // Closed before the size check, because ReopenInTemp reuses this same NUV_File for the copy.
    record.file.Close();
    if (got != record.size) {
        records_.pop_back();
        RaiseReadError(info, kReadErrOpen);
    }
    return record.ReopenInTemp(path, cap, info);
}

const DataFileBucket* DataFileCache::BucketOf(std::uint8_t kind) const {
    switch (kind) {
        case kDataFileEffect:
            return &effects_;
        case kDataFilePowerMeter:
            return &meters_;
        case kDataFileTemplate:
            return &templates_;
        default:
            return nullptr;
    }
}

// An unknown kind raises with the original path as the file name.
NUV_File& DataFileCache::Open(std::uint8_t kind, char* path, std::size_t cap, ParseFileInfo& info) {
    auto* bucket = const_cast<DataFileBucket*>(BucketOf(kind));
    if (bucket == nullptr) {
        info.fileName = path;
        RaiseReadError(info, kReadErrOpen);
    }
    return bucket->Open(path, cap, info);
}

std::size_t DataFileCache::Count(std::uint8_t kind) const {
    const DataFileBucket* bucket = BucketOf(kind);
    return bucket ? bucket->Count() : 0;
}

// Destroying each record closes its file and frees its bytes.
void DataFileCache::Clear() {
    templates_.Clear();
    meters_.Clear();
    effects_.Clear();
}
