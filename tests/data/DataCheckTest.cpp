// The check itself: a copy of this build's game folder with known faults reports each of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "check/DataCheck.h"
#include "support/BfeBytes.h"
#include "support/TestFolder.h"

namespace {

namespace stdfs = std::filesystem;

std::string ReadSource(const std::string& name) {
    std::ifstream in(std::string(QV_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stage list with its water line moved 40 pixels down.
std::string WithWaterLine200(std::string text) {
    const std::size_t key = text.find("StateInfo");
    const std::size_t line = text.find('\n', key) + 1;
    const std::size_t end = text.find_first_of("\r\n", line);
    const std::size_t last = text.rfind(',', end);
    return text.replace(last + 1, end - last - 1, "200");
}

TEST(DataCheckTest, ReportsEachFaultOfABrokenFolder) {
    qv::test::TestFolder copy(qv::test::TestFolder::Role::kPlain);
    const stdfs::path game = stdfs::path(copy.Path()) / "game";
    stdfs::copy(QV_GAME_DIR, game, stdfs::copy_options::recursive);

    stdfs::remove(game / "Audio/Wave.wav");
    std::ofstream(game / "Audio/Score.wav", std::ios::binary | std::ios::trunc)
        << "RIFF\x04\0\0\0WAVE";
    stdfs::remove(game / "Texture/NumberL.png");
    const auto packed = qv::test::MakeBfe(
        {WithWaterLine200(ReadSource("Stage02ObjectList.txt")), "Stage02ObjectList.txt"});
    std::ofstream(game / "Stage02ObjectList.bfe", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packed.size()));
    const auto misnamed = qv::test::MakeBfe({ReadSource("Stage03ObjectList.txt"), "Stage3.txt"});
    std::ofstream(game / "Stage03ObjectList.bfe", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(misnamed.data()),
               static_cast<std::streamsize>(misnamed.size()));

    // A hook meter that cannot miss, one whose threshold no red reaches, a missing label.
    const std::string allRed =
        "[LineYSpecific]\n,1\n[PMOType]\n,2\n[BasicMeterInfo]\n,1.0,2,ffff0000,ffff0000\n"
        "[HookMeterInfo]\n,0.5\n[NumYLine]\n,0\n";
    for (const auto& [stem, text] :
         {std::pair<std::string, std::string>{"FishHook_01_01", allRed},
          {"FishHook_02_01", std::regex_replace(allRed, std::regex(",0.5"), ",1.5")}}) {
        const auto meter = qv::test::MakeBfe({text, stem + ".txt"});
        std::ofstream(game / ("PowerMeter/" + stem + ".bfe"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(meter.data()),
                   static_cast<std::streamsize>(meter.size()));
    }
    stdfs::remove(game / "Template/HitEffect_01.bfe");

    const auto findings = qv::datacheck::CheckGameFolder(game.string());
    struct Expected {
        const char* file;
        const char* what;
    };
    const Expected expected[] = {
        {"Audio/Wave.wav", "missing"},
        {"Audio/Score.wav", "not a valid PCM wave file"},
        {"GeneralTextureFile.txt", "Texture/NumberL.png is missing"},
        {"GeneralTextureFile.txt", "does not load"},
        {"Stage02ObjectList.bfe", "water line 200"},
        {"Stage03ObjectList.bfe", "its stored name is not \"Stage03ObjectList.txt\""},
        {"PowerMeter/FishHook_01_01.bfe", "the bar has no miss colour"},
        {"PowerMeter/FishHook_02_01.bfe", "hook threshold 1.5"},
        {"Template/HitEffect_01.bfe", "missing"},
    };
    for (const Expected& e : expected) {
        bool found = false;
        for (const auto& f : findings)
            found = found || (f.file == e.file && f.what.find(e.what) != std::string::npos);
        EXPECT_TRUE(found) << e.file << ": " << e.what;
    }
}

TEST(DataCheckTest, WaveFilesMustBePcm) {
    qv::test::TestFolder dir(qv::test::TestFolder::Role::kPlain);
    auto wave = [](std::uint16_t format, std::uint16_t channels, std::uint32_t dataBytes) {
        std::string b = "RIFF____WAVEfmt ";
        auto le = [&b](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        le(16, 4);
        le(format, 2);
        le(channels, 2);
        le(22050, 4);
        le(22050u * channels * 2, 4);
        le(channels * 2u, 2);
        le(16, 2);
        b += "data";
        le(dataBytes, 4);
        b += std::string(dataBytes, '\0');
        return b;
    };
    const struct {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"16-bit mono PCM", wave(1, 1, 8), true},
        {"16-bit stereo PCM", wave(1, 2, 8), true},
        {"float samples", wave(3, 1, 8), false},
        {"no samples", wave(1, 1, 0), false},
        {"half a frame", wave(1, 2, 6), false},
        {"data past the end", wave(1, 1, 8).substr(0, 46), false},
        {"not RIFF", "RIFX", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("x.wav", c.bytes);
        EXPECT_EQ(qv::datacheck::CheckPcmWave(dir / "x.wav").empty(), c.valid)
            << qv::datacheck::CheckPcmWave(dir / "x.wav");
    }
}

}  // namespace
