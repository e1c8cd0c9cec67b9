// The high-score server under load, not a test (run by hand, bench/README.md says how):
// simulated clients running the whole upload exchange on loopback, 100 and 1,000 at once,
// against the durable store and against the memory store (the floor), both with the same
// hashing cost; then the rank query for the median player with 10,000 and 1,000,000 players
// seeded into the store directly.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server/ServerTestSupport.h"
#include "server/Standings.h"

namespace {

using namespace qv::server;
using namespace qv::server::test;
using Clock = std::chrono::steady_clock;

struct Figures {
    double uploadsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    int failed = 0;
};

// Runs one store at one client count. A fresh server raises its connection, per-address and
// registration limits past any count used here, and uses a cheap hash so both stores pay the same
// small cost. Accounts are registered first; only the second phase is measured, with one thread
// per client timing its own upload.
Figures RunUploads(const std::string& store, int clients) {
    TempDir dir;
    ServerSettings s = TestSettings(dir.Path());
    s.store = store;
    s.http = false;
    s.maxConnections = 100000;
    s.maxPerAddress = 100000;
    s.registrationsPerHour = 1000000;
    s.hashThreads = 2;
    s.hashOpsLimit = 1;
    s.hashMemKiB = 1024;
    RunningServer server(s);
    const std::uint16_t port = server.Ports().tcp;
    std::vector<std::string> names, passes(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) names.push_back("Bench" + std::to_string(i));
    // Registered beforehand, a few at a time: what is measured is the upload.
    {
        std::vector<std::thread> t;
        for (int w = 0; w < 8; ++w) {
            t.emplace_back([&, w] {
                // Eight workers split the clients by remainder, so worker 3 takes 3, 11, 19 and so
                // on.
                for (int i = w; i < clients; i += 8) {
                    passes[static_cast<std::size_t>(i)] =
                        Register(port, names[static_cast<std::size_t>(i)], LocalFile({}));
                }
            });
        }
        for (auto& x : t) x.join();
    }
    std::vector<double> ms(static_cast<std::size_t>(clients));
    std::vector<int> ok(static_cast<std::size_t>(clients));
    const auto start = Clock::now();
    {
        std::vector<std::thread> t;
        for (int i = 0; i < clients; ++i) {
            t.emplace_back([&, i] {
                const std::size_t k = static_cast<std::size_t>(i);
                const auto a = Clock::now();
                const UploadResult r =
                    UploadAs(port, names[k], passes[k], LocalFile({{1, names[k], 100 + i}}));
                ms[k] = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
                // An exchange counts as done only when it is acked and given a nonzero first rank.
                ok[k] = r.acked && r.ranks[0] != 0;
            });
        }
        for (auto& x : t) x.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Figures f;
    f.failed = static_cast<int>(std::count(ok.begin(), ok.end(), 0));
    // Failed exchanges are left out of the count but not out of the elapsed time.
    f.uploadsPerSecond = (clients - f.failed) / seconds;
    std::sort(ms.begin(), ms.end());
    // Indexes into the sorted times: for 100 clients, p50 is ms[50] and p99 is ms[99]; for 1,000
    // they are ms[500] and ms[990].
    f.p50Ms = ms[ms.size() / 2];
    f.p99Ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    return f;
}

// Seconds per rank query for the median player, with the players seeded directly.
double RankCost(int players) {
    // Seeds players straight into a fresh SQLite store and rebuilds the standings once. It then
    // times 200,000 rank queries, alternating between the median player and the next.
    TempDir dir;
    std::string error;
    std::unique_ptr<Store> store = OpenSqliteStore(dir.Path(), &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::vector<std::pair<std::string, Upload>> batch;
    for (int i = 0; i < players; ++i) {
        Upload u;
        for (std::uint8_t stage = 1; stage <= 3; ++stage) {
            CountedPlay p;
            p.stage = stage;
            // Scores are deterministic and lie in 1 to 1,000,003; for example, player 0 at stage 1
            // scores 1 + 104729 % 1000003 = 104730.
            p.score = 1 + (i * 7919 + stage * 104729) % 1000003;
            u.plays.push_back(p);
        }
        batch.emplace_back("P" + std::to_string(i), std::move(u));
        // Seeds in batches of 50,000 with the last one partial, so 120,000 players go in as 50,000
        // + 50,000 + 20,000.
        if (batch.size() == 50000 || i + 1 == players) {
            store->Seed(batch);
            batch.clear();
        }
    }
    Standings standings;
    standings.Rebuild(*store);
    const std::int64_t median = players / 2;
    const int rounds = 200000;
    std::uint64_t sink = 0;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) sink += standings.Ranks(median + (i & 1))[0];
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Uses the summed ranks, so the query loop cannot be dropped as dead code.
    if (sink == 0) std::puts("");
    return seconds / rounds;
}

// One target's line: "met" or "MISSED", and whether it was met.
bool Verdict(const char* target, double ratio, double bound) {
    // A ratio equal to the bound still counts as met.
    const bool met = ratio <= bound;
    std::printf("target: %s: %.2fx, %s\n", target, ratio, met ? "met" : "MISSED");
    return met;
}

}  // namespace

// Exit status 1 when a target is missed.
int main(int argc, char** argv) {
    // --quick as the first argument runs 200 clients instead of 1,000 and 100,000 players instead
    // of 1,000,000.
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    std::printf("upload exchange (register beforehand; 2 hash threads, Argon2id 1 pass, 1 MiB)\n");
    bool met = true;
    for (int clients : {100, quick ? 200 : 1000}) {
        const Figures durable = RunUploads("sqlite", clients);
        const Figures floor = RunUploads("memory", clients);
        // Floor over durable throughput, where a higher value means the durable store is slower;
        // 600 / 250 = 2.40x meets the 3x bound. The 1e-9 guard avoids dividing by zero when no
        // upload succeeds.
        const double ratio = floor.uploadsPerSecond / std::max(durable.uploadsPerSecond, 1e-9);
        std::printf("  %4d clients  sqlite: %7.1f uploads/s p50 %7.1f ms p99 %7.1f ms failed %d\n",
                    clients, durable.uploadsPerSecond, durable.p50Ms, durable.p99Ms,
                    durable.failed);
        std::printf(
            "                memory: %7.1f uploads/s p50 %7.1f ms p99 %7.1f ms failed %d"
            "  (durable/floor %.2fx)\n",
            floor.uploadsPerSecond, floor.p50Ms, floor.p99Ms, floor.failed, ratio);
        const std::string target = "durable within 3x of the in-memory floor at " +
                                   std::to_string(clients) + " clients (uploads/s)";
        // Verdict is called before && with met, so its line prints even after an earlier miss.
        met = Verdict(target.c_str(), ratio, 3.0) && met;
        // The target is the throughput; the exchange's times shown beside it, not judged.
        std::printf("  durable/floor exchange time: p50 %.2fx, p99 %.2fx\n",
                    durable.p50Ms / std::max(floor.p50Ms, 1e-9),
                    durable.p99Ms / std::max(floor.p99Ms, 1e-9));
        // A failed exchange in either store misses a separate target.
        if (durable.failed != 0 || floor.failed != 0) {
            std::printf("target: every exchange completes: MISSED\n");
            met = false;
        }
    }
    std::printf("rank query, median player\n");
    const int many = quick ? 100000 : 1000000;
    const double small = RankCost(10000);
    // Growth is the large cost over the small one; 100 times the players, 1,000,000 against
    // 10,000, must stay within 4x.
    const double large = RankCost(many);
    std::printf("  %8d players: %.3f us\n  %8d players: %.3f us  (growth %.2fx)\n", 10000,
                small * 1e6, many, large * 1e6, large / small);
    const std::string target =
        "rank query at " + std::to_string(many) + " players within 4x of 10000";
    met = Verdict(target.c_str(), large / small, 4.0) && met;
    return met ? 0 : 1;
}
