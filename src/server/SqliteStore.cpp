// The store in one SQLite file: WAL, each upload one transaction (or a savepoint of a group's
// one), the schema's version in user_version with the steps that bring an older file up to
// date.
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "server/Store.h"

namespace qv::server {

namespace {

// The steps from each version to the next; the first makes a new file.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE accounts ("
    "  id INTEGER PRIMARY KEY,"
    "  name BLOB NOT NULL UNIQUE,"
    "  hash TEXT NOT NULL,"
    "  banned INTEGER NOT NULL DEFAULT 0,"
    "  created INTEGER NOT NULL);"
    "CREATE TABLE registrations (address TEXT NOT NULL, at INTEGER NOT NULL);"
    "CREATE INDEX registrations_by_address ON registrations (address, at);"
    "CREATE TABLE plays ("
    "  seq INTEGER PRIMARY KEY,"
    "  account INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,"
    "  stage INTEGER NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  stats BLOB NOT NULL,"
    "  UNIQUE (account, stage, score, stats));"
    "CREATE TABLE records ("
    "  seq INTEGER PRIMARY KEY,"
    "  account INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,"
    "  stage INTEGER NOT NULL,"
    "  class INTEGER NOT NULL,"
    "  id INTEGER NOT NULL,"
    "  best INTEGER NOT NULL,"
    "  body BLOB NOT NULL,"
    "  UNIQUE (account, stage, class, body));",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

// A prepared statement reset on leaving the scope.
class Use {
  public:
    explicit Use(sqlite3_stmt* s) : s_(s) {}
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* get() const { return s_; }

  private:
    sqlite3_stmt* s_;
};

void BindBlob(sqlite3_stmt* s, int i, const void* data, std::size_t size) {
    sqlite3_bind_blob64(s, i, size == 0 ? "" : data, size, SQLITE_TRANSIENT);
}
void BindText(sqlite3_stmt* s, int i, const std::string& t) {
    BindBlob(s, i, t.data(), t.size());
}
std::string ColumnBytes(sqlite3_stmt* s, int i) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
    const int n = sqlite3_column_bytes(s, i);
    return p == nullptr ? std::string() : std::string(p, static_cast<std::size_t>(n));
}

class SqliteStore final : public Store {
  public:
    bool Open(const std::string& folder, std::string* error) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string path = (std::filesystem::path(folder) / kStoreFileName).string();
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(
            path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        // db_ takes the handle even when opening fails, because sqlite3_open_v2 can hand back a
        // connection that carries the error message and still has to be closed.
        db_.reset(raw);
        if (rc != SQLITE_OK) {
            *error = path + ": " + (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
            return false;
        }
        // A lock held by another connection is waited on for up to 5000 ms before a statement
        // gives up with SQLITE_BUSY.
        sqlite3_busy_timeout(db_.get(), 5000);
        // WAL lets readers go on while one writer commits, and FULL syncs every commit.
        // foreign_keys has to be switched on for each connection, or ON DELETE CASCADE would not
        // remove an account's plays and records.
        if (!Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                  "PRAGMA foreign_keys = ON;",
                  error) ||
            !Migrate(error)) {
            *error = path + ": " + *error;
            return false;
        }
        // Statements are prepared only after Migrate, because they name tables that only a
        // migration step creates.
        return Prepare(error);
    }

    // A missing name and a failing step both give nullopt.
    std::optional<Account> FindAccount(const std::string& name) override {
        Use q(find_.get());
        BindText(q.get(), 1, name);
        if (sqlite3_step(q.get()) != SQLITE_ROW) return std::nullopt;
        return ReadAccount(q.get());
    }

    // The return is true when the row was inserted. It is false with *failed false when the name
    // is already taken, and false with *failed true on any other error. The hash is bound as text
    // up to its first NUL, while the name is bound as a blob.
    bool CreateAccount(const std::string& name, const std::string& hash, std::int64_t now,
                       bool* failed) override {
        *failed = false;
        Use q(create_.get());
        BindText(q.get(), 1, name);
        sqlite3_bind_text(q.get(), 2, hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(q.get(), 3, now);
        const int rc = sqlite3_step(q.get());
        if (rc == SQLITE_DONE) return true;
        // The extended code is needed here: the primary code SQLITE_CONSTRAINT alone would not
        // tell a UNIQUE clash from a NOT NULL one.
        if (sqlite3_extended_errcode(db_.get()) != SQLITE_CONSTRAINT_UNIQUE) *failed = true;
        return false;
    }

    // Counts this address's rows whose time is strictly after since. nullopt means the query
    // failed.
    std::optional<std::size_t> RegistrationsSince(const std::string& address,
                                                  std::int64_t since) override {
        Use q(countRegs_.get());
        sqlite3_bind_text(q.get(), 1, address.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(q.get(), 2, since);
        if (sqlite3_step(q.get()) != SQLITE_ROW) return std::nullopt;
        return static_cast<std::size_t>(sqlite3_column_int64(q.get(), 0));
    }

    // First deletes every address's rows older than one hour, whatever the prune step returns. For
    // example, with now 10000 the rows at 6400 or earlier go. A later RegistrationsSince looking
    // back more than an hour therefore sees only the last hour.
    bool NoteRegistration(const std::string& address, std::int64_t now) override {
        {
            Use q(pruneRegs_.get());
            sqlite3_bind_int64(q.get(), 1, now - 3600);
            sqlite3_step(q.get());
        }
        Use q(addReg_.get());
        sqlite3_bind_text(q.get(), 1, address.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(q.get(), 2, now);
        return sqlite3_step(q.get()) == SQLITE_DONE;
    }

    // BEGIN IMMEDIATE takes the write lock before any insert runs. The result holds one flag per
    // play and then one per record, true when the row was new. A duplicate is skipped by INSERT OR
    // IGNORE and gives false. On any error nothing is kept and the result is nullopt.
    std::optional<std::vector<bool>> AddUpload(std::int64_t account,
                                               const Upload& upload) override {
        std::string error;
        if (!Exec("BEGIN IMMEDIATE", &error)) return std::nullopt;
        std::vector<bool> added;
        bool ok = Insert(account, upload, &added);
        ok = ok && Exec("COMMIT", &error);
        if (!ok) {
            // The rollback's own error is ignored, since a failed step or COMMIT may already have
            // ended the transaction.
            Exec("ROLLBACK", &error);
            return std::nullopt;
        }
        return added;
    }

    // Each upload in a savepoint of the one transaction: one that fails is undone alone.
    std::vector<std::optional<std::vector<bool>>> AddUploads(
        const std::vector<std::pair<std::int64_t, const Upload*>>& uploads) override {
        // Every result starts as nullopt, so a failed BEGIN returns a slot for each upload with
        // none of them stored.
        std::vector<std::optional<std::vector<bool>>> out(uploads.size());
        std::string error;
        if (!Exec("BEGIN IMMEDIATE", &error)) return out;
        // whole stays true only while the outer transaction can still be committed.
        bool whole = true;
        for (std::size_t i = 0; i < uploads.size() && whole; ++i) {
            // The savepoint is released or rolled back before the next upload opens one, so the
            // same name is never nested.
            if (!Exec("SAVEPOINT upload", &error)) {
                whole = false;
                break;
            }
            std::vector<bool> added;
            if (Insert(uploads[i].first, *uploads[i].second, &added) &&
                Exec("RELEASE upload", &error)) {
                out[i] = std::move(added);
                continue;
            }
            // SQLite may have ended the whole transaction on the error; else undo this one.
            whole = sqlite3_get_autocommit(db_.get()) == 0 && Exec("ROLLBACK TO upload", &error) &&
                    Exec("RELEASE upload", &error);
        }
        // For example, with three uploads where the second fails inside its savepoint, only that
        // one is undone. After the commit the result is {flags, nullopt, flags}.
        if (whole && Exec("COMMIT", &error)) return out;
        if (sqlite3_get_autocommit(db_.get()) == 0) Exec("ROLLBACK", &error);
        // Once the outer transaction is rolled back, even the uploads that succeeded are gone, so
        // every slot is cleared.
        for (auto& o : out) o.reset();
        return out;
    }

    // Banned accounts' items are left out by the query. Columns in order: account, name, kind (0
    // for a play), stage, class, value, body, id. The return is false when stepping stops on an
    // error, after the rows already read have been visited.
    bool ForEachItem(const std::function<void(const StoredItem&)>& visit) override {
        // Plays and records merged by their order of storing: both sequences count from one
        // clock (a play's and a record's seq never meet, see Insert).
        Use q(items_.get());
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            StoredItem item;
            item.account = sqlite3_column_int64(q.get(), 0);
            item.name = ColumnBytes(q.get(), 1);
            item.isPlay = sqlite3_column_int(q.get(), 2) == 0;
            const std::uint8_t stage = static_cast<std::uint8_t>(sqlite3_column_int(q.get(), 3));
            const std::string body = ColumnBytes(q.get(), 6);
            if (item.isPlay) {
                item.play.stage = stage;
                item.play.score = sqlite3_column_int(q.get(), 5);
                // A play whose stats blob is not exactly sizeof(CatchStats) bytes is skipped
                // without being visited.
                if (body.size() != sizeof(CatchStats)) continue;
                std::memcpy(&item.play.stats, body.data(), sizeof(CatchStats));
            } else {
                item.record.stage = stage;
                // Only the low two bits of the stored class are kept.
                item.record.cls = static_cast<RecordClass>(sqlite3_column_int(q.get(), 4) & 3);
                item.record.id = static_cast<std::uint32_t>(sqlite3_column_int64(q.get(), 7));
                item.record.best = sqlite3_column_int(q.get(), 5);
                item.record.body.assign(body.begin(), body.end());
            }
            visit(item);
        }
        return rc == SQLITE_DONE;
    }

    // Accounts come in id order. A step error ends the list early without any sign of it.
    std::vector<Account> ListAccounts() override {
        std::vector<Account> out;
        Use q(list_.get());
        while (sqlite3_step(q.get()) == SQLITE_ROW) out.push_back(ReadAccount(q.get()));
        return out;
    }

    // True only when exactly one row matched. An unknown name gives false, while setting the value
    // an account already has still counts as one changed row.
    bool SetBanned(const std::string& name, bool banned) override {
        Use q(ban_.get());
        sqlite3_bind_int(q.get(), 1, banned ? 1 : 0);
        BindText(q.get(), 2, name);
        return sqlite3_step(q.get()) == SQLITE_DONE && sqlite3_changes(db_.get()) == 1;
    }

    // Because foreign keys are on, deleting the account also deletes its plays and records.
    // Registration rows are kept by address and are not touched.
    bool RemoveAccount(const std::string& name) override {
        Use q(remove_.get());
        BindText(q.get(), 1, name);
        return sqlite3_step(q.get()) == SQLITE_DONE && sqlite3_changes(db_.get()) == 1;
    }

    bool ChangedElsewhere() override {
        Use q(dataVersion_.get());
        if (sqlite3_step(q.get()) != SQLITE_ROW) return false;
        const std::int64_t v = sqlite3_column_int64(q.get(), 0);
        const bool changed = v != dataVersion_value_;
        dataVersion_value_ = v;
        return changed;
    }

    // A path that already exists is refused, so nothing is ever overwritten. An error from the
    // existence check itself counts as absent.
    bool Backup(const std::string& path, std::string* error) override {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            *error = path + ": exists already";
            return false;
        }
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        // target closes the new file on every return path, including after a failed copy.
        Db target(raw);
        if (rc != SQLITE_OK) {
            *error = path + ": " + (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
            return false;
        }
        sqlite3_backup* b = sqlite3_backup_init(target.get(), "main", db_.get(), "main");
        if (b == nullptr) {
            *error = path + ": " + sqlite3_errmsg(target.get());
            return false;
        }
        // One step copies every page under one read transaction: a consistent copy.
        rc = sqlite3_backup_step(b, -1);
        // finish frees the backup object whatever the step returned, and rc keeps the step's
        // result for the error text.
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            *error = path + ": " + sqlite3_errstr(rc);
            return false;
        }
        return true;
    }

    // The report reads "integrity " followed by the integrity_check rows joined with "; ", then a
    // count for each table. For example: "integrity ok accounts 3 plays 10 records 4". The return
    // is true only when the whole check result is exactly "ok".
    bool Check(std::string* report) override {
        std::string result;
        {
            sqlite3_stmt* raw = nullptr;
            // If preparing fails, q is null, the loop is skipped and the result shows as
            // "unknown". A count that fails is shown as -1.
            sqlite3_prepare_v2(db_.get(), "PRAGMA integrity_check", -1, &raw, nullptr);
            Stmt q(raw);
            while (q && sqlite3_step(q.get()) == SQLITE_ROW) {
                if (!result.empty()) result += "; ";
                result += reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
            }
        }
        std::string counts;
        for (const char* table : {"accounts", "plays", "records"}) {
            sqlite3_stmt* raw = nullptr;
            const std::string sql = std::string("SELECT count(*) FROM ") + table;
            sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr);
            Stmt q(raw);
            const long long n =
                q && sqlite3_step(q.get()) == SQLITE_ROW ? sqlite3_column_int64(q.get(), 0) : -1;
            counts += std::string(" ") + table + " " + std::to_string(n);
        }
        *report = "integrity " + (result.empty() ? std::string("unknown") : result) + counts;
        return result == "ok";
    }

    // All accounts go in within one transaction, each with the hash "-" and a created time of 0.
    // Any failure, including a name that is already taken, rolls back every account.
    bool Seed(const std::vector<std::pair<std::string, Upload>>& accounts) override {
        std::string error;
        if (!Exec("BEGIN IMMEDIATE", &error)) return false;
        bool ok = true;
        for (const auto& [name, upload] : accounts) {
            bool failed = false;
            if (!CreateAccount(name, "-", 0, &failed)) {
                ok = false;
                break;
            }
            std::vector<bool> added;
            // No other insert runs between CreateAccount and this call, so the last rowid is the
            // new account's id.
            if (!Insert(sqlite3_last_insert_rowid(db_.get()), upload, &added)) {
                ok = false;
                break;
            }
        }
        ok = ok && Exec("COMMIT", &error);
        if (!ok) Exec("ROLLBACK", &error);
        return ok;
    }

  private:
    // sqlite3_exec may run several statements separated by ';'. The message SQLite allocates is
    // copied into *error and then freed.
    bool Exec(const char* sql, std::string* error) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
        if (rc == SQLITE_OK) return true;
        *error = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return false;
    }

    // A new file reads user_version 0. Each missing step runs in its own transaction together with
    // its version bump, so a failure leaves the file at a step boundary. For example, going from
    // version 0 to 1 runs kMigrations[0] and sets user_version = 1. A file newer than this server
    // is refused.
    bool Migrate(std::string* error) {
        Stmt v;
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_.get(), "PRAGMA user_version", -1, &raw, nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(db_.get());
            return false;
        }
        v.reset(raw);
        if (sqlite3_step(v.get()) != SQLITE_ROW) {
            *error = sqlite3_errmsg(db_.get());
            return false;
        }
        const int version = sqlite3_column_int(v.get(), 0);
        v.reset();
        if (version > kSchemaVersion) {
            *error = "the store's schema version " + std::to_string(version) +
                     " is newer than this server's " + std::to_string(kSchemaVersion);
            return false;
        }
        for (int step = version; step < kSchemaVersion; ++step) {
            const std::string sql = std::string("BEGIN IMMEDIATE;") + kMigrations[step] +
                                    "PRAGMA user_version = " + std::to_string(step + 1) +
                                    ";COMMIT;";
            if (!Exec(sql.c_str(), error)) {
                std::string ignored;
                // sqlite3_exec stops at the first failing statement, which can leave the BEGIN
                // open. The rollback undoes the partial step.
                Exec("ROLLBACK", &ignored);
                return false;
            }
        }
        return true;
    }

    // PERSISTENT tells SQLite the statement is kept for the connection's lifetime.
    bool PrepareOne(Stmt& out, const char* sql, std::string* error) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
            SQLITE_OK) {
            *error = sqlite3_errmsg(db_.get());
            return false;
        }
        out.reset(raw);
        return true;
    }

    // The chain stops at the first statement that fails and leaves its message in *error. A new
    // play or record takes the next seq after the largest in either table, starting at 1 when both
    // are empty. That shared sequence is what orders items_.
    bool Prepare(std::string* error) {
        return PrepareOne(find_,
                          "SELECT id, name, hash, banned, created FROM accounts WHERE name = ?",
                          error) &&
               PrepareOne(list_, "SELECT id, name, hash, banned, created FROM accounts ORDER BY id",
                          error) &&
               PrepareOne(create_, "INSERT INTO accounts (name, hash, created) VALUES (?, ?, ?)",
                          error) &&
               PrepareOne(countRegs_,
                          "SELECT count(*) FROM registrations WHERE address = ? AND at > ?",
                          error) &&
               PrepareOne(addReg_, "INSERT INTO registrations (address, at) VALUES (?, ?)",
                          error) &&
               PrepareOne(pruneRegs_, "DELETE FROM registrations WHERE at <= ?", error) &&
               PrepareOne(addPlay_,
                          "INSERT OR IGNORE INTO plays (seq, account, stage, score, stats) "
                          "VALUES ((SELECT coalesce(max(m), 0) + 1 FROM (SELECT max(seq) AS m "
                          "FROM plays UNION ALL SELECT max(seq) FROM records)), ?, ?, ?, ?)",
                          error) &&
               PrepareOne(addRecord_,
                          "INSERT OR IGNORE INTO records (seq, account, stage, class, id, best, "
                          "body) VALUES ((SELECT coalesce(max(m), 0) + 1 FROM (SELECT max(seq) "
                          "AS m FROM plays UNION ALL SELECT max(seq) FROM records)), ?, ?, ?, ?, "
                          "?, ?)",
                          error) &&
               PrepareOne(items_,
                          "SELECT i.account, a.name, i.kind, i.stage, i.class, i.value, i.body, "
                          "i.id FROM (SELECT seq, account, 0 AS kind, stage, 0 AS class, score "
                          "AS value, stats AS body, 0 AS id FROM plays UNION ALL SELECT seq, "
                          "account, 1, stage, class, best, body, id FROM records) AS i JOIN "
                          "accounts AS a ON a.id = i.account WHERE a.banned = 0 ORDER BY i.seq",
                          error) &&
               PrepareOne(ban_, "UPDATE accounts SET banned = ? WHERE name = ?", error) &&
               PrepareOne(remove_, "DELETE FROM accounts WHERE name = ?", error) &&
               PrepareOne(dataVersion_, "PRAGMA data_version", error);
    }

    // find_ and list_ select the same columns in the same order, which this reader relies on.
    Account ReadAccount(sqlite3_stmt* q) {
        Account a;
        a.id = sqlite3_column_int64(q, 0);
        a.name = ColumnBytes(q, 1);
        a.hash = ColumnBytes(q, 2);
        a.banned = sqlite3_column_int(q, 3) != 0;
        a.created = sqlite3_column_int64(q, 4);
        return a;
    }

    // Returns false at the first failing step, with *added only partly filled. The caller's
    // transaction or savepoint then undoes the rows already inserted. sqlite3_changes tells a new
    // row from an ignored duplicate. Stats are bound as the struct's raw bytes, which ForEachItem
    // copies back.
    bool Insert(std::int64_t account, const Upload& upload, std::vector<bool>* added) {
        for (const CountedPlay& p : upload.plays) {
            Use q(addPlay_.get());
            sqlite3_bind_int64(q.get(), 1, account);
            sqlite3_bind_int(q.get(), 2, p.stage);
            sqlite3_bind_int(q.get(), 3, p.score);
            BindBlob(q.get(), 4, &p.stats, sizeof p.stats);
            if (sqlite3_step(q.get()) != SQLITE_DONE) return false;
            added->push_back(sqlite3_changes(db_.get()) > 0);
        }
        for (const CountedRecord& r : upload.records) {
            Use q(addRecord_.get());
            sqlite3_bind_int64(q.get(), 1, account);
            sqlite3_bind_int(q.get(), 2, r.stage);
            sqlite3_bind_int(q.get(), 3, static_cast<int>(r.cls));
            sqlite3_bind_int64(q.get(), 4, r.id);
            sqlite3_bind_int(q.get(), 5, r.best);
            BindBlob(q.get(), 6, r.body.data(), r.body.size());
            if (sqlite3_step(q.get()) != SQLITE_DONE) return false;
            added->push_back(sqlite3_changes(db_.get()) > 0);
        }
        return true;
    }

    // db_ is declared before the statements, so it is destroyed after they are finalized.
    Db db_;
    Stmt find_, list_, create_, countRegs_, addReg_, pruneRegs_, addPlay_, addRecord_, items_, ban_,
        remove_, dataVersion_;
    // OpenSqliteStore's first ChangedElsewhere call replaces this starting value with the file's
    // real version.
    std::int64_t dataVersion_value_ = -1;
};

}  // namespace

// Gives nullptr with *error set on failure. The ChangedElsewhere call records a baseline, so later
// calls report only commits made by other connections after opening.
std::unique_ptr<Store> OpenSqliteStore(const std::string& folder, std::string* error) {
    auto store = std::make_unique<SqliteStore>();
    if (!store->Open(folder, error)) return nullptr;
    store->ChangedElsewhere();
    return store;
}

}  // namespace qv::server
