// The command line.
#include "server/Command.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "highscore/HighScoreTable.h"
#include "platform/text/Cp932.h"
#include "server/Server.h"
#include "server/Standings.h"

namespace qv::server {

namespace {

// Printed to err whenever the words do not form a known command; each caller then returns 1.
constexpr char kUsage[] =
    "usage: quorvanta-server serve [--config FILE] [--SETTING VALUE ...] [--no-http]\n"
    "       quorvanta-server accounts list [--json]\n"
    "       quorvanta-server accounts ban|unban|remove NAME\n"
    "       quorvanta-server tables show [--json]\n"
    "       quorvanta-server backup FILE\n"
    "       quorvanta-server store check\n"
    "every command takes --config FILE and --state DIR; quorvanta-server settings lists the\n"
    "settings\n";

// Indexed by stage minus one; PrintTables shows any stage outside 1..3 as "?" instead of indexing
// out of range.
const char* const kStageNames[] = {"Easy", "Normal", "Hard"};

// Parse fills it: settings from the file and then the flags, words holds every argument not
// starting with "--" in command-line order (words[0] is the command), and json is set by --json.
struct Parsed {
    ServerSettings settings;
    std::vector<std::string> words;
    bool json = false;
};

// Settings from the file, then the flags; the words that are no flag in order.
std::optional<std::string> Parse(const std::vector<std::string>& args, Parsed& p) {
    // The file is read only after every argument has been scanned, so --config takes effect
    // wherever it stands, even after setting flags, and each flag then overrides what the file
    // set.
    std::string config = kDefaultConfigPath;
    std::vector<std::pair<std::string, std::string>> flags;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A prefix test: anything not starting with "--", including a single-dash word, is treated
        // as a word.
        if (a.rfind("--", 0) != 0) {
            p.words.push_back(a);
            continue;
        }
        std::string key = a.substr(2);
        // --json and --no-http take no value; --no-http becomes the setting http=no, so it passes
        // through ApplySetting in command-line order like any other flag.
        if (key == "json") {
            p.json = true;
            continue;
        }
        if (key == "no-http") {
            flags.emplace_back("http", "no");
            continue;
        }
        std::string value;
        // The value comes after '=' in the same argument or from the next argument.
        // "--tcp-port=4000" gives key "tcp-port" and value "4000"; "--tcp-port 4000" consumes
        // "4000". The next argument is taken even if it starts with "--".
        const auto eq = key.find('=');
        if (eq != std::string::npos) {
            value = key.substr(eq + 1);
            key.resize(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            // A flag at the very end with no '=' has no value to take and fails the whole parse.
            return "--" + key + " needs a value";
        }
        if (key == "config") {
            config = value;
        } else {
            flags.emplace_back(key, value);
        }
    }
    // The first error from the file, from a flag (in order) or from the final check stops the
    // parse and is returned; no error means the settings are ready.
    if (auto e = ReadSettingsFile(p.settings, config)) return e;
    for (const auto& [k, v] : flags) {
        if (auto e = ApplySetting(p.settings, k, v)) return e;
    }
    return CheckSettings(p.settings);
}

// When the conversion fails the original bytes are printed unchanged.
std::string ToUtf8(const std::string& cp932) {
    return text::Cp932ToUtf8(cp932).value_or(cp932);
}
// Names typed on the command line are converted to the store's encoding before lookup; if
// conversion fails the text goes through as typed and is looked up as such.
std::string FromUtf8(const std::string& utf8) {
    return text::Utf8ToCp932(utf8).value_or(utf8);
}

std::string Json(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A name that fills its array has no terminator; strnlen stops at kHighScoreNameSize so the copy
// never reads past the array.
std::string Field(const char (&name)[kHighScoreNameSize]) {
    return ToUtf8(std::string(name, strnlen(name, kHighScoreNameSize)));
}

// With the "memory" store, an administration command gets a new empty store and sees nothing from
// a running server. Otherwise it opens the SQLite store in the state directory and returns null
// after printing the reason.
std::unique_ptr<Store> Open(const ServerSettings& s, std::FILE* err) {
    if (s.store == "memory") return MakeMemoryStore();
    std::string error;
    std::unique_ptr<Store> store = OpenSqliteStore(s.state, &error);
    if (!store)
        std::fprintf(err, "quorvanta-server: the store cannot be opened: %s\n", error.c_str());
    return store;
}

// Builds JSON by hand: firstTable and the loop indexes decide where the ", " separators go. Every
// table prints exactly kHighScoreRows rows, kComboSlots combos and kCountSlots entries for both
// catch and paralysis, filled or not.
void PrintTables(const HighScoreTables& tables, bool json, std::FILE* out) {
    if (json) std::fputs("{\"tables\": [", out);
    bool firstTable = true;
    for (const HighScoreTable& t : tables.list) {
        const char* stage = t.stage >= 1 && t.stage <= 3 ? kStageNames[t.stage - 1] : "?";
        if (json) {
            std::fprintf(out, "%s{\"stage\": %d, \"name\": \"%s\", \"rows\": [",
                         firstTable ? "" : ", ", t.stage, stage);
            for (std::size_t r = 0; r < kHighScoreRows; ++r) {
                std::fprintf(out, "%s{\"name\": %s, \"score\": %d}", r ? ", " : "",
                             Json(Field(t.name[r])).c_str(), t.score[r]);
            }
            std::fputs("], \"combos\": [", out);
            for (std::size_t i = 0; i < kComboSlots; ++i) {
                std::fprintf(out, "%s{\"level\": %u, \"name\": %s, \"best\": %d}", i ? ", " : "",
                             t.combos[i].level, Json(Field(t.combos[i].name)).c_str(),
                             t.combos[i].best);
            }
            // Each pass first closes the array before it, then opens its own. The "catch" pass
            // closes combos, the "paralysis" pass closes catch, and the "]}" below closes
            // paralysis and the table object.
            for (const auto& [label, list] :
                 {std::pair{"catch", t.catchRecords}, std::pair{"paralysis", t.paralysisRecords}}) {
                std::fprintf(out, "], \"%s\": [", label);
                for (std::size_t i = 0; i < kCountSlots; ++i) {
                    std::fprintf(out, "%s{\"id\": %u, \"name\": %s, \"best\": %d}", i ? ", " : "",
                                 list[i].id, Json(Field(list[i].name)).c_str(), list[i].best);
                }
            }
            std::fputs("]}", out);
        } else {
            // In the text form each table is its stage name followed by indented, one-based
            // numbered rows.
            std::fprintf(out, "%s\n", stage);
            for (std::size_t r = 0; r < kHighScoreRows; ++r) {
                std::fprintf(out, "  %2zu. %-16s %d\n", r + 1, Field(t.name[r]).c_str(),
                             t.score[r]);
            }
            for (std::size_t i = 0; i < kComboSlots; ++i) {
                std::fprintf(out, "  combo level %u: %s %d\n", t.combos[i].level,
                             Field(t.combos[i].name).c_str(), t.combos[i].best);
            }
            for (const auto& [label, list] :
                 {std::pair{"catch", t.catchRecords}, std::pair{"paralysis", t.paralysisRecords}}) {
                for (std::size_t i = 0; i < kCountSlots; ++i) {
                    std::fprintf(out, "  %s %u: %s %d\n", label, list[i].id,
                                 Field(list[i].name).c_str(), list[i].best);
                }
            }
        }
        firstTable = false;
    }
    if (json) std::fputs("]}\n", out);
}

// The order matters. Open the store, build the Server (whose constructor can throw), then Start it
// (read the store into the tables and bind the ports). Only then take signals and print the ready
// line. Every failure before Run returns 1.
int Serve(const Parsed& p, std::FILE* out, std::FILE* err) {
    std::unique_ptr<Store> store = Open(p.settings, err);
    if (!store) return 1;
    std::unique_ptr<Server> server;
    try {
        // Among other things, the password pool inside throws if libsodium cannot start.
        server = std::make_unique<Server>(p.settings, std::move(store));
    } catch (const std::exception& e) {
        std::fprintf(err, "quorvanta-server: %s\n", e.what());
        return 1;
    }
    std::string error;
    if (!server->Start(&error)) {
        std::fprintf(err, "quorvanta-server: %s\n", error.c_str());
        return 1;
    }
    server->StopOnSignals();
    // The ports printed are the bound ones, which differ from the settings when port 0 lets the
    // system choose. The flush makes the line visible before Run blocks.
    std::fprintf(out, "%s\n", ReadyLine(server->Ports()).c_str());
    std::fflush(out);
    std::fprintf(err, "quorvanta-server: serving the store in %s\n",
                 p.settings.store == "memory" ? "memory" : p.settings.state.c_str());
    // Blocks until a signal or Stop ends the I/O loop.
    server->Run();
    std::fprintf(err, "quorvanta-server: stopped\n");
    return 0;
}

// w[0] is "accounts" and w[1] the verb. A word count that fits no verb prints the usage and
// returns 1; a store that cannot be opened returns 2.
int Accounts(const Parsed& p, std::FILE* out, std::FILE* err) {
    const std::vector<std::string>& w = p.words;
    if (w.size() < 2) {
        std::fputs(kUsage, err);
        return 1;
    }
    const std::string& verb = w[1];
    if (verb == "list" && w.size() == 2) {
        std::unique_ptr<Store> store = Open(p.settings, err);
        if (!store) return 2;
        if (p.json) std::fputs("{\"accounts\": [", out);
        bool first = true;
        for (const Account& a : store->ListAccounts()) {
            // Stays empty if gmtime_r fails, so that field prints blank. Otherwise it holds UTC in
            // ISO 8601; an account created at 0 shows 1970-01-01T00:00:00Z.
            char when[32] = "";
            const std::time_t t = static_cast<std::time_t>(a.created);
            std::tm tm{};
            if (gmtime_r(&t, &tm) != nullptr)
                std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
            if (p.json) {
                std::fprintf(out, "%s{\"name\": %s, \"created\": \"%s\", \"banned\": %s}",
                             first ? "" : ", ", Json(ToUtf8(a.name)).c_str(), when,
                             a.banned ? "true" : "false");
            } else {
                std::fprintf(out, "%s\t%s\t%s\n", ToUtf8(a.name).c_str(), when,
                             a.banned ? "banned" : "active");
            }
            first = false;
        }
        if (p.json) std::fputs("]}\n", out);
        return 0;
    }
    // Each of these verbs needs exactly one name after it.
    if ((verb == "ban" || verb == "unban" || verb == "remove") && w.size() == 3) {
        std::unique_ptr<Store> store = Open(p.settings, err);
        if (!store) return 2;
        const std::string name = FromUtf8(w[2]);
        // "ban" passes true and "unban" false to SetBanned. A false result from either call is
        // reported as no such account. Messages echo the name as typed, not the converted form.
        const bool done =
            verb == "remove" ? store->RemoveAccount(name) : store->SetBanned(name, verb == "ban");
        if (!done) {
            std::fprintf(err, "quorvanta-server: no account %s\n", w[2].c_str());
            return 1;
        }
        std::fprintf(out, "%s: %s\n", w[2].c_str(),
                     verb == "remove" ? "removed"
                     : verb == "ban"  ? "banned"
                                      : "unbanned");
        return 0;
    }
    std::fputs(kUsage, err);
    return 1;
}

// Rebuilds the tables from the store, as the server does at start, so the output shows the store's
// contents, not a running server's memory.
int Tables(const Parsed& p, std::FILE* out, std::FILE* err) {
    if (p.words.size() != 2 || p.words[1] != "show") {
        std::fputs(kUsage, err);
        return 1;
    }
    std::unique_ptr<Store> store = Open(p.settings, err);
    if (!store) return 2;
    Standings standings;
    if (!standings.Rebuild(*store)) {
        std::fputs("quorvanta-server: the store cannot be read\n", err);
        return 2;
    }
    PrintTables(standings.Tables(), p.json, out);
    return 0;
}

// words[1] is the target file. The memory store always refuses with its own message.
int Backup(const Parsed& p, std::FILE* out, std::FILE* err) {
    if (p.words.size() != 2) {
        std::fputs(kUsage, err);
        return 1;
    }
    std::unique_ptr<Store> store = Open(p.settings, err);
    if (!store) return 2;
    std::string error;
    if (!store->Backup(p.words[1], &error)) {
        std::fprintf(err, "quorvanta-server: backup failed: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(out, "backup written to %s\n", p.words[1].c_str());
    return 0;
}

// The report is printed whether or not the check passes; a failed check exits with 2.
int StoreCheck(const Parsed& p, std::FILE* out, std::FILE* err) {
    if (p.words.size() != 2 || p.words[1] != "check") {
        std::fputs(kUsage, err);
        return 1;
    }
    std::unique_ptr<Store> store = Open(p.settings, err);
    if (!store) return 2;
    std::string report;
    const bool ok = store->Check(&report);
    std::fprintf(out, "%s\n", report.c_str());
    return ok ? 0 : 2;
}

}  // namespace

// Parse errors exit with 1 before any dispatch. "serve" and "settings" take no further words; the
// other commands check their own word counts. No words at all gives an empty command and prints
// the usage.
int RunCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    Parsed p;
    if (auto e = Parse(args, p)) {
        std::fprintf(err, "quorvanta-server: %s\n", e->c_str());
        return 1;
    }
    const std::string command = p.words.empty() ? std::string() : p.words[0];
    if (command == "serve" && p.words.size() == 1) return Serve(p, out, err);
    if (command == "accounts") return Accounts(p, out, err);
    if (command == "tables") return Tables(p, out, err);
    if (command == "backup") return Backup(p, out, err);
    if (command == "store") return StoreCheck(p, out, err);
    if (command == "settings" && p.words.size() == 1) {
        // Each setting's key is padded to 24 columns, followed by its help text.
        for (const SettingInfo& s : SettingKeys()) std::fprintf(out, "%-24s %s\n", s.key, s.help);
        return 0;
    }
    std::fputs(kUsage, err);
    return 1;
}

}  // namespace qv::server
