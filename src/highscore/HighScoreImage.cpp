// The high-score image: building, enciphering and reading it.
#include "highscore/HighScoreImage.h"

#include <algorithm>
#include <cstring>

#include "BuildKeys.h"
#include "base/Blowfish.h"

namespace {

constexpr std::uint32_t kDefaultComboLevels[kComboSlots] = {2, 3, 4};

std::uint32_t GetCount(const std::vector<std::uint8_t>& image) {
    return static_cast<std::uint32_t>(image[0]) | image[1] << 8 | image[2] << 16 |
           static_cast<std::uint32_t>(image[3]) << 24;
}

}  // namespace

// The key array's terminating NUL is left out of the view, so its size is sizeof minus one.
std::string_view BuildHighScoreKey() {
    return {qv::keys::kHighScoreKey, sizeof qv::keys::kHighScoreKey - 1};
}

bool IsHighScoreFileImage(const std::uint8_t* bytes, std::size_t size) {
    return IsHighScoreFileImage(bytes, size, BuildHighScoreKey());
}

bool IsHighScoreFileImage(const std::uint8_t* bytes, std::size_t size, std::string_view key) {
    // A file must be at least one 8-byte block and a whole number of blocks; anything else, or a
    // null pointer, is rejected before deciphering.
    if (bytes == nullptr || size < 8 || size % 8 != 0) return false;
    // Only the first block is deciphered, because it holds the count.
    std::vector<std::uint8_t> head(bytes, bytes + 8);
    DecipherHighScoreImage(&head, key);
    const std::uint32_t count = GetCount(head);
    if (count > kMaxHighScoreTables) return false;
    // Each table is 1908 bytes. For count 2 that is 4 + 3816 = 3820 bytes, which enciphered is
    // padded to 3824; the size check then accepts 3820 to 3827, and only 3824 is a whole number of
    // blocks.
    const std::size_t tables = 4 + std::size_t{count} * kHighScoreTableSize;
    return size >= tables && size - tables < 8;
}

// Appends the three stages to whatever tables->list already holds, then sets count from the list's
// size, so callers pass an empty list.
void MakeDefaultHighScores(HighScoreTables* tables) {
    for (std::uint8_t stage = 1; stage <= 3; ++stage) {
        HighScoreTable t;
        t.stage = stage;
        for (auto& row : t.name) CopyRecordName(row, kDefaultPlayerName);
        for (std::size_t i = 0; i < kComboSlots; ++i) {
            t.combos[i].level = kDefaultComboLevels[i];
            CopyRecordName(t.combos[i].name, kDefaultPlayerName);
        }
        for (std::size_t i = 0; i < kCountSlots; ++i) {
            for (CountRecord* r : {&t.catchRecords[i], &t.paralysisRecords[i]}) {
                r->id = kDefaultRecordIds[i];
                CopyRecordName(r->name, kDefaultPlayerName);
            }
        }
        tables->list.push_back(t);
    }
    tables->count = static_cast<std::uint32_t>(tables->list.size());
}

// The count is taken from the list's size, not from tables.count, so the stored count always
// matches the tables that follow.
std::vector<std::uint8_t> BuildHighScoreImage(const HighScoreTables& tables) {
    std::vector<std::uint8_t> image(4 + tables.list.size() * kHighScoreTableSize, 0);
    const auto count = static_cast<std::uint32_t>(tables.list.size());
    for (int i = 0; i < 4; ++i) image[i] = static_cast<std::uint8_t>(count >> (8 * i));
    std::size_t at = 4;
    for (const HighScoreTable& t : tables.list) {
        t.Write(image.data() + at);
        at += kHighScoreTableSize;
    }
    return image;
}

void EncipherHighScoreImage(std::vector<std::uint8_t>* image) {
    EncipherHighScoreImage(image, BuildHighScoreKey());
}

void DecipherHighScoreImage(std::vector<std::uint8_t>* image) {
    DecipherHighScoreImage(image, BuildHighScoreKey());
}

void EncipherHighScoreImage(std::vector<std::uint8_t>* image, std::string_view key) {
    // The image is rounded up to whole 8-byte blocks with zeros before encoding, e.g. 3820 bytes
    // become 3824.
    image->resize((image->size() + 7) / 8 * 8, 0);
    BlowfishSession cipher(TheBlowfish, key.data(), static_cast<int>(key.size()));
    cipher.Encode(image->data(), image->data(), static_cast<std::uint32_t>(image->size()));
}

void DecipherHighScoreImage(std::vector<std::uint8_t>* image, std::string_view key) {
    // Only whole blocks are decoded. A trailing partial block is zeroed, and an image under 8
    // bytes becomes all zeros with no decoding at all.
    const std::size_t whole = image->size() / 8 * 8;
    std::fill(image->begin() + static_cast<std::ptrdiff_t>(whole), image->end(), 0);
    if (whole == 0) return;
    BlowfishSession cipher(TheBlowfish, key.data(), static_cast<int>(key.size()));
    cipher.Decode(image->data(), image->data(), static_cast<std::uint32_t>(whole));
}

HighScoreImageInfo ReadHighScoreFileBytes(const std::uint8_t* bytes, std::size_t size,
                                          HighScoreTables* tables) {
    return ReadHighScoreFileBytes(bytes, size, tables, BuildHighScoreKey());
}

HighScoreImageInfo ReadHighScoreFileBytes(const std::uint8_t* bytes, std::size_t size,
                                          HighScoreTables* tables, std::string_view key) {
    HighScoreImageInfo info;
    // The count is synced to the list even when the input is too short to read, so tables->count
    // always matches tables->list on return.
    tables->count = static_cast<std::uint32_t>(tables->list.size());
    if (size < 4) return info;
    // Bytes past the largest image of 64 tables are ignored.
    size = std::min(size, kMaxHighScoreImageSize);
    std::vector<std::uint8_t> image(bytes, bytes + size);
    DecipherHighScoreImage(&image, key);
    info.hasCount = true;
    info.statedCount = GetCount(image);
    // Whole tables present after the count: 4 + 2×1908 + 5 bytes gives 2, whatever count the file
    // states.
    const std::size_t present = (size - 4) / kHighScoreTableSize;
    const std::size_t n = std::min<std::size_t>(
        {info.statedCount, present, static_cast<std::size_t>(kMaxHighScoreTables)});
    // Read sets every field of the table, so one working table is reused for each entry.
    HighScoreTable working;
    for (std::size_t i = 0; i < n; ++i) {
        working.Read(image.data() + 4 + i * kHighScoreTableSize);
        tables->list.push_back(working);
    }
    info.tablesRead = static_cast<std::uint32_t>(n);
    tables->count = static_cast<std::uint32_t>(tables->list.size());
    return info;
}
