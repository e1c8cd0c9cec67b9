// A real software device for the shell's tests, in the globals the device set-up fills.
#pragma once

namespace qv::test {

// A 640x480 device in D3DObject, D3DDevice and D3DSprite; false on failure.
bool MakeDevice(bool windowed);
void ReleaseDevice();

}  // namespace qv::test
