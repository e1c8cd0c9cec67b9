/*
 * Feeds broken object lists to LoadObjectList and checks the EXEP_BasicErrAtFileRead it throws:
 * the error code or scan count, the line, the last key matched and the file name. Most cases are a
 * list fragment, given a leading one-object count before it is packed. Open errors differ: the
 * message box is shown by the loader and the exception carries no record. ListShapesTest checks
 * what remains loaded after an error and list shapes that load: a factory type carried over,
 * objects of category 0, time commands and the texture message box.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "EngineTestSupport.h"

namespace {

using qv::test::EngineTest;

// kScan only marks the table rows. A scan error is told apart by its type, not by its code.
constexpr int kScan = -1;  // a PFI_ScanfFormErr; the number is its converted count

struct ErrorCase {
    const char* name;
    const char* list;
    const char* templateText;  // packed as Template/T.txt when set
    int code;
    int converted;
    int line;
    const char* key;         // null: no key matched yet
    const char* fileSuffix;  // the end of the record's file name
};

// The line numbers and keys are those the loader has reached. A comment line where a template name
// belongs fails at that comment's line. A missing template fails to open its .bfe file, before any
// key or line, with no record.
const ErrorCase kCases[] = {
    {"only comments", "// nothing\n\n", nullptr, kReadErrEofAtKey, 0, 0, nullptr,
     "TestObjectList.txt"},
    {"wrong first key", "[NumObject]\n,1\n", nullptr, kReadErrKeyMismatch, 0, 1, nullptr,
     "TestObjectList.txt"},
    {"ends after a key", "[NumListObject]\n", nullptr, kReadErrNoNextLine, 0, 1, "NumListObject",
     "TestObjectList.txt"},
    {"count without comma", "[NumListObject]\n1\n", nullptr, kScan, 0, 2, "NumListObject",
     "TestObjectList.txt"},
    {"four head values", "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,3,0,0,0\n", nullptr, kScan,
     4, 6, "GeneralFactoryInfo", "TestObjectList.txt"},
    {"no head key", "[FactoryInfoType]\n,0\n[GeneralInfo]\n,3,0,0,0,0\n", nullptr,
     kReadErrKeyMismatch, 0, 5, "FactoryInfoType", "TestObjectList.txt"},
    {"comment before a template name", "[FactoryInfoType]\n,1\n// c\n[TemplateFileName]\n,T.txt\n",
     nullptr, kReadErrTemplateName, 0, 5, "FactoryInfoType", "TestObjectList.txt"},
    {"texture type 7",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,3,0,0,1,0\n[TextureType]\n,7\n", nullptr, kScan,
     0, 8, "TextureType", "TestObjectList.txt"},
    {"orientation key missing",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,3,0,1,1,0\n[TextureType]\n,1\n", nullptr,
     kReadErrKeyMismatch, 0, 7, "GeneralFactoryInfo", "TestObjectList.txt"},
    {"orientation kind 4",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,3,0,4,0,0\n[BasicOrientationInfo]\n", nullptr,
     kScan, 2, 6, "GeneralFactoryInfo", "TestObjectList.txt"},
    {"game-state kind 8",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,3,0,0,0,8\n[StateInfo]\n,1\n", nullptr, kScan,
     4, 6, "GeneralFactoryInfo", "TestObjectList.txt"},
    {"nine orientation values",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,3,0,1,0,0\n[BasicOrientationInfo]\n"
     ",0,0,1,1,0,0,1,1,0\n",
     nullptr, kScan, 9, 8, "BasicOrientationInfo", "TestObjectList.txt"},
    {"stage state with two values",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,5,2,0,0,3\n[StateInfo]\n,3,90\n", nullptr,
     kScan, 2, 8, "StateInfo", "TestObjectList.txt"},
    {"five item slots",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,5,2,0,0,3\n[StateInfo]\n,3,90,300\n"
     "[NumItemSlot]\n,5\n",
     nullptr, kScan, 0, 10, "NumItemSlot", "TestObjectList.txt"},
    {"item slot id 5",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,5,2,0,0,3\n[StateInfo]\n,3,90,300\n"
     "[NumItemSlot]\n,1\n[ItemSlotID]\n,5\n",
     nullptr, kScan, 0, 12, "ItemSlotID", "TestObjectList.txt"},
    {"item level 0",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,5,2,0,0,3\n[StateInfo]\n,3,90,300\n"
     "[NumItemSlot]\n,1\n[ItemSlotID]\n,1\n[NumSlotItem]\n,1\n[BasicItemInfo]\n,0\n",
     nullptr, kReadErrKeyMismatch, 0, 16, "BasicItemInfo", "TestObjectList.txt"},
    {"item level 5",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,5,2,0,0,3\n[StateInfo]\n,3,90,300\n"
     "[NumItemSlot]\n,1\n[ItemSlotID]\n,2\n[NumSlotItem]\n,2\n[BasicItemInfo]\n,4\n"
     "[BasicItemInfo]\n,5\n",
     nullptr, kReadErrKeyMismatch, 0, 18, "BasicItemInfo", "TestObjectList.txt"},
    {"header with one value",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,400,0,0,0,0\n[NumTimeCommandHeader]\n,1\n"
     "[TimeCommandHeader]\n,60\n",
     nullptr, kScan, 1, 10, "TimeCommandHeader", "TestObjectList.txt"},
    {"spawn without its value line",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,400,0,0,0,0\n[NumTimeCommandHeader]\n,1\n"
     "[TimeCommandHeader]\n,60,1\n[CommandInfo]\n,1\n[CommandAddInfo]\n",
     nullptr, kReadErrNoNextLine, 0, 13, "CommandAddInfo", "TestObjectList.txt"},
    {"spawn into manager 4",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,400,0,0,0,0\n[NumTimeCommandHeader]\n,1\n"
     "[TimeCommandHeader]\n,60,1\n[CommandInfo]\n,1\n[CommandAddInfo]\n,Fish01.txt,4\n",
     nullptr, kScan, 1, 14, "CommandAddInfo", "TestObjectList.txt"},
    {"line head right after its key",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,100,100,0,0,0\n[Level2TextureInfo]\n"
     "[NumTexture]\n,0\n[FishStringInfo]\n[GeneralFactoryInfo]\n,3,0,0,0,0\n",
     nullptr, kReadErrKeyMismatch, 0, 12, "FishStringInfo", "TestObjectList.txt"},
    {"bait of category 0",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,100,100,0,0,0\n[Level2TextureInfo]\n"
     "[NumTexture]\n,0\n[FishStringInfo]\n[ObjectName]\n,Line\n[GeneralFactoryInfo]\n"
     ",3,0,0,0,0\n[BaitInfo]\n[ObjectName]\n,Bait\n[GeneralFactoryInfo]\n,0,0,0,0,0\n",
     nullptr, kReadErrPlayerParts, 0, 19, "GeneralFactoryInfo", "TestObjectList.txt"},
    {"bait without an orientation",
     "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,100,100,0,0,0\n[Level2TextureInfo]\n"
     "[NumTexture]\n,0\n[FishStringInfo]\n[ObjectName]\n,Line\n[GeneralFactoryInfo]\n"
     ",3,0,0,0,0\n[BaitInfo]\n[ObjectName]\n,Bait\n[GeneralFactoryInfo]\n,3,0,0,0,0\n"
     "[BasicOrientationInfo]\n",
     nullptr, kScan, 2, 19, "GeneralFactoryInfo", "TestObjectList.txt"},
    {"unknown shape in a template", "[FactoryInfoType]\n,1\n[TemplateFileName]\n,T.txt\n",
     "[GeneralFactoryInfo]\n,1,11,3,0,0\n[BasicOrientationInfo]\n,0,0,1,1,0,0,1,1,0,0\n"
     "[DynamicOrientationAddInfo]\n,2,1,2,1,2,3,4\n[WaterOrientationAddInfo]\n"
     ",1,1,1,1,1,1,1,1\n[NumReactionLayer]\n,1\n[ReactionLayerInfo]\n,1,1,1,1,1\n[NumRMap]\n"
     ",1\n[ReactionMapInfo]\n,4,0\n[ReactionMapAddInfo]\n",
     kScan, 0, 16, "ReactionMapInfo", "/T.txt"},
    {"water object without a texture",
     "[FactoryInfoType]\n,0\n[ObjectName]\n,Fish01\n"
     "[GeneralFactoryInfo]\n,1,11,0,0,0\n",
     nullptr, kReadErrTextureObject, 0, 8, "ObjectName", "TestObjectList.txt"},
    {"missing template", "[FactoryInfoType]\n,1\n[TemplateFileName]\n,T.txt\n", nullptr,
     kReadErrOpen, 0, 0, nullptr, "Template/T.bfe"},
};

// Test output then names a case by its name instead of printing the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadErrorsTest : public EngineTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ReadErrorsTest, GivesCodeLineAndKey) {
    const ErrorCase& c = GetParam();
    // A fragment that already starts with the count key, a comment or the other count key is used
    // as given, which is how the first three rows can test the list's opening.
    const std::string list = std::string(c.list).rfind("[NumListObject]", 0) == 0 ||
                                     std::string(c.list).rfind("//", 0) == 0 ||
                                     std::string(c.list).rfind("[NumObject]", 0) == 0
                                 ? std::string(c.list)
                                 : std::string("[NumListObject]\n,1\n") + c.list;
    Pack("TestObjectList.txt", list);
    if (c.templateText != nullptr) Pack("T.txt", c.templateText, "Template");
    // The error is moved out of the catch so it can be checked after the try block.
    std::optional<EXEP_BasicErrAtFileRead> error;
    try {
        TheStageObjectManager.LoadObjectList(kListStage, "TestObjectList.txt");
    } catch (EXEP_BasicErrAtFileRead& e) {
        error = std::move(e);
    }
    ASSERT_TRUE(error.has_value()) << "no read error";
    if (c.code == kReadErrOpen) {
        // The decoder has shown the box already; the error passes on spent.
        EXPECT_EQ(error->Record(), nullptr);
        const auto shown = boxes_.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].text.find(c.fileSuffix), std::string::npos) << shown[0].text;
        EXPECT_NE(shown[0].text.find(FileReadErrorText(c.code)), std::string::npos);
        return;
    }
    const ParseFileInfo* r = error->Record();
    ASSERT_NE(r, nullptr);
    // A scan error is a PFI_ScanfFormErr record, and any other code is a plain record.
    const auto* scan = dynamic_cast<const PFI_ScanfFormErr*>(r);
    if (c.code == kScan) {
        ASSERT_NE(scan, nullptr) << "code " << r->code;
        EXPECT_EQ(scan->converted, c.converted);
    } else {
        EXPECT_EQ(scan, nullptr);
        EXPECT_EQ(r->code, c.code);
    }
    EXPECT_EQ(r->lineNumber, c.line);
    if (c.key == nullptr) {
        // The key is printed only when the check fails, which is when it holds a value.
        EXPECT_FALSE(r->lastKey.has_value()) << *r->lastKey;
    } else {
        EXPECT_EQ(r->lastKey.value_or("(none)"), c.key);
    }
    const std::string suffix = c.fileSuffix;
    // This is checked before substr, which would throw if the suffix were longer than the name.
    ASSERT_GE(r->fileName.size(), suffix.size());
    EXPECT_EQ(r->fileName.substr(r->fileName.size() - suffix.size()), suffix) << r->fileName;
    // The loader's copy of the list is removed from the data directory even when it throws.
    EXPECT_FALSE(data_.Exists("TestObjectList.txt")) << "the copy goes also on an error";
}

// Each row's name becomes the test name, with any non-alphanumeric character turned into '_', so
// "only comments" becomes only_comments.
INSTANTIATE_TEST_SUITE_P(Cases, ReadErrorsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

class ListShapesTest : public EngineTest {};

TEST_F(ListShapesTest, ErrorAfterATemplateNamesTheListAndItsLine) {
    Pack("T.txt", "[GeneralFactoryInfo]\n,3,0,0,0,0\n", "Template");
    Pack("TestObjectList.txt",
         "[NumListObject]\n,2\n[FactoryInfoType]\n,1\n[TemplateFileName]\n,T.txt\n"
         "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,3\n");
    try {
        TheStageObjectManager.LoadObjectList(kListStage, "TestObjectList.txt");
        FAIL() << "no read error";
    } catch (EXEP_BasicErrAtFileRead& e) {
        EXPECT_EQ(e.Record()->lineNumber, 10);
        EXPECT_NE(e.Record()->fileName.find("TestObjectList.txt"), std::string::npos);
    }
    // The object made from the template before the error is still loaded.
    EXPECT_EQ(TheStageObjectManager.Objects().Count(), 1u) << "objects made before stay";
}

TEST_F(ListShapesTest, FactoryTypeCarriesOverAndCategoryZeroReadsOnlyItsHead) {
    Pack("T.txt", "[GeneralFactoryInfo]\n,3,7,0,0,0\n", "Template");
    Pack("TestObjectList.txt",
         "[NumListObject]\n,4\n"
         "[FactoryInfoType]\n,1\n[TemplateFileName]\n,T.txt\n"
         "// the next entry line names no factory type: still a template entry\n"
         "[Entry]\n[TemplateFileName]\n,T.txt\n"
         "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,0,0,1,1,0\n"
         "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,3,8,0,0,1\n[StateInfo]\n,anything\n");
    TheStageObjectManager.LoadObjectList(kListStage, "TestObjectList.txt");
    // Four entries give three objects: the category-0 entry makes none and its orientation and
    // texture flags are not read.
    ASSERT_EQ(TheStageObjectManager.Objects().Count(), 3u);
    EXPECT_EQ(TheStageObjectManager.ObjectAt(0)->typeId, 7);
    EXPECT_EQ(TheStageObjectManager.ObjectAt(1)->typeId, 7);
    BasicGameObject* last = TheStageObjectManager.ObjectAt(2);
    EXPECT_EQ(last->typeId, 8);
    ASSERT_NE(last->gameState, nullptr);
    // The last head's kind of 1 becomes the game state's kind, and its state line loads without
    // error though it holds no number.
    EXPECT_EQ(last->gameState->kind, 1u);
}

TEST_F(ListShapesTest, TimeCommandsOfOtherTypesAreEntriesWithoutACommand) {
    std::string list =
        "[NumListObject]\n,1\n[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,400,0,0,0,0\n"
        "[NumTimeCommandHeader]\n,1\n[TimeCommandHeader]\n,60,9\n";
    const std::int32_t types[] = {2, 3, 4, 5, 6, 7, 0, 8, 1};
    for (std::int32_t type : types) {
        list += "[CommandInfo]\n," + std::to_string(type) + "\n[CommandAddInfo]\n";
        // Only type 1 has a value line after [CommandAddInfo]. The other types read no line there.
        if (type == 1) list += ",Fish01.txt,2\n";
    }
    Pack("TestObjectList.txt", list);
    TheStageObjectManager.LoadObjectList(kListStage, "TestObjectList.txt");
    ASSERT_EQ(TheTimeCommandQueue.Count(), 1u);
    const TimeCommandHeader& header = TheTimeCommandQueue.Head()->header;
    ASSERT_EQ(header.count, 9u);
    for (std::uint32_t i = 0; i < header.count; ++i) {
        EXPECT_EQ(header.entries[i].type, types[i]);
        // All nine entries keep their type in order, but only type 1 gets a command.
        EXPECT_EQ(header.entries[i].command != nullptr, types[i] == 1) << types[i];
    }
}

TEST_F(ListShapesTest, WaterObjectWithoutATextureShowsTheBoxNamingFileAndObject) {
    Pack("TestObjectList.txt",
         "[NumListObject]\n,1\n[FactoryInfoType]\n,1\n[TemplateFileName]\n,Fish01.txt\n");
    Pack("Fish01.txt",
         "[ObjectName]\n,Fish01_Red\n[GeneralFactoryInfo]\n,1,11,3,0,0\n"
         "[BasicOrientationInfo]\n,0,0,1,1,0,0,1,1,0,0\n[DynamicOrientationAddInfo]\n"
         ",2,1,2,1,2,3,4\n[WaterOrientationAddInfo]\n,1,1,1,1,1,1,1,1\n[NumReactionLayer]\n"
         ",0\n[PowerMeterFileName]\n,NULL\n",
         "Template");
    try {
        TheStageObjectManager.LoadObjectList(kListStage, "TestObjectList.txt");
        FAIL() << "no read error";
    } catch (EXEP_BasicErrAtFileRead& e) {
        // Report shows the box, naming the template's path and the object's name.
        e.Report();
    }
    const auto shown = boxes_.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("/Fish01.txt"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("Fish01_Red"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find(FileReadErrorText(kReadErrTextureObject)), std::string::npos);
    ASSERT_EQ(TheStageObjectManager.Objects().Count(), 1u);
    // The object stays in the list, marked for removal, and the run flag is cleared.
    EXPECT_EQ(TheStageObjectManager.ObjectAt(0)->stateBits, kStateRemove);
    EXPECT_EQ(IsRunning, 0) << "the run ends in order after the box";
}

TEST_F(ListShapesTest, TimeCommandErrorKeepsEarlierHeaders) {
    Pack("TestObjectList.txt",
         "[NumListObject]\n,1\n[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,400,0,0,0,0\n"
         "[NumTimeCommandHeader]\n,2\n[TimeCommandHeader]\n,60,0\n[TimeCommandHeader]\n,50,1\n"
         "[CommandInfo]\n,1\n[CommandAddInfo]\n");
    EXPECT_THROW(TheStageObjectManager.LoadObjectList(kListStage, "TestObjectList.txt"),
                 EXEP_BasicErrAtFileRead);
    // The second header fails at its command, and the first header stays in the queue.
    EXPECT_EQ(TheTimeCommandQueue.Count(), 1u);
}

}  // namespace
