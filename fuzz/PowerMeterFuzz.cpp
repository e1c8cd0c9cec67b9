// A power-meter file as anything at all, packed, read into the throw and the hook meter and
// then shown, run and drawn on the software device.
#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/EngineGlobals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::StartEngine();
    qv::fuzz::WritePacked("PowerMeter", "M.txt", data, size);
    {
        PowerMeterPair pair;
        pair.Init();
        for (PowerMeterObject* meter : {static_cast<PowerMeterObject*>(&pair.meter1),
                                        static_cast<PowerMeterObject*>(&pair.meter2)}) {
            qv::fuzz::ReportingReadErrors([&] { pair.LoadPowerMeter("M.txt", meter); });
        }
        Vector2 aim{100.0f, 100.0f};
        pair.meter1.Show(&aim, 1);
        pair.meter2.Show(&aim, 1);
        for (int i = 0; i < 4; ++i) {
            pair.Update(0.3);
            pair.Draw();
        }
    }
    ClearEngineState();
    return 0;
}
