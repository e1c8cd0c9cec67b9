// The spawn areas: where a replacement fish of each level comes back.
#include "game/fish/SpawnAreas.h"

#include <cmath>

#include "base/MathUtil.h"
#include "base/Random.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/WaterOrientation.h"

// The one shared table; its constructor runs Reset, so it holds stage 255 and empty area lists
// until BuildSpawnAreas fills it.
SpawnAreaTable TheSpawnAreaTable;

namespace {

// Truncates toward zero, so 12.9 becomes 12 and -12.9 becomes -12.
std::int32_t Trunc(float v) {
    return static_cast<std::int32_t>(std::trunc(v));
}

float RandomBetween(float lo, float hi) {
    return RandomFloat(kKeepRandomSeed, &lo, &hi);
}

// One horizontal strip of the water, stacked under the previous one; bandStart and bandEnd are
// fractions of the water height.
struct AreaRow {
    float scale;      // of the water height; below 0 to the water's bottom
    float bandStart;  // where a fish that left from the area comes back
    float bandEnd;
};

// Stacks the rows top down across the full water width, each area starting at the previous area's
// bottom. With water top 100 and bottom 400, four rows of scale 0.25 give strips 100-175, 175-250,
// 250-325 and 325-400. Each area gets priority 1 and a single band of weight -1, which Build turns
// into the whole [0, 1) random range.
void AppendAreas(std::vector<SpawnArea>& areas, const AreaRow* rows, std::size_t n,
                 const RECT& water) {
    // Weight 1 in mode 0 makes ComputeRect put the right edge at end, the water's right side.
    const RandomBand xAxis{static_cast<float>(water.left), static_cast<float>(water.right), 1.0f,
                           0};
    std::int32_t top = water.top;
    for (std::size_t i = 0; i < n; ++i) {
        // Mode 1 makes the strip's height scale times the water height; a negative scale runs it
        // to the water's bottom.
        const RandomBand yAxis{static_cast<float>(top), static_cast<float>(water.bottom),
                               rows[i].scale, 1};
        const std::vector<RandomBand> bands{{rows[i].bandStart, rows[i].bandEnd, -1.0f, 0}};
        SpawnArea& area = areas.emplace_back();
        area.Set(1, &xAxis, &yAxis, &bands, &water);
        top = area.region.bottom;
    }
    // Stretches the last strip down to y 480, whatever its computed bottom.
    if (!areas.empty()) areas.back().region.bottom = 480;
}

}  // namespace

void SpawnAreaTable::Reset() {
    stage = 255;
    water = RECT{0, 0, 0, 0};
    for (auto& list : fishAreas) list.clear();
    for (auto& list : enemyAreas) list.clear();
}

// A negative weight takes the water's far edge. Mode 1 adds weight times the water's extent to the
// start. Any other mode scales the distance from start to the axis end. Example, mode 1: top 175,
// water height 300, weight 0.25 gives bottom 250.
void SpawnArea::ComputeRect(std::uint8_t newPriority, const RandomBand* xAxis,
                            const RandomBand* yAxis, const RECT* water) {
    priority = newPriority;
    const std::int32_t left = Trunc(xAxis->start);
    const std::int32_t top = Trunc(yAxis->start);
    auto edge = [](const RandomBand& axis, std::int32_t from, std::int32_t waterFar, float extent) {
        if (axis.weight < 0.0f) return waterFar;
        if (axis.mode == 1) return Trunc(static_cast<float>(from) + extent * axis.weight);
        return Trunc(static_cast<float>(from) +
                     (axis.end - static_cast<float>(from)) * axis.weight);
    };
    const std::int32_t right =
        edge(*xAxis, left, water->right, static_cast<float>(water->right - water->left));
    const std::int32_t bottom =
        edge(*yAxis, top, water->bottom, static_cast<float>(water->bottom - water->top));
    region = RECT{left, top, right, bottom};
}

// Clears the area first, so a null axis or water leaves priority 0, which PickSpawnArea never
// chooses.
void SpawnArea::Set(std::uint8_t newPriority, const RandomBand* xAxis, const RandomBand* yAxis,
                    const std::vector<RandomBand>* newBands, const RECT* water) {
    priority = 0;
    region = RECT{0, 0, 0, 0};
    bands.clear();
    if (xAxis == nullptr || yAxis == nullptr || water == nullptr) return;
    ComputeRect(newPriority, xAxis, yAxis, water);
    if (newBands != nullptr) bands = *newBands;
}

// Only stages 0 to 2 build areas. Read as signed, 128 to 255 are negative and return with just
// stage and water stored. The level-3 areas depend on the global CurrentStage, not on this
// parameter.
void BuildSpawnAreas(SpawnAreaTable* table, std::uint8_t stage, const RECT* water) {
    if (table == nullptr || water == nullptr) return;
    table->Reset();
    table->stage = stage;
    table->water = *water;
    const auto signedStage = static_cast<std::int8_t>(stage);
    if (signedStage < 0 || signedStage > 2) return;
    constexpr float kThird = 0.33333334f;
    // A fish leaving one quarter comes back one quarter lower, and the bottom quarter sends it
    // back to the top: for example, 0-25% returns in 25-50%.
    static constexpr AreaRow kLevel1[] = {
        {0.25f, 0.25f, 0.5f}, {0.25f, 0.5f, 0.75f}, {0.25f, 0.75f, 1.0f}, {0.25f, 0.0f, 0.25f}};
    static constexpr AreaRow kLevel2[] = {
        {kThird, kThird, 0.6666667f}, {kThird, 0.6666667f, 1.0f}, {-1.0f, 0.0f, kThird}};
    static constexpr AreaRow kLevel3[] = {{0.5f, 0.5f, 0.65f}, {0.5f, 0.35f, 0.5f}};
    // One full-height area whose band has equal start and end, so every level-4 replacement gets
    // the same fraction of the height.
    static constexpr AreaRow kLevel4[] = {{-1.0f, 0.8358974f, 0.8358974f}};
    AppendAreas(table->fishAreas[0], kLevel1, 4, *water);
    AppendAreas(table->fishAreas[1], kLevel2, 3, *water);
    if (CurrentStage >= 1 && CurrentStage <= 3)
        AppendAreas(table->fishAreas[2], kLevel3, 2, *water);
    AppendAreas(table->fishAreas[3], kLevel4, 1, *water);
}

// Priorities are compared as signed and must beat 0, and ties keep the earlier area. With every
// built area at priority 1, the first area holding the point wins.
const std::vector<RandomBand>* PickSpawnArea(const std::vector<SpawnArea>* areas,
                                             const Vector2* point) {
    if (areas == nullptr || point == nullptr) return nullptr;
    const SpawnArea* best = nullptr;
    std::int8_t bestPriority = 0;
    for (const SpawnArea& area : *areas) {
        const auto p = static_cast<std::int8_t>(area.priority);
        if (p > bestPriority && IsPointInRect(*point, area.region)) {
            best = &area;
            bestPriority = p;
        }
    }
    return best != nullptr ? &best->bands : nullptr;
}

// The bands are copied before Build, so the intervals point into this object's own vector.
RandomBandArea::RandomBandArea(float x0, float x1, float y0, float y1,
                               const std::vector<RandomBand>* source)
    : xMin(x0), xMax(x1), yMin(y0), yMax(y1) {
    if (source != nullptr) bands = *source;
    Build();
}

// Lays the bands end to end over [0, 1). Zero weights are skipped. A negative weight takes
// everything left and stops. Mode 0 contributes (end - start) * weight, and other modes contribute
// the unused remainder times weight; a total reaching 1 is capped. Example: a band 0.25-0.5 with
// weight 2 gets [0, 0.5); a later weight -1 band gets [0.5, 1).
void RandomBandArea::Build() {
    intervals.clear();
    float cum = 0.0f;
    for (const RandomBand& band : bands) {
        if (band.weight == 0.0f) continue;
        if (band.weight < 0.0f) {
            intervals.push_back({cum, 1.0f, &band});
            return;
        }
        float width = band.mode == 0 ? band.end - band.start : 1.0f - cum;
        if (width <= 0.0f) continue;
        width *= band.weight;
        BandInterval interval{cum, cum + width, &band};
        const bool full = cum + width >= 1.0f;
        if (full) interval.end = 1.0f;
        intervals.push_back(interval);
        cum = interval.end;
        if (full) return;
    }
}

// A random r selects the band whose interval holds it. When no interval holds r, or there are no
// bands, y ranges over the whole height.
void RandomBandArea::PickPoint(Vector2* out, std::int32_t side) const {
    if (out == nullptr) return;
    float bandStart = 0.0f;
    float bandEnd = 1.0f;
    if (!bands.empty()) {
        const float r = RandomBetween(0.0f, 1.0f);
        for (const BandInterval& interval : intervals) {
            if (interval.start <= r && r < interval.end) {
                bandStart = interval.band->start;
                bandEnd = interval.band->end;
            }
        }
    }
    out->y = yMin + (yMax - yMin) * RandomBetween(bandStart, bandEnd);
    float lo = 0.0f;
    float hi = 1.0f;
    if (side == -1) lo = 0.5f;
    if (side == 1) hi = 0.5f;
    out->x = xMin + (xMax - xMin) * RandomBetween(lo, hi);
}

// Levels outside the tables, and enemies (whose lists stay empty), get no bands, so the point is
// uniform over the rectangle. The rectangle is the global WaterRect, not the table's stored water.
void ChooseSpawnPosition(const SpawnAreaTable* table, Vector2* out,
                         const WaterOrientation* leaving) {
    if (out == nullptr || leaving == nullptr) return;
    const std::vector<SpawnArea>* areas = nullptr;
    const std::uint32_t level = leaving->level;
    if (table != nullptr && leaving->waterKind == kWaterObjectEnemy && level >= 1 && level <= 3) {
        areas = &table->enemyAreas[level - 1];
    } else if (table != nullptr && leaving->waterKind == kWaterObjectFish && level >= 1 &&
               level <= 4) {
        areas = &table->fishAreas[level - 1];
    }
    const std::vector<RandomBand>* bands = PickSpawnArea(areas, &leaving->centre);
    const RandomBandArea picker(
        static_cast<float>(WaterRect.left), static_cast<float>(WaterRect.right),
        static_cast<float>(WaterRect.top), static_cast<float>(WaterRect.bottom), bands);
    std::int32_t side = 0;
    // On stages 1 and 2 the replacement comes in on the other half. A fish leaving at x 100 gives
    // side -1, so it returns in the right half.
    if (CurrentStage == 1 || CurrentStage == 2) side = leaving->centre.x < 320.0f ? -1 : 1;
    picker.PickPoint(out, side);
}
