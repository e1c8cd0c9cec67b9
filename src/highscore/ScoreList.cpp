// The score list both high-score dialogs fill, with its columns and sort.
#include "highscore/ScoreList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/text/Cp932.h"
#include "resources/Resources.h"

// The sort callback gets no dialog handle, so it reads ScoreListView. ScoreListColumnCount tells
// PrepareScoreList how many columns to remove.
HWND ScoreListView = nullptr;
std::int32_t ScoreListColumnCount = 0;
const ScoreListSortState* ScoreListSort = nullptr;

// Indexed by the RecordKind values, in the order of the record-kind combo.
const char* const kRecordKindLabels[kRecordKindCount] = {"ﾊｲｽｺｱ", "ｺﾝﾎﾞﾊｲｽｺｱ", "釣り上げ個数記録",
                                                         "痺れ個数記録"};

namespace {

struct Column {
    std::string header;
    int width;
};

// The name column's header depends on which dialog owns the list.
const char* PlayerHeader(ScoreListOwner owner) {
    return owner == ScoreListOwner::kHighScoreDialog ? "ﾌﾟﾚｲﾔｰ" : "以前のﾌﾟﾚｲﾔｰ";
}

// The format must take exactly one long long; output longer than 63 bytes is cut by snprintf.
std::string Format(const char* format, long long value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Column counts: the score kind has 3 + 2 × (4 + 3 + 4 + 3) = 31, combo has 3 + 3 + 3 = 9, and
// catch and paralysis have 3 each. These match the sort lengths and kMaxScoreListColumns. An
// unknown kind gives no columns.
std::vector<Column> ColumnsOf(std::uint32_t kind, ScoreListOwner owner) {
    std::vector<Column> c;
    const auto level = [](const char* format, int l) { return Format(format, l); };
    switch (kind) {
        case kRecordKindScore:
            c = {{"順位", 50}, {"総得点", 60}, {PlayerHeader(owner), 100}};
            for (int l = 1; l <= 4; ++l)
                c.insert(c.end(), {{level("魚LVL%lld", l), 50}, {"得点", 60}});
            for (int l = 1; l <= 3; ++l) {
                c.insert(c.end(), {{level("魚LVL%lld-死骸", l), 75}, {"得点", 60}});
            }
            for (int l = 1; l <= 4; ++l) {
                c.insert(c.end(), {{level("魚LVL%lld-痺れ", l), 75}, {"得点", 60}});
            }
            for (int l = 1; l <= 3; ++l)
                c.insert(c.end(), {{level("敵LVL%lld", l), 50}, {"得点", 60}});
            break;
        case kRecordKindCombo:
            c = {{"魚LVL", 50}, {"得点", 60}, {PlayerHeader(owner), 100}};
            // The three combo columns show chainCount[0..2]; the three bonus columns show
            // multiplier[1..3] (see ComboRowCells).
            for (int l = 1; l <= 3; ++l) c.push_back({level("LVL%lldｺﾝﾎﾞ", l), 60});
            for (int l = 2; l <= 4; ++l) c.push_back({level("LVL%lld連鎖ﾎﾞｰﾅｽ", l), 95});
            break;
        case kRecordKindCatch:
        case kRecordKindParalysis:
            c = {{"種類", 70},
                 {kind == kRecordKindCatch ? "釣り上げ個数" : "痺れ個数", 85},
                 {PlayerHeader(owner), 100}};
            break;
        default:
            break;
    }
    return c;
}

// A statistics sum as shown: truncated; not a number shows 0, out of range the nearest end.
long long TruncatedScore(float value) {
    // The clamp keeps the truncated value inside a 32-bit int. Examples: 1e10 gives 2147483520,
    // -3.7 gives -3, and infinity clamps to an end.
    if (std::isnan(value)) return 0;
    constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
    return static_cast<long long>(std::trunc(std::clamp(value, -kMax, kMax)));
}

std::string Points(float value) {
    // Zero-padded to five digits: 42.9 shows as 00042.
    return Format("%05lld 点", TruncatedScore(value));
}

std::string Multiplier(float value) {
    char buffer[64];
    // A non-finite value shows 0.00. The clamp to ±1e9 keeps "%0.2f" well inside the buffer; 1.5
    // shows as 1.50.
    const double shown = std::isfinite(value) ? std::clamp<double>(value, -1e9, 1e9) : 0.0;
    std::snprintf(buffer, sizeof buffer, "%0.2f 倍", shown);
    return buffer;
}

// The kind index of the dialog's sort state: the selection of its record-kind combo.
std::optional<std::size_t> KindIndex(HWND dialog) {
    // No selection (-1) or an index past the four kinds gives nullopt, which makes every sort
    // helper do nothing.
    const int i = ComboGetCurSel(dialog, IDC_RECORDKIND);
    if (i < 0 || i >= static_cast<int>(kRecordKindCount)) return std::nullopt;
    return static_cast<std::size_t>(i);
}

// A cell of list 1005 as code page 932 bytes, for the byte order of the stored texts.
std::string CellBytes(HWND list, LPARAM item, LPARAM column) {
    // The item is the lParam AddScoreListRow stored, so a row is found even after sorting has
    // moved it. A row that is not found gives an empty string, which sorts before any text.
    const int row = ListFindItem(list, IDC_SCORELIST, item);
    if (row < 0) return {};
    char text[kListTextMax + 1];
    ListGetItemText(list, IDC_SCORELIST, row, static_cast<int>(column), text, sizeof text);
    // Converting back to code page 932 makes the comparison follow the stored byte order rather
    // than UTF-8's.
    return Utf8ToName(text, kListTextMax);
}

}  // namespace

const char* RecordLabel(std::uint32_t kind, std::uint32_t id) {
    static const char* const kFish[] = {"魚LVL1", "魚LVL2", "魚LVL3", "魚LVL4"};
    static const char* const kDead[] = {"魚LVL1-死骸", "魚LVL2-死骸", "魚LVL3-死骸"};
    static const char* const kEnemy[] = {"敵LVL1", "敵LVL2", "敵LVL3"};
    // Ids 1–4 give the fish labels for either kind. Ids 11–13 give dead fish for the catch kind
    // and the enemy labels otherwise; paralysis id 12, for example, is enemy level 2.
    if (id >= 1 && id <= 4) return kFish[id - 1];
    if (id >= 11 && id <= 13) return kind == kRecordKindCatch ? kDead[id - 11] : kEnemy[id - 11];
    return "";
}

std::string NameToUtf8(const char* name, std::size_t size) {
    // Reads at most size bytes and stops at the first zero, so a full 16-byte field needs no
    // terminator.
    const std::string_view bytes(name, strnlen(name, size));
    if (auto whole = qv::text::Cp932ToUtf8(bytes)) return *whole;
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        // The length is forced to at least 1 so the loop always advances. A character that fails
        // to convert becomes one "?" per byte.
        const std::size_t n = std::max<std::size_t>(qv::text::Cp932CharLength(bytes, i), 1);
        const auto one = qv::text::Cp932ToUtf8(bytes.substr(i, n));
        out += one ? *one : std::string(n, '?');
        i += n;
    }
    return out;
}

std::string Utf8ToName(const std::string& text, std::size_t maxBytes) {
    std::string cp932;
    if (auto whole = qv::text::Utf8ToCp932(text)) {
        cp932 = *whole;
    } else {
        // Fallback: each piece is sized by its lead byte, and a stray continuation byte counts as
        // one. Each piece that fails becomes a single "?".
        for (std::size_t i = 0; i < text.size();) {
            std::size_t n = 1;
            const auto lead = static_cast<unsigned char>(text[i]);
            if (lead >= 0xF0) {
                n = 4;
            } else if (lead >= 0xE0) {
                n = 3;
            } else if (lead >= 0xC0) {
                n = 2;
            }
            // Keeps a truncated sequence at the end of the text from reaching past its last byte.
            n = std::min(n, text.size() - i);
            const auto one = qv::text::Utf8ToCp932(std::string_view(text).substr(i, n));
            cp932 += one ? *one : std::string("?");
            i += n;
        }
    }
    // Cp932TruncateLength gives the length within maxBytes, applied after conversion so the limit
    // counts code page 932 bytes.
    cp932.resize(qv::text::Cp932TruncateLength(cp932, maxBytes));
    return cp932;
}

// All old columns are deleted before the three starting ones are added, so the count of 3 holds. A
// null context leaves ScoreListSort null, which turns off sorting.
void BindScoreList(HWND dialog, const HighScoreDialogContext* context, ScoreListOwner owner) {
    ScoreListView = dialog;
    ScoreListSort = context != nullptr ? &context->sort : nullptr;
    const char* headers[] = {"順位", "総得点", PlayerHeader(owner)};
    while (ListColumnCount(dialog, IDC_SCORELIST) > 0) ListDeleteColumn(dialog, IDC_SCORELIST, 0);
    for (int i = 0; i < 3; ++i) ListInsertColumn(dialog, IDC_SCORELIST, i, headers[i], 50);
    ScoreListColumnCount = 3;
}

void PrepareScoreList(HWND dialog, std::uint32_t kind, ScoreListOwner owner) {
    ListDeleteAllItems(dialog, IDC_SCORELIST);
    // Index 1 is deleted repeatedly, leaving column 0, which is then relabelled in place. This
    // relies on ScoreListColumnCount matching the list. The rows and extra columns are already
    // gone before the empty check below.
    for (std::int32_t i = 1; i < ScoreListColumnCount; ++i) {
        ListDeleteColumn(dialog, IDC_SCORELIST, 1);
    }
    const std::vector<Column> columns = ColumnsOf(kind, owner);
    if (columns.empty()) return;  // another kind leaves the columns as they are
    ListSetColumn(dialog, IDC_SCORELIST, 0, columns[0].header.c_str(), columns[0].width);
    for (std::size_t i = 1; i < columns.size(); ++i) {
        ListInsertColumn(dialog, IDC_SCORELIST, static_cast<int>(i), columns[i].header.c_str(),
                         columns[i].width);
    }
    ScoreListColumnCount = static_cast<std::int32_t>(columns.size());
}

void AddScoreListRow(HWND dialog, std::uint32_t, const std::string* cells, std::size_t count) {
    if (count == 0) return;
    // The item count before the insert becomes both the position and the lParam, so rows get 0, 1,
    // 2 and so on in the order added. CellBytes finds them by these values.
    const int param = ListItemCount(dialog, IDC_SCORELIST);
    const int row = ListInsertItem(dialog, IDC_SCORELIST, param, cells[0].c_str(), param);
    for (std::size_t i = 1; i < count; ++i) {
        ListSetItemText(dialog, IDC_SCORELIST, row, static_cast<int>(i), cells[i].c_str());
    }
}

void SortScoreList(HWND dialog) {
    const std::optional<std::size_t> kind = KindIndex(dialog);
    // Does nothing without a valid kind or a sort state with last columns.
    if (!kind || ScoreListSort == nullptr || ScoreListSort->lastSortColumns == nullptr) return;
    ListSortItems(dialog, IDC_SCORELIST, CompareScoreListItems,
                  ScoreListSort->lastSortColumns[*kind]);
}

// Writes 31 cells in the order ColumnsOf gives the score kind, so out must hold
// kMaxScoreListColumns strings.
std::size_t ScoreRowCells(std::int32_t rank, std::int32_t score, const char* name,
                          const CatchStats& s, std::string* out) {
    std::size_t n = 0;
    out[n++] = Format("%02lld 位", rank);
    out[n++] = Format("%05lld 点", score);
    out[n++] = NameToUtf8(name, kHighScoreNameSize);
    for (int l = 0; l < 4; ++l) {
        out[n++] = Format("%lld 匹", s.caught[l]);
        out[n++] = Points(s.caughtScore[l]);
    }
    for (int l = 0; l < 3; ++l) {
        out[n++] = Format("%lld 匹", s.deadFish[l]);
        out[n++] = Points(s.deadFishScore[l]);
    }
    for (int l = 0; l < 4; ++l) {
        out[n++] = Format("%lld 匹", s.shocked[l]);
        out[n++] = Points(s.shockedScore[l]);
    }
    for (int l = 0; l < 3; ++l) {
        out[n++] = Format("%lld 回", s.enemies[l]);
        out[n++] = Points(s.enemyScore[l]);
    }
    return n;
}

// Writes 9 cells; multiplier[0] is not shown.
std::size_t ComboRowCells(std::uint32_t shownLevel, const ComboRecord& r, std::string* out) {
    std::size_t n = 0;
    out[n++] = Format("LVL%lld", shownLevel);
    out[n++] = Format("%05lld 点", r.best);
    out[n++] = NameToUtf8(r.name, kHighScoreNameSize);
    for (int i = 0; i < 3; ++i) out[n++] = Format("%03lld 匹", r.chainCount[i]);
    for (int i = 1; i < 4; ++i) out[n++] = Multiplier(r.multiplier[i]);
    return n;
}

std::size_t CountRowCells(std::uint32_t kind, const CountRecord& r, std::string* out) {
    // Paralysis records of ids 11–13 count enemies and use the times unit; all others use the fish
    // unit.
    const bool times = kind == kRecordKindParalysis && r.id >= 11 && r.id <= 13;
    out[0] = RecordLabel(kind, r.id);
    out[1] = Format(times ? "%03lld 回" : "%03lld 匹", r.best);
    out[2] = NameToUtf8(r.name, kHighScoreNameSize);
    return 3;
}

int CompareScoreListItems(LPARAM item1, LPARAM item2, LPARAM column) {
    HWND list = ScoreListView;
    if (list == nullptr) return 0;
    const std::string a = CellBytes(list, item1, column);
    const std::string b = CellBytes(list, item2, column);
    const std::int32_t* direction = GetSortDirection(list, static_cast<std::int32_t>(column));
    // std::string compares its bytes as unsigned char.
    const int order = a.compare(b);
    // Equal text returns 0. A null or non-negative direction sorts ascending, and -1 reverses it.
    if (order == 0) return 0;
    const int ascending = order < 0 ? -1 : 1;
    return direction != nullptr && *direction < 0 ? -ascending : ascending;
}

std::int32_t* GetSortDirection(HWND dialog, std::int32_t column) {
    const std::optional<std::size_t> kind = KindIndex(dialog);
    const ScoreListSortState* s = ScoreListSort;
    // Bounds are per kind: for the combo kind (length 9), column 9 gives null.
    if (!kind || s == nullptr || s->directions[*kind] == nullptr || column < 0 ||
        static_cast<std::size_t>(column) >= s->lengths[*kind]) {
        return nullptr;
    }
    return &s->directions[*kind][column];
}

std::int32_t ToggleSortColumn(HWND dialog, std::int32_t column) {
    const std::optional<std::size_t> kind = KindIndex(dialog);
    std::int32_t* direction = GetSortDirection(dialog, column);
    if (!kind || direction == nullptr) return column;  // a column the kind lacks: order kept
    ScoreListSort->lastSortColumns[*kind] = column;
    *direction = *direction < 0 ? 1 : -1;
    return column;
}

INT_PTR OnScoreListNotify(HWND dialog, LPARAM lParam) {
    const auto* notice = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // Any other notification returns FALSE, leaving it to default handling.
    if (notice == nullptr || notice->hdr.idFrom != static_cast<UINT_PTR>(IDC_SCORELIST) ||
        notice->hdr.code != LVN_COLUMNCLICK) {
        return FALSE;
    }
    const std::int32_t column = ToggleSortColumn(dialog, notice->iSubItem);
    // The list is sorted even when the toggle changed nothing, using the kept direction.
    ListSortItems(dialog, IDC_SCORELIST, CompareScoreListItems, column);
    return TRUE;
}
