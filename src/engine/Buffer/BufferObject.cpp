// The buffer game object's vertices and the triangle pointing at a power meter.
#include "engine/Buffer/BufferObject.h"

#include <cstring>

#include "engine/Buffer/PowerMeter.h"
#include "engine/Orientation.h"
#include "engine/TextureDevice.h"

BasicBufferObject::~BasicBufferObject() {
    // Releases the vertex buffer and both arrays, then the base's components through
    // BasicGameObject::ReleaseComponents.
    BasicBufferObject::ReleaseComponents();
}

void BasicBufferObject::ReleaseComponents() {
    if (vertexBuffer != nullptr) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    baseVertices.reset();
    workVertices.reset();
    BasicGameObject::ReleaseComponents();
}

void BasicBufferObject::MakeVertexArrays(std::uint32_t n) {
    baseVertices.reset();
    workVertices.reset();
    vertexCount = n;
    // byteSize is what UpdateVertices copies and what CreateVertexBuffer asks for: n of 3 gives 3
    // × sizeof(ScreenVertex).
    byteSize = n * static_cast<std::uint32_t>(sizeof(ScreenVertex));
    if (n == 0) return;
    baseVertices = std::make_unique<ScreenVertex[]>(n);
    workVertices = std::make_unique<ScreenVertex[]>(n);
}

void BasicBufferObject::Draw() {
    // The work vertices are rebuilt on every draw and drawn from memory with DrawPrimitiveUP;
    // vertexBuffer plays no part here.
    UpdateVertices();
    if (D3DDevice == nullptr || !workVertices || primitiveCount == 0) return;
    D3DDevice->DrawPrimitiveUP(primitiveType, primitiveCount, workVertices.get(),
                               sizeof(ScreenVertex));
}

HRESULT BasicBufferObject::CreateVertexBuffer() {
    if (vertexBuffer != nullptr) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    if (D3DDevice == nullptr) return E_FAIL;
    const HRESULT hr = D3DDevice->CreateVertexBuffer(byteSize, 0, kScreenVertexFvf, D3DPOOL_MANAGED,
                                                     &vertexBuffer);
    // state changes only on success; after a failure vertexBuffer stays null.
    if (SUCCEEDED(hr)) state = kBufferHasVertexBuffer;
    return hr;
}

bool BasicBufferObject::Translation(Vector2* by) const {
    // An effect position takes precedence over the orientation's centre.
    if ((effectBits & kEffectBitPosition) != 0) {
        *by = effectPosition;
        return true;
    }
    if (orientation == nullptr) return false;
    // A centre of exactly (0, 0) means "not placed yet": the vertices stay as built.
    if (orientation->centre.x == 0.0f && orientation->centre.y == 0.0f) return false;
    *by = orientation->centre;
    return true;
}

void BasicBufferObject::Translate(const Vector2& by) {
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        workVertices[i].x += by.x;
        workVertices[i].y += by.y;
    }
}

void BasicBufferObject::UpdateVertices() {
    if (!baseVertices || !workVertices) return;
    // Starting each update from the untouched base vertices keeps translations from piling up
    // across frames.
    std::memcpy(workVertices.get(), baseVertices.get(), byteSize);
    Vector2 by{0.0f, 0.0f};
    if (Translation(&by)) Translate(by);
}

void BasicBufferObject::SetPosition(const Vector2* p) {
    if (p == nullptr || orientation == nullptr) return;
    orientation->centre = *p;
    orientation->initialCentre = *p;
    state = kBufferShown;
}

// --- PMTriangle

void PMTriangle::CreateOrientation() {
    if (orientation == nullptr) orientation = new BasicOrientation;
    orientation->size = PMTriangleSize;
}

void PMTriangle::BuildVertices(const KONTENA_PowerMeterPrim*) {
    MakeVertexArrays(3);
    const Vector2 corners[3] = {
        {0.0f, 0.0f}, {PMTriangleSize.x, PMTriangleSize.y * 0.5f}, {0.0f, PMTriangleSize.y}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        baseVertices[i] = ScreenVertex{corners[i].x, corners[i].y, 0.0f, 1.0f, 0xFF000000u};
    }
    primitiveCount = 1;
    // Built hidden; SetPosition marks it shown.
    state = kBufferHidden;
}

void PMTriangle::UpdateVertices() {
    if (!baseVertices || !workVertices) return;
    std::memcpy(workVertices.get(), baseVertices.get(), byteSize);
    Vector2 by{0.0f, 0.0f};
    if (Translation(&by)) {
        // For owner side -1, x is mirrored inside the size before the move: with size.x 10, the
        // corner (10, 10) becomes (0, 10), so the tip points left.
        if (owner != nullptr && owner->side == -1 && orientation != nullptr) {
            for (std::uint32_t i = 0; i < vertexCount; ++i) {
                workVertices[i].x = orientation->size.x - workVertices[i].x;
            }
        }
        Translate(by);
    }
    // The grey is reapplied on every update from the owner's reading; with no owner, the vertices
    // keep the black of BuildVertices.
    if (owner != nullptr) SetGrey(owner->ReadColourUnderIndicator());
}

void PMTriangle::SetGrey(float value) {
    // Clamped to 0..1 and then scaled: 0.5 gives 127 after truncation, so the colour is
    // 0xFF7F7F7F.
    const float v = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    const std::uint32_t g = static_cast<std::uint32_t>(v * 255.0f) & 0xFFu;
    const std::uint32_t colour = 0xFF000000u | g << 16 | g << 8 | g;
    for (std::uint32_t i = 0; i < vertexCount; ++i) workVertices[i].diffuse = colour;
}
