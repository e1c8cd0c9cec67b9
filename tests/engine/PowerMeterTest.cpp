// The power meters drawn on the software device through the game's shaders: the hook test
// and the indicator's grey read back from the drawn pixels, the passes, the Y lines, Show and
// Move, and the read errors of broken meter files.
#include <string>
#include <vector>

#include "TextureTestSupport.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/Buffer/Shaders.h"
#include "support/RecordingServices.h"

namespace qv::test {
namespace {

// The shader text is read from the data directory next to the fixtures, in binary mode so its
// bytes arrive unchanged. A missing file fails the expectation but still returns an empty string.
std::string ShaderSource(const std::string& name) {
    std::ifstream in(std::string(QV_FIXTURES) + "/../../data/Shader/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The result callback is a plain function with no context, so the meter ids it reports go into
// this global. SetUp and the cases clear it.
std::vector<std::uint8_t> g_results;
void RecordResult(PlayerGameObject*, std::uint8_t meterId) {
    g_results.push_back(meterId);
}

class PowerMeterTest : public TextureDeviceTest {
  protected:
    // These sizes are set in the constructor, so they are in place before TextureDeviceTest::SetUp
    // runs.
    PowerMeterTest() {
        width_ = 640;
        height_ = 480;
    }
    void SetUp() override {
        TextureDeviceTest::SetUp();
        // Both shader files are packed before CreateShaders, which builds the device shaders from
        // them.
        Pack("2DTrans.vsh", ShaderSource("2DTrans.vsh"), "Shader");
        Pack("ps.psh", ShaderSource("ps.psh"), "Shader");
        ASSERT_EQ(CreateShaders(), D3D_OK);
        pair.Init();
        g_results.clear();
        // Each meter result now lands in g_results instead of the game's own handler.
        TheGameServices.powerMeterResult = RecordResult;
    }
    void TearDown() override {
        ReleaseShaders();
        TextureDeviceTest::TearDown();
    }
    // The hook meter is meter2. An ASSERT failure here only returns from this helper, and the
    // calling test goes on.
    void LoadHookMeter(const std::string& file) {
        PackFixture(file, "PowerMeter");
        ASSERT_EQ(pair.LoadPowerMeter(file.c_str(), &pair.meter2), 1);
    }
    void Frame() {
        // The clear is opaque black, so a pixel the meter does not draw reads 0xFF000000.
        D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        pair.Draw();
    }

    ServicesScope services_;
    PowerMeterPair pair;
};

TEST_F(PowerMeterTest, HookThresholdHitsOnRedAndMissesOnGreen) {
    struct Case {
        const char* file;
        std::uint32_t hit;
    };
    const Case cases[] = {{"RedBand.txt", 1}, {"GreenBand.txt", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LoadHookMeter(c.file);
        // Both band files set the hook threshold to 0.5.
        EXPECT_FLOAT_EQ(pair.meter2.hookThreshold, 0.5f);
        Vector2 aim{100.0f, 100.0f};
        pair.meter2.Show(&aim, 1);
        pair.Update(0.5);  // the tip half-way up the bar
        Frame();
        EXPECT_EQ(pair.meter2.IsHookHit(), c.hit);
        // The hook test reads the bar's colour under the indicator's tip. Red in the red band
        // gives full grey and a hit; the green band gives black and a miss.
        const std::uint32_t grey = c.hit ? 0xFFFFFFFFu : 0xFF000000u;
        // The indicator shows the bar's red under its tip as grey.
        const auto tipY = static_cast<int>(pair.meter2.indicator.orientation->centre.y + 8.0f);
        // x 90 lies inside the indicator, and 8 below its centre is the row of the tip.
        EXPECT_EQ(At(90, tipY), grey) << std::hex << At(90, tipY);
        // Reset puts the pair back to its start so the next band file loads into a fresh meter.
        pair.Reset();
    }
}

TEST_F(PowerMeterTest, SweepsEndTheMeterOnTheirPass) {
    struct Case {
        std::int32_t sweeps;
        int resultAtPass;  // 0: never within five passes
    };
    // A sweep count of -1 or 0 does not end the meter within five passes. A count of 1 or 3 ends
    // it on that pass.
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 1}, {3, 3}};
    PlayerGameObject player;
    // The player is a local, so the global is cleared at the end and no later test sees a pointer
    // to it.
    CurrentPlayer = &player;
    for (const Case& c : cases) {
        KONTENA_PowerMeterPrim k;
        k.period = 1.0f;
        k.sweeps = c.sweeps;
        k.SetNumYLine(1);
        pair.meter1.Setup(&k);
        Vector2 anchor{50.0f, 50.0f};
        pair.meter1.Show(&anchor, 1);
        g_results.clear();
        int endedAt = 0;
        for (int pass = 1; pass <= 5 && endedAt == 0; ++pass) {
            // Reaching the period exactly does not count as a pass. The step of 0.25 crosses it
            // and the step of -0.25 returns to it, so each loop adds exactly one pass.
            pair.meter1.Update(1.0);  // exactly the period: not yet a pass
            EXPECT_TRUE(g_results.empty());
            pair.meter1.Update(0.25);
            pair.meter1.Update(-0.25);  // back on the period for the next pass
            if (!g_results.empty()) endedAt = pass;
        }
        EXPECT_EQ(endedAt, c.resultAtPass) << "sweeps " << c.sweeps;
        if (c.resultAtPass != 0) {
            // The throw meter, meter1, reports id 1 once when it ends.
            EXPECT_EQ(g_results, (std::vector<std::uint8_t>{1}));
        }
        pair.Reset();
    }
    CurrentPlayer = nullptr;
}

TEST_F(PowerMeterTest, PercentYLinesBecomeBandPositions) {
    float values[] = {25.0f, 25.0f, 75.0f};
    // The values are changed in place into pixel positions on the bar: 25, 25 and 75 become 16, 32
    // and 64.
    YLinePercentToPixels(3, values);
    EXPECT_FLOAT_EQ(values[0], 16.0f);
    EXPECT_FLOAT_EQ(values[1], 32.0f);
    EXPECT_FLOAT_EQ(values[2], 64.0f);

    LoadHookMeter("Percent.txt");
    const PowerMeterObject& m = pair.meter2;
    // The percent file gives 10 vertices and 8 primitives, with the band edges at vertices 2, 5
    // and 7.
    ASSERT_EQ(m.vertexCount, 10u);
    EXPECT_EQ(m.primitiveCount, 8u);
    EXPECT_EQ(m.sweeps, 3u);
    EXPECT_FLOAT_EQ(m.baseVertices[2].y, 16.0f);
    EXPECT_FLOAT_EQ(m.baseVertices[5].y, 32.0f);
    EXPECT_FLOAT_EQ(m.baseVertices[7].y, 64.0f);
    EXPECT_EQ(m.baseVertices[0].diffuse, 0xFFFFFFFFu) << "colour B on top";
    EXPECT_EQ(m.baseVertices[9].diffuse, 0xFF000000u) << "colour A at the bottom";
    EXPECT_EQ(m.baseVertices[4].diffuse, 0xFFFFFF00u);
}

TEST_F(PowerMeterTest, ShowOnTheLeftSide) {
    LoadHookMeter("RedBand.txt");
    Vector2 anchor{300.0f, 200.0f};
    // Side -1 moves the caller's anchor left by the bar's width of 10, so the bar spans x 290 to
    // 300.
    pair.meter2.Show(&anchor, -1);
    EXPECT_FLOAT_EQ(anchor.x, 290.0f) << "the caller's point moves";
    pair.meter2.UpdateVertices();
    pair.meter2.indicator.UpdateVertices();
    const ScreenVertex* tri = pair.meter2.indicator.workVertices.get();
    EXPECT_FLOAT_EQ(tri[1].x, 300.0f) << "the tip touches the bar's edge";
    // The tip sits 64 below the anchor's y of 200.
    EXPECT_FLOAT_EQ(tri[1].y, 264.0f);
    EXPECT_FLOAT_EQ(tri[0].x, 316.0f) << "and points left";
    Frame();
    EXPECT_EQ(At(295, 230), 0xFFFF0000u);
    EXPECT_EQ(At(289, 230), 0xFF000000u);
    EXPECT_EQ(At(300, 230), 0xFF000000u) << "the bar spans x 290 to 300";
}

TEST_F(PowerMeterTest, SideChangeHidesTheThrowMeterUntilShownOrMovedBack) {
    KONTENA_PowerMeterPrim k;
    k.period = 1.0f;
    k.colourA = k.colourB = D3DXCOLOR(1, 0, 0, 1);
    k.SetNumYLine(1);
    k.yLineColours[0] = D3DXCOLOR(1, 0, 0, 1);
    pair.meter1.Setup(&k);
    Vector2 anchor{100.0f, 100.0f};
    pair.meter1.Show(&anchor, 1);
    Vector2 moved{100.0f, 100.0f};
    // A Move to the other side hides meter1 for the next frame.
    pair.meter1.Move(&moved, -1);
    Frame();
    EXPECT_EQ(At(95, 130), 0xFF000000u) << "not drawn after the side changed";
    Vector2 again{100.0f, 100.0f};
    // A second Move on the same side draws it again, here left of the anchor.
    pair.meter1.Move(&again, -1);
    Frame();
    EXPECT_EQ(At(95, 130), 0xFFFF0000u);
    pair.meter1.Move(&anchor, 1);
    pair.meter1.Reset();
    Vector2 shown{100.0f, 100.0f};
    // Show after Reset clears the side change, and the bar draws right of the anchor at x 105.
    pair.meter1.Show(&shown, 1);
    Frame();
    EXPECT_EQ(At(105, 130), 0xFFFF0000u) << "Show clears the side change";
}

TEST_F(PowerMeterTest, MeterAtTheOriginStaysUntranslatedAndUnmirrored) {
    pair.meter1.side = -1;
    // The meter was never shown, so it has no anchor. Side -1 alone neither translates nor mirrors
    // the tip, which stays at x 16.
    pair.meter1.indicator.UpdateVertices();
    EXPECT_FLOAT_EQ(pair.meter1.indicator.workVertices[1].x, 16.0f);
}

TEST_F(PowerMeterTest, GreyOfTheIndicator) {
    struct Case {
        float value;
        std::uint32_t colour;
    };
    // 0.5 gives 7F in each colour channel. Alpha stays FF in every case.
    const Case cases[] = {{1.0f, 0xFFFFFFFFu}, {0.5f, 0xFF7F7F7Fu}, {0.0f, 0xFF000000u}};
    PMTriangle& t = pair.meter1.indicator;
    for (const Case& c : cases) {
        t.SetGrey(c.value);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(t.workVertices[i].diffuse, c.colour) << c.value;
    }
}

TEST_F(PowerMeterTest, UnreadableTargetReadsZero) {
    LoadHookMeter("RedBand.txt");
    Vector2 aim{100.0f, 100.0f};
    pair.meter2.Show(&aim, 1);
    pair.Update(0.5);
    Frame();
    // With the lock fault set, the target's pixels cannot be read. The read gives 0, and the hook
    // misses even on the red band.
    qv::gfx::Environment().faults.lock = true;
    EXPECT_EQ(pair.meter2.ReadColourUnderIndicator(), 0.0f);
    EXPECT_EQ(pair.meter2.IsHookHit(), 0u);
}

TEST_F(PowerMeterTest, BrokenMeterFilesAreReadErrors) {
    // This file passes every check and closes the case list with a successful load.
    const std::string good =
        "[LineYSpecific]\n,1\n[PMOType]\n,2\n[BasicMeterInfo]\n,1.0,-1,ff000000,"
        "ffffffff\n[HookMeterInfo]\n,0.5\n[NumYLine]\n,0\n";
    struct Case {
        const char* what;
        std::string text;
        bool hookMeter;
    };
    const Case cases[] = {
        {"period 0",
         "[LineYSpecific]\n,1\n[PMOType]\n,1\n[BasicMeterInfo]\n,0,-1,0,0\n[NumYLine]\n,0\n",
         false},
        {"negative period",
         "[LineYSpecific]\n,1\n[PMOType]\n,1\n[BasicMeterInfo]\n,-2,-1,0,0\n[NumYLine]\n,0\n",
         false},
        {"type 1 for the hook meter",
         "[LineYSpecific]\n,1\n[PMOType]\n,1\n[BasicMeterInfo]\n,1,-1,0,0\n[NumYLine]\n,0\n", true},
        {"type 3",
         "[LineYSpecific]\n,1\n[PMOType]\n,3\n[BasicMeterInfo]\n,1,-1,0,0\n[NumYLine]\n,0\n",
         false},
        {"too few values",
         "[LineYSpecific]\n,1\n[PMOType]\n,1\n[BasicMeterInfo]\n,1,-1,0\n[NumYLine]\n,0\n", false},
        {"missing Y line",
         "[LineYSpecific]\n,1\n[PMOType]\n,1\n[BasicMeterInfo]\n,1,-1,0,0\n[NumYLine]\n,2\n["
         "YLineInfo]\n,3,0\n",
         false},
        {"absurd Y line count",
         "[LineYSpecific]\n,1\n[PMOType]\n,1\n[BasicMeterInfo]\n,1,-1,0,0\n[NumYLine]\n,-1\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pack("Bad.txt", c.text, "PowerMeter");
        // Every case reuses the name Bad.txt, so the cache is cleared to make each case read its
        // own new text.
        TheDataFileCache.Clear();
        PowerMeterObject* target = c.hookMeter ? &pair.meter2 : &pair.meter1;
        EXPECT_THROW(pair.LoadPowerMeter("Bad.txt", target), EXEP_BasicErrAtFileRead);
    }
    // An empty name and a name with no packed file both throw the same read error.
    EXPECT_THROW(pair.LoadPowerMeter("", &pair.meter2), EXEP_BasicErrAtFileRead) << "empty name";
    EXPECT_THROW(pair.LoadPowerMeter("Gone.txt", &pair.meter2), EXEP_BasicErrAtFileRead);
    Pack("Good.txt", good, "PowerMeter");
    EXPECT_EQ(pair.LoadPowerMeter("Good.txt", &pair.meter2), 1);
}

TEST_F(PowerMeterTest, ShadersAreMadeOnceAndReleasedOnce) {
    // SetUp made one vertex shader and one pixel shader.
    EXPECT_EQ(D3DDevice->VertexShaderCount(), 1u);
    EXPECT_EQ(D3DDevice->PixelShaderCount(), 1u);
    EXPECT_NE(PixelShaderHandle, kNoShader);
    // The second release finds nothing left to free. Counts and handles stay at their empty
    // values.
    ReleaseShaders();
    ReleaseShaders();
    EXPECT_EQ(D3DDevice->VertexShaderCount(), 0u);
    EXPECT_EQ(VertexShaderHandle, kNoShader);
    EXPECT_EQ(PixelShaderHandle, kNoShader);
}

TEST_F(PowerMeterTest, ShaderFailures) {
    ReleaseShaders();
    qv::gfx::Environment().faults.createPixelShader = true;
    // CreateShaders still returns a non-negative result, and the pixel handle is 0 rather than
    // kNoShader.
    EXPECT_GE(CreateShaders(), 0) << "a pixel shader that cannot be made is not fatal";
    EXPECT_EQ(PixelShaderHandle, 0u);
    qv::gfx::Environment().faults.createPixelShader = false;
    ReleaseShaders();
    // An unknown instruction in the pixel shader text gives a negative result.
    Pack("ps.psh", "ps.1.1\nfoo r0, v0\n", "Shader");
    EXPECT_LT(CreateShaders(), 0) << "malformed text";
    ReleaseShaders();
    // The vertex shader's packed file is removed from the data directory, so creation fails and
    // the vertex handle stays kNoShader.
    std::filesystem::remove(data_ / "Shader/2DTrans.bfe");
    EXPECT_LT(CreateShaders(), 0) << "missing file";
    EXPECT_EQ(VertexShaderHandle, kNoShader);
}

}  // namespace
}  // namespace qv::test
