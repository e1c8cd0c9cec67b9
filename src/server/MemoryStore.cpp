// The store in memory: the same rules as the durable one, nothing kept past the process.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "server/Store.h"

namespace qv::server {

namespace {

// Accounts are held by id with a name-to-id index beside them. Items are kept in upload order, and
// seen_ holds one key per stored item so that a repeated upload stores nothing twice.
class MemoryStore final : public Store {
  public:
    // Returns a copy, so changes made by the caller do not reach the store.
    std::optional<Account> FindAccount(const std::string& name) override {
        const auto it = byName_.find(name);
        if (it == byName_.end()) return std::nullopt;
        return accounts_.at(it->second);
    }

    // A name already present returns false with *failed left false, which tells a taken name apart
    // from a store failure. Ids start at 1, only increase and are never reused, even after
    // RemoveAccount.
    bool CreateAccount(const std::string& name, const std::string& hash, std::int64_t now,
                       bool* failed) override {
        *failed = false;
        if (byName_.count(name) != 0) return false;
        Account a;
        a.id = nextId_++;
        a.name = name;
        a.hash = hash;
        a.created = now;
        byName_[name] = a.id;
        accounts_[a.id] = a;
        return true;
    }

    // Counts only times strictly after since. operator[] leaves an empty entry for an address
    // never seen before.
    std::optional<std::size_t> RegistrationsSince(const std::string& address,
                                                  std::int64_t since) override {
        const auto& times = registrations_[address];
        return static_cast<std::size_t>(
            std::count_if(times.begin(), times.end(), [&](std::int64_t t) { return t > since; }));
    }

    // Times at or before an hour ago are dropped before appending, so each list holds only the
    // last hour. With now = 10000, every time up to 6400 goes.
    bool NoteRegistration(const std::string& address, std::int64_t now) override {
        auto& times = registrations_[address];
        std::erase_if(times, [&](std::int64_t t) { return t <= now - 3600; });
        times.push_back(now);
        return true;
    }

    // Returns one flag per play and then one per record, in upload order, true when the item was
    // new. A duplicate inside the same upload also gets false on its second copy.
    std::optional<std::vector<bool>> AddUpload(std::int64_t account,
                                               const Upload& upload) override {
        std::vector<bool> added;
        for (const CountedPlay& p : upload.plays) {
            std::string key(reinterpret_cast<const char*>(&p.stats), sizeof p.stats);
            // Plays are keyed by account, kind 0, stage, score and the raw bytes of their stats.
            added.push_back(seen_.insert({account, 0, p.stage, p.score, key}).second);
            if (!added.back()) continue;
            StoredItem item;
            item.account = account;
            item.play = p;
            items_.push_back(item);
        }
        for (const CountedRecord& r : upload.records) {
            std::string key(r.body.begin(), r.body.end());
            // Record kinds are the class plus one, so no record key can match a play's kind 0.
            // Records use score 0 and key on their body bytes.
            added.push_back(
                seen_.insert({account, 1 + static_cast<int>(r.cls), r.stage, 0, key}).second);
            if (!added.back()) continue;
            StoredItem item;
            item.account = account;
            item.isPlay = false;
            item.record = r;
            items_.push_back(item);
        }
        return added;
    }

    // Each stored item is copied, and the name is filled from the account as it is now. Items of
    // banned or removed accounts are skipped.
    bool ForEachItem(const std::function<void(const StoredItem&)>& visit) override {
        for (StoredItem item : items_) {
            const auto it = accounts_.find(item.account);
            if (it == accounts_.end() || it->second.banned) continue;
            item.name = it->second.name;
            visit(item);
        }
        return true;
    }

    // Ordered by id, as the map keeps it.
    std::vector<Account> ListAccounts() override {
        std::vector<Account> out;
        for (const auto& [id, a] : accounts_) out.push_back(a);
        return out;
    }

    bool SetBanned(const std::string& name, bool banned) override {
        const auto it = byName_.find(name);
        if (it == byName_.end()) return false;
        accounts_[it->second].banned = banned;
        return true;
    }

    // The account's dedup keys go along with its items, so nothing of the account is left behind.
    bool RemoveAccount(const std::string& name) override {
        const auto it = byName_.find(name);
        if (it == byName_.end()) return false;
        const std::int64_t id = it->second;
        std::erase_if(items_, [&](const StoredItem& i) { return i.account == id; });
        std::erase_if(seen_, [&](const Key& k) { return std::get<0>(k) == id; });
        accounts_.erase(id);
        byName_.erase(it);
        return true;
    }

    // No other process can change memory.
    bool ChangedElsewhere() override { return false; }

    bool Backup(const std::string& path, std::string* error) override {
        *error = path + ": the memory store keeps no file";
        return false;
    }

    bool Check(std::string* report) override {
        *report = "integrity ok accounts " + std::to_string(accounts_.size()) + " items " +
                  std::to_string(items_.size());
        return true;
    }

    // Seeded accounts are made at time 0 with the hash "-". The first duplicate name stops the
    // seed, and the accounts before it stay in place.
    bool Seed(const std::vector<std::pair<std::string, Upload>>& accounts) override {
        for (const auto& [name, upload] : accounts) {
            bool failed = false;
            if (!CreateAccount(name, "-", 0, &failed)) return false;
            // nextId_ - 1 is the id CreateAccount just assigned.
            AddUpload(nextId_ - 1, upload);
        }
        return true;
    }

  private:
    using Key = std::tuple<std::int64_t, int, int, std::int32_t, std::string>;
    std::map<std::int64_t, Account> accounts_;
    std::map<std::string, std::int64_t> byName_;
    std::map<std::string, std::vector<std::int64_t>> registrations_;
    std::vector<StoredItem> items_;
    std::set<Key> seen_;
    std::int64_t nextId_ = 1;
};

}  // namespace

std::unique_ptr<Store> MakeMemoryStore() {
    return std::make_unique<MemoryStore>();
}

}  // namespace qv::server
