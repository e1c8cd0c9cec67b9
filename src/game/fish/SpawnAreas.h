// Where a replacement fish comes back: per fish level the water is cut into horizontal areas,
// and each names the depth band in which a fish that left from inside it reappears.
#pragma once

#include <cstdint>
#include <vector>

#include "base/MathUtil.h"
#include "base/Vector2.h"
#include "platform/common/Win32Types.h"

class WaterOrientation;

// An area of the water (a RandomBand also serves as one axis of its rectangle: start the
// axis's from, end its to, weight a scale, mode the way the far edge is computed).
class SpawnArea {
  public:
    void Set(std::uint8_t newPriority, const RandomBand* xAxis, const RandomBand* yAxis,
             const std::vector<RandomBand>* newBands, const RECT* water);
    void ComputeRect(std::uint8_t newPriority, const RandomBand* xAxis, const RandomBand* yAxis,
                     const RECT* water);

    std::uint8_t priority = 0;  // compared as signed; 0 or below is never chosen
    RECT region{0, 0, 0, 0};
    std::vector<RandomBand> bands;
};

class SpawnAreaTable {
  public:
    SpawnAreaTable() { Reset(); }
    void Reset();

    std::uint8_t stage = 255;
    RECT water{0, 0, 0, 0};
    std::vector<SpawnArea> fishAreas[4];   // fish levels 1 to 4
    std::vector<SpawnArea> enemyAreas[3];  // enemy levels 1 to 3; never filled
};

extern SpawnAreaTable TheSpawnAreaTable;

// A short-lived random point picker over one rectangle.
class RandomBandArea {
  public:
    RandomBandArea(float xMin, float xMax, float yMin, float yMax,
                   const std::vector<RandomBand>* bands);
    RandomBandArea(const RandomBandArea&) = delete;  // the intervals point into its bands
    RandomBandArea& operator=(const RandomBandArea&) = delete;
    void Build();
    // side 0 the whole width, -1 the right half, 1 the left half.
    void PickPoint(Vector2* out, std::int32_t side) const;

    struct BandInterval {
        float start;
        float end;
        const RandomBand* band;  // in bands
    };

    float xMin, xMax, yMin, yMax;
    std::vector<RandomBand> bands;
    std::vector<BandInterval> intervals;
};

void BuildSpawnAreas(SpawnAreaTable* table, std::uint8_t stage, const RECT* water);
// The band list of the highest-priority area holding the point, or null.
const std::vector<RandomBand>* PickSpawnArea(const std::vector<SpawnArea>* areas,
                                             const Vector2* point);
// Where the replacement of the leaving water object starts.
void ChooseSpawnPosition(const SpawnAreaTable* table, Vector2* out,
                         const WaterOrientation* leaving);
