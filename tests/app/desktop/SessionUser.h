// What the cases under a Wayland compositor share: the unprivileged user the compositor and the
// game run as ("nobody" when the tests run as root, which compositors refuse), the folders given
// to that user, logs read back, and the game's settings for such a session.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::desktop {

struct SpawnStreams {
    int in = -1;            // standard input from this descriptor when not -1
    int out = -1;           // standard output to this descriptor when not -1, else the log
    bool ownGroup = false;  // in a process group of its own, which a teardown ends whole
};

struct SessionUser {
    uid_t uid = 0;
    gid_t gid = 0;

    // Ourselves, or nobody as root; nullopt when root finds no such user.
    static std::optional<SessionUser> ForTests() {
        if (getuid() != 0) return SessionUser{getuid(), getgid()};
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) return std::nullopt;
        return SessionUser{nobody->pw_uid, nobody->pw_gid};
    }
    // The path and everything under it made the user's.
    void Own(const std::filesystem::path& p) const {
        if (chown(p.c_str(), uid, gid) != 0) return;
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (chown(e.path().c_str(), uid, gid) != 0) return;
        }
    }
    // In a child before its exec: the user's ids, no other groups; false when refused.
    bool Become() const {
        if (getuid() != 0) return true;
        return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
    }

    // Runs args as the user with exactly env, in folder when given, standard output and error
    // into log when given; its process id (-1 when fork failed).
    pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::filesystem::path& log, const std::filesystem::path& folder = {},
                SpawnStreams io = {}) const {
        const pid_t pid = fork();
        if (pid == 0) {
            if (io.ownGroup) setpgid(0, 0);
            if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
            if (io.in >= 0) dup2(io.in, STDIN_FILENO);
            const int logFd =
                log.empty() ? -1 : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (io.out >= 0) {
                dup2(io.out, STDOUT_FILENO);
            } else if (logFd >= 0) {
                dup2(logFd, STDOUT_FILENO);
            }
            if (logFd >= 0) dup2(logFd, STDERR_FILENO);
            clearenv();
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            if (!Become()) _exit(126);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (io.ownGroup && pid > 0) setpgid(pid, pid);
        return pid;
    }
};

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The game's Setting.txt for a session: the licence taken, the frame rate in the caption, full
// screen or not (",1" or ",0"), the server on loopback.
inline void WriteSessionSettings(const std::filesystem::path& folder,
                                 const std::string& fullScreenLine) {
    std::ofstream(folder / "Setting.txt")
        << "[GETDH]\n,1\n[EULA]\n,1\n[SHOWFPS]\n,1\n[FULLSCREEN]\n"
        << fullScreenLine
        << "\n[PRIORITYLEVEL]\n,3\n[DEBUGREPORT]\n,0\n[IPURL_DOMAIN]\n,127.0.0.1\n"
           "[IPURL_DIR]\n,hs\n[BUBBLEPOPLEVEL]\n,2\n[SOUNDLEVEL]\n,5\n[HSUSERNAME]\n,a\n"
           "[HSPASS]\n,p\n";
}

}  // namespace qv::test::desktop
