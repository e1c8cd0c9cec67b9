// The check itself: a copy of this build's game folder with known faults reports each of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "check/DataCheck.h"
#include "support/BfeBytes.h"
#include "support/TestFolder.h"

namespace {

namespace stdfs = std::filesystem;

std::string ReadSource(const std::string& name) {
    // Read in binary, so CR LF endings stay in the text that the edits below must match.
    std::ifstream in(std::string(QV_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stage list with its water line moved 40 pixels down.
std::string WithWaterLine200(std::string text) {
    // The value line is the one after the line holding StateInfo. Its end is the first CR or LF,
    // so CR LF files work. The field after its last comma is replaced: ",a,b,c" becomes
    // ",a,b,200".
    const std::size_t key = text.find("StateInfo");
    const std::size_t line = text.find('\n', key) + 1;
    const std::size_t end = text.find_first_of("\r\n", line);
    const std::size_t last = text.rfind(',', end);
    return text.replace(last + 1, end - last - 1, "200");
}

// A finding for each expected file and part of its text.
struct Expected {
    const char* file;
    const char* what;
};

void ExpectFindings(const std::vector<qv::datacheck::Finding>& findings,
                    const std::vector<Expected>& expected) {
    // Each expectation needs some finding of the same file whose text contains it. Order does not
    // matter, one finding may meet several expectations, and extra findings pass here.
    for (const Expected& e : expected) {
        bool found = false;
        for (const auto& f : findings)
            found = found || (f.file == e.file && f.what.find(e.what) != std::string::npos);
        EXPECT_TRUE(found) << e.file << ": " << e.what;
    }
}

TEST(DataCheckTest, ReportsEachFaultOfABrokenFolder) {
    // The game folder is copied into a fresh folder, so every edit below touches only the copy.
    qv::test::TestFolder copy(qv::test::TestFolder::Role::kPlain);
    const stdfs::path game = stdfs::path(copy.Path()) / "game";
    stdfs::copy(QV_GAME_DIR, game, stdfs::copy_options::recursive);

    stdfs::remove(game / "Audio/Wave.wav");
    // Streaming the literal as a C string stops at its first NUL, so the file holds only "RIFF"
    // and the byte 0x04, with no format chunk.
    std::ofstream(game / "Audio/Score.wav", std::ios::binary | std::ios::trunc)
        << "RIFF\x04\0\0\0WAVE";
    stdfs::remove(game / "Texture/NumberL.png");
    // Stage02 is packed again under its right stored name with only the water line changed, while
    // Stage03 keeps its text but is stored as "Stage3.txt".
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

    // Only that each expected finding is present is checked; other findings from this broken
    // folder do not fail the test.
    const auto findings = qv::datacheck::CheckGameFolder(game.string());
    const std::vector<Expected> expected = {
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
    ExpectFindings(findings, expected);
}

// ASSERT_NE leaves only this helper: a missing piece fails the test with the piece printed, and
// the caller goes on with text unchanged.
void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Packs text under the stored name and writes it over path.
void WritePacked(const stdfs::path& path, const std::string& text, const std::string& stored) {
    const auto packed = qv::test::MakeBfe({text, stored});
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packed.size()));
}

TEST(DataCheckTest, ReportsTheItemsFaults) {
    qv::test::TestFolder copy(qv::test::TestFolder::Role::kPlain);
    const stdfs::path game = stdfs::path(copy.Path()) / "game";
    stdfs::copy(QV_GAME_DIR, game, stdfs::copy_options::recursive);

    // The level-3 ball picture under another name: stage 3's level-3 balls have none.
    stdfs::copy_file(game / "Texture/Toxic03.bmp", game / "Texture/Toxic3.bmp");
    std::string list;
    {
        std::ifstream in(game / "GeneralTextureFile.txt", std::ios::binary);
        list.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The list now names Toxic3.bmp; Toxic03.bmp stays in the folder unlisted, which is what gets
    // reported.
    Replace(list, ",Toxic03.bmp", ",Toxic3.bmp");
    std::ofstream(game / "GeneralTextureFile.txt", std::ios::binary | std::ios::trunc) << list;

    std::string bubble = ReadSource("Template/BubbleEffect_01.txt");
    // Each edit below adds one fault, in the order of the expected list: bubble type id, spark
    // orientation kind, endless segment, item slot 3, missing item meter.
    Replace(bubble, ",3,3000,2,1,0", ",3,0,2,1,0");
    WritePacked(game / "Template/BubbleEffect_01.bfe", bubble, "BubbleEffect_01.txt");
    std::string spark = ReadSource("Template/ShibireEffect_01.txt");
    // The spark's orientation kind goes from 1 to 2, and a DynamicOrientationAddInfo block is
    // added with it.
    Replace(spark, ",3,0,1,1,0\n[BasicOrientationInfo]\n,-12,-12,24,24,12,12,1,1,0,0\n",
            ",3,0,2,1,0\n[BasicOrientationInfo]\n,-12,-12,24,24,12,12,1,1,0,0\n"
            "[DynamicOrientationAddInfo]\n,0,0,1,1,1,0,4\n");
    WritePacked(game / "Template/ShibireEffect_01.bfe", spark, "ShibireEffect_01.txt");
    std::string death = ReadSource("Effect/Death02.txt");
    Replace(death, "[SegmentEndPoint]\n[BasicEffectElementInfo]\n,0.0,0.0,0,0",
            "[SegmentEndPoint]\n[BasicEffectElementInfo]\n,0.0,0.0,-1,-1");
    std::ofstream(game / "Effect/Death02.txt", std::ios::binary | std::ios::trunc) << death;
    std::string stage = ReadSource("Stage01ObjectList.txt");
    Replace(stage, "[ItemSlotID]\n,2", "[ItemSlotID]\n,3");
    WritePacked(game / "Stage01ObjectList.bfe", stage, "Stage01ObjectList.txt");
    stdfs::remove(game / "PowerMeter/Item_EBall_02.bfe");

    const auto findings = qv::datacheck::CheckGameFolder(game.string());
    const std::vector<Expected> expected = {
        {"GeneralTextureFile.txt", "Toxic03.bmp is not listed"},
        {"Template/BubbleEffect_01.bfe", "a bubble is type id 3000"},
        {"Template/ShibireEffect_01.bfe", "a spark needs orientation kind 1"},
        {"Effect/Death02.txt", "a segment repeats without end"},
        {"Stage01ObjectList.bfe", "ItemSlotID 3"},
        {"PowerMeter/Item_EBall_02.bfe", "missing"},
    };
    ExpectFindings(findings, expected);
    // Nothing else is reported.
    if (findings.size() != expected.size()) {
        for (const auto& f : findings) ADD_FAILURE() << qv::datacheck::FormatFinding(f);
    }
}

TEST(DataCheckTest, FishNeedTheirMetersTemplatesAndEveryLevel) {
    qv::test::TestFolder copy(qv::test::TestFolder::Role::kPlain);
    const stdfs::path game = stdfs::path(copy.Path()) / "game";
    stdfs::copy(QV_GAME_DIR, game, stdfs::copy_options::recursive);
    stdfs::remove(game / "PowerMeter/FishHook_01_02.bfe");
    // The level-4 fish turned into level-3 ones that still name the level-4 template.
    std::string list = ReadSource("Stage01ObjectList.txt");
    // Each hit is replaced by text of the same length that no longer matches, so searching again
    // from the same place moves on and the loop ends.
    for (std::size_t at = list.find(",1,14,3,"); at != std::string::npos;
         at = list.find(",1,14,3,", at)) {
        list.replace(at, 8, ",1,13,3,");
    }
    const auto packed = qv::test::MakeBfe({list, "Stage01ObjectList.txt"});
    std::ofstream(game / "Stage01ObjectList.bfe", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packed.size()));

    const auto findings = qv::datacheck::CheckGameFolder(game.string());
    // Only findings filed under Stage01ObjectList.bfe count, the missing meter included, since the
    // stage list is what names it.
    for (const char* what :
         {"hook meter \"FishHook_01_02.txt\" is not in PowerMeter", "no fish of level 4",
          "template \"Fish_01_04.txt\" is of type id 14"}) {
        bool found = false;
        for (const auto& f : findings)
            found = found ||
                    (f.file == "Stage01ObjectList.bfe" && f.what.find(what) != std::string::npos);
        EXPECT_TRUE(found) << what;
    }
}

// The record notices, the chained-fish label and the score pop-up show at places of their own;
// one drawn over a counter (or a counter moved under one) is reported, each once.
TEST(DataCheckTest, NoticesLabelsAndThePopupLeaveTheCountersUncovered) {
    qv::test::TestFolder copy(qv::test::TestFolder::Role::kPlain);
    const stdfs::path game = stdfs::path(copy.Path()) / "game";
    stdfs::copy(QV_GAME_DIR, game, stdfs::copy_options::recursive);
    // The chances back on the top edge, under the combo notice at (534, 32).
    std::string general = ReadSource("GeneralObjectList.txt");
    Replace(general, ",98,440,48,32,24,16,", ",576,6,48,32,24,16,");
    WritePacked(game / "GeneralObjectList.bfe", general, "GeneralObjectList.txt");
    // The catch notice at (534, 64) drawn 200 pixels to the left: over the time.
    std::string notice = ReadSource("Template/HSE_GUp_01.txt");
    Replace(notice, "[TextureDrawInfo]\n,100,15,", "[TextureDrawInfo]\n,300,40,");
    WritePacked(game / "Template/HSE_GUp_01.bfe", notice, "HSE_GUp_01.txt");
    // The pop-up's number drawn 60 pixels higher: into the top edge, wherever the angler is.
    std::string number = ReadSource("Template/Score_01.txt");
    Replace(number, "[TextureDrawInfo]\n,8,34,", "[TextureDrawInfo]\n,8,94,");
    WritePacked(game / "Template/Score_01.bfe", number, "Score_01.txt");

    const auto findings = qv::datacheck::CheckGameFolder(game.string());
    // The moved chances fall under the combo notice, the moved catch notice covers the time, and
    // the raised number covers all three counters. The count check below catches any of the five
    // reported twice.
    const std::vector<Expected> expected = {
        {"Template/HSE_Combo_01.bfe", "covers object \"HudChances\""},
        {"Template/HSE_GUp_01.bfe", "covers object \"HudTime\""},
        {"Template/Score_01.bfe", "covers object \"HudScore\""},
        {"Template/Score_01.bfe", "covers object \"HudTime\""},
        {"Template/Score_01.bfe", "covers object \"HudChances\""},
    };
    ExpectFindings(findings, expected);
    if (findings.size() != expected.size()) {
        for (const auto& f : findings) ADD_FAILURE() << qv::datacheck::FormatFinding(f);
    }
}

TEST(DataCheckTest, TimeCommandsSpawnFishAndWaitsAreOrdered) {
    qv::test::TestFolder copy(qv::test::TestFolder::Role::kPlain);
    const stdfs::path game = stdfs::path(copy.Path()) / "game";
    stdfs::copy(QV_GAME_DIR, game, stdfs::copy_options::recursive);
    // At 90 s an enemy, at 45 s a template that does not exist and a fish into the UI manager;
    // the first fish waits at most less than at least.
    std::string list = ReadSource("Stage02ObjectList.txt");
    // Replace edits only the first match, so order matters: this call takes the 90 s spawn, which
    // leaves the 45 s one as the first match for the next call.
    Replace(list, ",Fish_02_01.txt,2", ",Enemy_02_01.txt,2");  // the first spawn, at 90 s
    Replace(list, ",Fish_02_01.txt,2", ",Fish_02_09.txt,2");
    Replace(list, ",Fish_02_02.txt,2", ",Fish_02_02.txt,3");
    Replace(list, ",90,35,20,0.4,1.2,", ",90,35,20,1.2,0.4,");
    WritePacked(game / "Stage02ObjectList.bfe", list, "Stage02ObjectList.txt");

    const auto findings = qv::datacheck::CheckGameFolder(game.string());
    const std::vector<Expected> expected = {
        {"Stage02ObjectList.bfe",
         "time command at 90 s: template \"Enemy_02_01.txt\" is of type id 1"},
        {"Stage02ObjectList.bfe", "time command at 45 s: template \"Fish_02_09.txt\" is not in"},
        {"Stage02ObjectList.bfe", "time command at 45 s: spawns into manager kind 3"},
        {"Stage02ObjectList.bfe", "wait maximum below its minimum"},
    };
    ExpectFindings(findings, expected);
    if (findings.size() != expected.size()) {
        for (const auto& f : findings) ADD_FAILURE() << qv::datacheck::FormatFinding(f);
    }
}

TEST(DataCheckTest, WaveFilesMustBePcm) {
    qv::test::TestFolder dir(qv::test::TestFolder::Role::kPlain);
    // Builds a 44-byte header followed by dataBytes zeros. It holds the RIFF tag with "____" as
    // its size, WAVE, a 16-byte fmt chunk (format, channels, 22050 Hz, byte rate, block align of 2
    // bytes per channel, 16 bits), then the data tag and size.
    auto wave = [](std::uint16_t format, std::uint16_t channels, std::uint32_t dataBytes) {
        std::string b = "RIFF____WAVEfmt ";
        // Appends v as n little-endian bytes.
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
    // "half a frame" gives 6 bytes to a stereo block of 4. "data past the end" keeps 46 of 52
    // bytes, so the data chunk claims 8 bytes but holds 2.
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
        // CheckPcmWave returns an empty string for a valid file and otherwise its reason, which is
        // printed only when the expectation fails.
        EXPECT_EQ(qv::datacheck::CheckPcmWave(dir / "x.wav").empty(), c.valid)
            << qv::datacheck::CheckPcmWave(dir / "x.wav");
    }
}

}  // namespace
