// Keeps effect, power-meter and template files in memory after their first load and writes
// a fresh temporary copy for every open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "base/NuvFile.h"
#include "base/ReadError.h"

enum DataFileKind : std::uint8_t {
    kDataFileEffect = 1,
    kDataFilePowerMeter = 2,
    kDataFileTemplate = 3,
};

struct DataFileRecord {
    DataFileRecord();
    ~DataFileRecord();
    DataFileRecord(const DataFileRecord&) = delete;
    DataFileRecord& operator=(const DataFileRecord&) = delete;

    // Writes the bytes to a temporary copy and opens it for reading ("rt").
    NUV_File& ReopenInTemp(char* path, std::size_t cap, ParseFileInfo& info);

    NUV_File file;
    char baseName[256];
    std::uint32_t size;
    std::unique_ptr<std::uint8_t[]> data;
};

class DataFileBucket {
  public:
    explicit DataFileBucket(std::uint8_t kind) : kind_(kind) {}
    NUV_File& Open(char* path, std::size_t cap, ParseFileInfo& info);
    NUV_File& Load(char* path, std::size_t cap, ParseFileInfo& info);
    std::uint8_t Kind() const { return kind_; }
    std::size_t Count() const { return records_.size(); }
    void Clear() { records_.clear(); }

  private:
    std::uint8_t kind_;
    std::list<DataFileRecord> records_;  // load order; nodes never move
};

class DataFileCache {
  public:
    DataFileCache() = default;
    DataFileCache(const DataFileCache&) = delete;
    DataFileCache& operator=(const DataFileCache&) = delete;

    // Returns the record's file, open in text mode at the start of a fresh copy; path then
    // names the copy. The caller reads and closes it. Raises code 1 on failure.
    NUV_File& Open(std::uint8_t kind, char* path, std::size_t cap, ParseFileInfo& info);
    // Number of files held for a kind (0 for an unknown kind).
    std::size_t Count(std::uint8_t kind) const;
    // Forgets every file (tests only; the program keeps them for the whole run).
    void Clear();

  private:
    const DataFileBucket* BucketOf(std::uint8_t kind) const;
    // Declared in kind order, so they are released templates first, effects last.
    DataFileBucket effects_{kDataFileEffect};
    DataFileBucket meters_{kDataFilePowerMeter};
    DataFileBucket templates_{kDataFileTemplate};
};

extern DataFileCache TheDataFileCache;
