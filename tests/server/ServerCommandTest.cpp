// The command line: the settings file and flags, the executable's ready line and its end on
// SIGTERM, the administration commands' statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <sqlite3.h>

#include "server/ServerTestSupport.h"

// Declared here so posix_spawn can hand the child server this test's own environment.
extern char** environ;

namespace qv::server::test {
namespace {

// Every case rewrites the same file, reads it into fresh defaults and, on success, checks the
// three keys the good text sets; a missing file then has to read without error and leave the
// default port of 2305.
TEST(ServerSettingsFile, ReadsKeysAndNamesTheFirstBadLine) {
    TempDir dir;
    const std::string path = dir.Path() + "/server.conf";
    struct Case {
        std::string text;
        // When this is nullopt the text must read cleanly. Otherwise the returned error must
        // contain this text, which includes the file name and line number.
        std::optional<std::string> error;  // a part of the error line
    };
    const Case cases[] = {
        {"# comment\n\ntcp-port = 4000\nlisten=0.0.0.0\nhttp = no\n", std::nullopt},
        {"tcp-port = 70000\n", "server.conf:1: bad value for tcp-port"},
        {"\nnonsense = 1\n", "server.conf:2: unknown setting nonsense"},
        {"tcp-port\n", "server.conf:1: not a \"key = value\" line"},
        {"idle-timeout-ms = 0\n", "bad value for idle-timeout-ms"},
        {"store = postgres\n", "bad value for store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path) << c.text;
        ServerSettings s;
        const std::optional<std::string> e = ReadSettingsFile(s, path);
        if (!c.error) {
            ASSERT_FALSE(e) << *e;
            EXPECT_EQ(s.tcpPort, 4000);
            EXPECT_EQ(s.listen, "0.0.0.0");
            EXPECT_FALSE(s.http);
        } else {
            ASSERT_TRUE(e);
            EXPECT_NE(e->find(*c.error), std::string::npos) << *e;
        }
    }
    ServerSettings s;
    EXPECT_FALSE(ReadSettingsFile(s, dir.Path() + "/missing.conf"));  // the defaults
    EXPECT_EQ(s.tcpPort, 2305);
}

// Passing an empty value to each listed key shows that every key is recognised, since a known key
// may refuse an empty value but must never call itself unknown.
TEST(ServerSettingsFile, EveryKeyIsAFlagOfTheSameName) {
    TempDir dir;
    for (const SettingInfo& k : SettingKeys()) {
        ServerSettings s;
        const std::optional<std::string> e = ApplySetting(s, k.key, "");
        // Empty is refused or taken, never unknown.
        if (e) {
            EXPECT_EQ(e->find("unknown"), std::string::npos) << k.key;
        }
    }
    // Admin returns 1 for a bad flag value, an unknown flag, a too short key, an unknown
    // subcommand or an absent account, and 0 for a plain show.
    EXPECT_EQ(Admin(dir.Path(), {"tables", "show", "--tcp-port", "x"}), 1);
    EXPECT_EQ(Admin(dir.Path(), {"tables", "show", "--no-such-thing", "1"}), 1);
    EXPECT_EQ(Admin(dir.Path(), {"tables", "show", "--highscore-key", "short"}), 1);
    EXPECT_EQ(Admin(dir.Path(), {"tables", "show"}), 0);
    EXPECT_EQ(Admin(dir.Path(), {"accounts", "frobnicate"}), 1);
    EXPECT_EQ(Admin(dir.Path(), {"accounts", "remove", "Nobody"}), 1);
}

// Status 2 covers a store that cannot be opened: a plain file where the state folder should be, or
// a store file that is not a SQLite database.
TEST(ServerStore, AnUnopenableStoreIsStatusTwo) {
    TempDir dir;
    const std::string file = dir.Path() + "/plain";
    std::ofstream(file) << "x";
    EXPECT_EQ(Admin(file, {"accounts", "list"}), 2);  // a file where the folder should be
    std::ofstream(dir.Path() + "/" + kStoreFileName) << "not a database, not at all......";
    EXPECT_EQ(Admin(dir.Path(), {"tables", "show"}), 2);
}

TEST(ServerStore, ANewerSchemaIsRefused) {
    TempDir dir;
    {
        std::string error;
        ASSERT_TRUE(OpenSqliteStore(dir.Path(), &error)) << error;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.Path() + "/" + kStoreFileName).c_str(), &db), SQLITE_OK);
    // Writing user_version directly claims a schema newer than this build knows, and the reopen
    // must refuse it and name that version.
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::string error;
    EXPECT_FALSE(OpenSqliteStore(dir.Path(), &error));
    EXPECT_NE(error.find("schema version 99"), std::string::npos) << error;
}

// The executable: its only stdout line once it listens, its end on SIGTERM.
TEST(ServerExecutable, ReadyLineThenSigtermEndsWithZeroWithinTwoSeconds) {
    TempDir dir;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end of the pipe, and the child drops the read end.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string conf = dir.Path() + "/none.conf";
    // The settings file does not exist, and port 0 on all three listeners lets the system choose
    // free ports.
    std::vector<std::string> args = {QV_SERVER_EXE, "serve",    "--config",       conf,
                                     "--state",     dir.Path(), "--listen",       "127.0.0.1",
                                     "--tcp-port",  "0",        "--udp-port",     "0",
                                     "--http-port", "0",        "--hash-mem-kib", "8"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QV_SERVER_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end so that reads return end of file once the child
    // exits. Without this, the loop that reads the rest of the output would never finish.
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    // rfind from position 0 checks that the line starts with this prefix.
    EXPECT_EQ(line.rfind("{\"ready\": true, \"tcp_port\": ", 0), 0u) << line;
    EXPECT_NE(line.find("\"http_port\": "), std::string::npos) << line;
    EXPECT_EQ(line.find("null"), std::string::npos) << line;
    // The two second limit runs from the signal until the child has been reaped.
    const auto start = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Nothing more on stdout than the one line.
    std::string rest;
    while (read(out[0], &c, 1) == 1) rest += c;
    EXPECT_EQ(rest, "");
    close(out[0]);
}

}  // namespace
}  // namespace qv::server::test
