// The texture list: every resource type with its geometry, the colour key, the fallback
// loader, and the read errors of a broken list or a missing image.
#include <cstring>
#include <string>
#include <vector>

#include "TextureTestSupport.h"

namespace qv::test {
namespace {

// Unlike the draw tests, SetUp does not load a list, so each test writes or loads its own.
class TextureListTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        WriteSolid("White.png", 8, 8, 0xFFFFFFFFu);
        WriteStrip("Strip.png", 4, 3, 4);
        WriteStrip("Anim.png", 4, 3, 4);
        WriteSolid("Still3.png", 8, 8, 0xFF102030u);
        std::vector<std::uint32_t> keyed(16 * 8, 0xFF00FF00u);
        // Indices 0 to 7 are the left half of the top row. So (0, 0) is red and, for example, (12,
        // 3) is opaque green.
        for (int i = 0; i < 8; ++i) keyed[static_cast<std::size_t>(i)] = 0xFFFF0000u;
        WriteImage("Keyed.png", 16, 8, keyed);
    }
    // The record of the error a list raises; a record with code -1 when it loads.
    std::unique_ptr<ParseFileInfo> FailureOf(const std::string& list) {
        // Loads the list that was just written. It returns either a copy of the error record or,
        // if no error is raised, a record with code -1.
        WriteList(list);
        try {
            TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt");
        } catch (EXEP_BasicErrAtFileRead& e) {
            // Clone gives a record owned by the caller that remains after the exception object is
            // gone.
            return e.Record()->Clone();
        }
        auto none = std::make_unique<ParseFileInfo>();
        none->code = -1;
        return none;
    }
};

TEST_F(TextureListTest, FixtureLoadsEveryResourceType) {
    LoadFixtureList();
    // Five entries: White, Strip, Anim, Still3 and Keyed.
    EXPECT_EQ(TheTextureResourceMap.Count(), 5u);

    BasicTextureResource* still = TheTextureResourceMap.Find("White.png");
    ASSERT_NE(still, nullptr);
    // typeid checks for the exact class, not only a base of it.
    EXPECT_EQ(typeid(*still), typeid(BasicTextureResource));
    ASSERT_NE(still->texture, nullptr);
    EXPECT_EQ(still->fileType, 1u);
    EXPECT_FLOAT_EQ(still->textureSize.x, 8.0f);
    EXPECT_FLOAT_EQ(still->scale.x, 1.0f);

    auto* strip = dynamic_cast<NumberTextureResource*>(TheTextureResourceMap.Find("Strip.png"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(typeid(*strip), typeid(NumberTextureResource));
    EXPECT_FLOAT_EQ(strip->textureSize.x, 16.0f);
    EXPECT_FLOAT_EQ(strip->textureSize.y, 12.0f);
    EXPECT_FLOAT_EQ(strip->framePixelSize.x, 4.0f);

    auto* anim = dynamic_cast<AnimationTextureResource*>(TheTextureResourceMap.Find("Anim.png"));
    ASSERT_NE(anim, nullptr);
    // The fixture lists four intervals, but only as many as the frame count are kept.
    ASSERT_EQ(anim->frameCount, 3u);  // the fourth interval is ignored
    EXPECT_FLOAT_EQ(anim->intervals[0], 0.25f);
    EXPECT_FLOAT_EQ(anim->intervals[2], 0.5f);

    auto* none = dynamic_cast<AnimationTextureResource*>(TheTextureResourceMap.Find("Still3.png"));
    ASSERT_NE(none, nullptr);
    // An animation resource with NumKoma 0 has no frames and no interval array.
    EXPECT_EQ(none->frameCount, 0u);
    EXPECT_EQ(none->intervals, nullptr);
    // NumKoma 0 has no interval line: the next entry follows at once.
    EXPECT_NE(TheTextureResourceMap.Find("Keyed.png"), nullptr);
    EXPECT_EQ(TheTextureResourceMap.Find("white.png"), nullptr) << "names are case-sensitive";
}

TEST_F(TextureListTest, ColourKeyMakesOpaqueGreenTransparentBlack) {
    LoadFixtureList();
    const IDirect3DSurface8& level = TheTextureResourceMap.Find("Keyed.png")->texture->Level0();
    EXPECT_EQ(level.Pixel(0, 0), 0xFFFF0000u);
    // The key turns opaque green into fully transparent black, while red pixels stay as they are.
    EXPECT_EQ(level.Pixel(12, 3), 0x00000000u);
}

// The 16x12 strip is shown at 32x24, so the scale is 2. A KomaSize of 8 in display units becomes 8
// / 2 = 4 image pixels per frame.
TEST_F(TextureListTest, DisplaySizeOtherThanImageSizeGivesTheScale) {
    WriteList(
        "[NumListObject]\n,1\n[TextureFileType]\n,2\n[TextureFileName]\n,Strip.png\n"
        "[DisplaySize]\n,32,24\n[TransColor]\n,0\n[KomaSize]\n,8,8\n");
    ASSERT_EQ(TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt"), 1);
    auto* strip = dynamic_cast<NumberTextureResource*>(TheTextureResourceMap.Find("Strip.png"));
    ASSERT_NE(strip, nullptr);
    EXPECT_FLOAT_EQ(strip->scale.x, 2.0f);
    EXPECT_FLOAT_EQ(strip->framePixelSize.x, 4.0f);
    EXPECT_FLOAT_EQ(strip->framePixelSize.y, 4.0f);
}

TEST_F(TextureListTest, LastEntryOfANameWinsAndReleasesTheFirst) {
    const std::string entry =
        "[TextureFileType]\n,1\n[TextureFileName]\n,White.png\n"
        "[DisplaySize]\n,%d,8\n[TransColor]\n,0\n";
    char a[200], b[200];
    // The two entries differ only in display width, 8 and 16, so the one that remains can be
    // identified.
    std::snprintf(a, sizeof a, entry.c_str(), 8);
    std::snprintf(b, sizeof b, entry.c_str(), 16);
    WriteList(std::string("[NumListObject]\n,2\n") + a + b);
    ASSERT_EQ(TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt"), 1);
    EXPECT_EQ(TheTextureResourceMap.Count(), 1u);
    // A width of 16 shows that the second entry replaced the first.
    EXPECT_FLOAT_EQ(TheTextureResourceMap.Find("White.png")->displaySize.x, 16.0f);
}

// With the extended loader forced to fail, the image still loads, but without the colour key and
// with mipmaps.
TEST_F(TextureListTest, PlainLoaderStandsInWhenTheExtendedOneFails) {
    qv::gfx::Environment().faults.textureEx = true;
    LoadFixtureList();
    const IDirect3DTexture8* keyed = TheTextureResourceMap.Find("Keyed.png")->texture;
    EXPECT_EQ(keyed->Level0().Pixel(12, 3), 0xFF00FF00u) << "no colour key";
    EXPECT_GT(keyed->GetLevelCount(), 1u) << "a full mip chain";
}

TEST_F(TextureListTest, EmptyListLoadsNothing) {
    // Comment and blank lines before the first key are skipped, and a count of 0 loads nothing but
    // still returns 1.
    WriteList("// nothing yet\n\n[NumListObject]\n,0\n");
    EXPECT_EQ(TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt"), 1);
    EXPECT_EQ(TheTextureResourceMap.Count(), 0u);
}

TEST_F(TextureListTest, BrokenListsRaiseTheirCodes) {
    const std::string head = "[NumListObject]\n,1\n";
    struct Case {
        const char* what;
        std::string list;
        std::int32_t code;  // 0: a scan error
    };
    // The head promises one entry. Code 101 means a missing image and 102 means file type 4 with
    // no resource class; 4 is a comment inside an entry, 2 an absent entry and 5 an end of list
    // inside an entry. A short DisplaySize and a trailing comma in KomaInterval are scan errors.
    const Case cases[] = {
        {"missing image",
         head + "[TextureFileType]\n,1\n[TextureFileName]\n,Gone.png\n"
                "[DisplaySize]\n,8,8\n[TransColor]\n,0\n",
         101},
        {"no resource class",
         head + "[TextureFileType]\n,4\n[TextureFileName]\n,White.png\n"
                "[DisplaySize]\n,8,8\n[TransColor]\n,0\n",
         102},
        {"comment inside an entry",
         head + "[TextureFileType]\n,1\n// note\n[TextureFileName]\n"
                ",White.png\n[DisplaySize]\n,8,8\n[TransColor]\n,0\n",
         4},
        {"entry missing", head, 2},
        {"list ends inside an entry", head + "[TextureFileType]\n,1\n[TextureFileName]\n", 5},
        {"display size short",
         head + "[TextureFileType]\n,1\n[TextureFileName]\n,White.png\n"
                "[DisplaySize]\n,8\n[TransColor]\n,0\n",
         0},
        {"too few intervals",
         head + "[TextureFileType]\n,3\n[TextureFileName]\n,Anim.png\n"
                "[DisplaySize]\n,16,12\n[TransColor]\n,0\n[KomaSize]\n,4,4\n"
                "[NumKoma]\n,3\n[KomaInterval]\n,0.1,0.2,\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The map persists across loads within one test, so each case starts empty.
        TheTextureResourceMap.Clear();
        const std::unique_ptr<ParseFileInfo> got = FailureOf(c.list);
        if (c.code != 0) {
            EXPECT_EQ(got->code, c.code);
        } else {
            // For scan errors only the record's class is checked; its code is printed if the check
            // fails.
            EXPECT_NE(dynamic_cast<const PFI_ScanfFormErr*>(got.get()), nullptr) << got->code;
        }
    }
}

// However the images are decoded, the error raised is the first in the list's order, with the
// reader's place after that entry, and only the entries before it are in the table.
TEST_F(TextureListTest, TheFirstErrorInListOrderIsRaisedAfterTheEntriesBeforeIt) {
    const auto still = [](const std::string& name) {
        return "[TextureFileType]\n,1\n[TextureFileName]\n," + name +
               "\n[DisplaySize]\n,8,8\n[TransColor]\n,0\n";
    };
    // Three lines, a comment in the middle of an entry, which raises code 4.
    const std::string broken = "[TextureFileType]\n,1\n// note\n";  // code 4
    struct Case {
        const char* what;
        std::vector<std::string> entries;  // "!" is the broken entry
        std::int32_t code;
        std::size_t failing;  // the entry (from 1) the error belongs to
    };
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(i == 29 ? "Gone.png" : "N" + std::to_string(i) + ".png");
    const Case cases[] = {
        {"missing image before a broken entry",
         {"White.png", "Gone.png", "Still3.png", "!"},
         101,
         2},
        {"broken entry before a missing image", {"White.png", "!", "Gone.png"}, 4, 2},
        {"missing image among many", many, 101, 30},
    };
    // The N images are written before the loop; Gone.png is never written.
    for (int i = 0; i < 40; ++i) WriteSolid("N" + std::to_string(i) + ".png", 4, 4, 0xFF000000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheTextureResourceMap.Clear();
        std::string list = "[NumListObject]\n," + std::to_string(c.entries.size()) + "\n";
        for (const std::string& e : c.entries) list += e == "!" ? broken : still(e);
        const std::unique_ptr<ParseFileInfo> got = FailureOf(list);
        EXPECT_EQ(got->code, c.code);
        if (c.code == 101) {
            // The reader's place is the last line of the failing entry, after its TransColor
            // value.
            EXPECT_EQ(got->lineNumber, static_cast<std::int32_t>(2 + 8 * c.failing));
            EXPECT_EQ(got->lastKey.value_or(""), "TransColor");
        }
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const std::string& name = c.entries[i];
            if (name == "!" || name == "Gone.png") continue;
            // i + 1 is the entry's position from 1. Only entries before the failing one are in the
            // table, even where later entries are valid.
            EXPECT_EQ(TheTextureResourceMap.Find(name.c_str()) != nullptr, i + 1 < c.failing)
                << name;
        }
    }
}

TEST_F(TextureListTest, ScanErrorCarriesTheCountOfTheFailedInterval) {
    WriteList(
        "[NumListObject]\n,1\n[TextureFileType]\n,3\n[TextureFileName]\n,Anim.png\n"
        "[DisplaySize]\n,16,12\n[TransColor]\n,0\n[KomaSize]\n,4,4\n"
        "[NumKoma]\n,3\n[KomaInterval]\n,0.1,0.2,\n");
    try {
        TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt");
        FAIL() << "loaded";
    } catch (EXEP_BasicErrAtFileRead& e) {
        const auto* scan = dynamic_cast<const PFI_ScanfFormErr*>(e.Record());
        ASSERT_NE(scan, nullptr);
        // The record reports the failed conversion as -1 and names KomaInterval as the last key
        // read.
        EXPECT_EQ(scan->converted, -1);
        EXPECT_EQ(scan->lastKey.value_or(""), "KomaInterval");
    }
}

// SetUp writes images but no list, so the list file is absent and the load raises code 1.
TEST_F(TextureListTest, MissingListIsCodeOne) {
    try {
        TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt");
        FAIL() << "loaded";
    } catch (EXEP_BasicErrAtFileRead& e) {
        EXPECT_EQ(e.Record()->code, 1);
    }
}

}  // namespace
}  // namespace qv::test
