// The server's store behind a small interface: accounts, the counted plays and records of their
// uploads, and the registrations per address. SqliteStore keeps them durably; MemoryStore keeps
// nothing past the process (the benchmark's floor, tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "highscore/HighScoreTable.h"

namespace qv::server {

struct Account {
    std::int64_t id = 0;
    std::string name;  // code page 932 bytes
    std::string hash;  // the password's Argon2id string
    bool banned = false;
    std::int64_t created = 0;  // seconds since the epoch
};

// What an account's upload counts: a row of a table, or one of its records. Kept as the bytes
// of the file, so that "the same play" is the same bytes.
struct CountedPlay {
    std::uint8_t stage = 0;
    std::int32_t score = 0;
    CatchStats stats{};
};

enum class RecordClass : std::uint8_t { kCombo = 0, kCatch = 1, kParalysis = 2 };

struct CountedRecord {
    std::uint8_t stage = 0;
    RecordClass cls = RecordClass::kCombo;
    std::uint32_t id = 0;  // the combo's level or the record's id
    std::int32_t best = 0;
    std::vector<std::uint8_t> body;  // the stored record's bytes (52 or 24)
};

struct Upload {
    std::vector<CountedPlay> plays;
    std::vector<CountedRecord> records;
};

// One stored play or record with its account, in the order they were stored.
struct StoredItem {
    std::int64_t account = 0;
    std::string name;
    bool isPlay = true;
    CountedPlay play;
    CountedRecord record;
};

class Store {
  public:
    virtual ~Store() = default;

    virtual std::optional<Account> FindAccount(const std::string& name) = 0;
    // False when the name is taken (or on a failure: *failed set).
    virtual bool CreateAccount(const std::string& name, const std::string& hash, std::int64_t now,
                               bool* failed) = 0;
    // Names issued to the address since the time; and noting one issued now.
    virtual std::optional<std::size_t> RegistrationsSince(const std::string& address,
                                                          std::int64_t since) = 0;
    virtual bool NoteRegistration(const std::string& address, std::int64_t now) = 0;
    // One transaction: the plays and records not yet stored for the account; for each play,
    // then each record, whether it was new; nullopt when nothing could be stored (then nothing
    // was).
    virtual std::optional<std::vector<bool>> AddUpload(std::int64_t account,
                                                       const Upload& upload) = 0;
    // Several uploads with one commit (group commit): for each, what AddUpload gives. One that
    // cannot be stored leaves the others stored; a commit that fails stores none. By default
    // each in a transaction of its own.
    virtual std::vector<std::optional<std::vector<bool>>> AddUploads(
        const std::vector<std::pair<std::int64_t, const Upload*>>& uploads) {
        std::vector<std::optional<std::vector<bool>>> out;
        for (const auto& [account, upload] : uploads) out.push_back(AddUpload(account, *upload));
        return out;
    }
    // Every play and record of the accounts not banned, in the order stored.
    virtual bool ForEachItem(const std::function<void(const StoredItem&)>& visit) = 0;
    virtual std::vector<Account> ListAccounts() = 0;
    // False when there is no such account.
    virtual bool SetBanned(const std::string& name, bool banned) = 0;
    virtual bool RemoveAccount(const std::string& name) = 0;
    // Whether another process changed the store since the last call.
    virtual bool ChangedElsewhere() = 0;
    // A consistent copy in a new file.
    virtual bool Backup(const std::string& path, std::string* error) = 0;
    // The store's own check (SQLite's integrity_check) and its counts, one line; false when the
    // check finds damage.
    virtual bool Check(std::string* report) = 0;
    // Seeds many accounts at once, without hashing (benchmarks): name, one play per stage.
    virtual bool Seed(const std::vector<std::pair<std::string, Upload>>& accounts) = 0;
};

// Opens (or makes) the store in the folder: nullptr with the reason on failure.
std::unique_ptr<Store> OpenSqliteStore(const std::string& folder, std::string* error);
std::unique_ptr<Store> MakeMemoryStore();

inline constexpr char kStoreFileName[] = "highscores.sqlite3";
inline constexpr int kSchemaVersion = 1;

}  // namespace qv::server
