// Coloured primitives drawn straight from memory: the buffer game object with its base and
// work vertices, and the triangle that points at a power meter.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Vector2.h"
#include "engine/GameObject.h"
#include "platform/gfx/D3DTypes.h"
#include "platform/gfx/Surface.h"

class KONTENA_PowerMeterPrim;
class PowerMeterObject;

// Pre-transformed position and diffuse colour (vertex format 0x44), 20 bytes.
struct ScreenVertex {
    float x;
    float y;
    float z;
    float rhw;
    std::uint32_t diffuse;  // ARGB
};
static_assert(sizeof(ScreenVertex) == 20);

inline constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

enum BufferObjectState : std::uint16_t {
    kBufferNew = 0,
    kBufferHasVertexBuffer = 1,
    kBufferHidden = 2,
    kBufferShown = 3,
};

class BasicBufferObject : public BasicGameObject {
  public:
    BasicBufferObject() = default;
    BasicBufferObject(const BasicBufferObject&) = delete;
    BasicBufferObject& operator=(const BasicBufferObject&) = delete;
    ~BasicBufferObject() override;

    void ReleaseComponents() override;
    void Draw() override;
    virtual void CreateOrientation() {}
    virtual void BuildVertices(const KONTENA_PowerMeterPrim*) {}
    virtual HRESULT CreateVertexBuffer();
    virtual void UpdateVertices();
    virtual void SetPosition(const Vector2* p);

    // New base and work arrays of n vertices (none for 0); the counts follow.
    void MakeVertexArrays(std::uint32_t n);

    IDirect3DVertexBuffer8* vertexBuffer = nullptr;  // never drawn from
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLELIST;
    std::unique_ptr<ScreenVertex[]> baseVertices;  // relative to the position
    std::unique_ptr<ScreenVertex[]> workVertices;  // rebuilt before each draw
    std::uint32_t vertexCount = 0;
    std::uint32_t primitiveCount = 0;
    std::uint32_t byteSize = 0;
    std::uint16_t state = kBufferNew;

  protected:
    // Where the work vertices go: false when they stay untranslated.
    bool Translation(Vector2* by) const;
    void Translate(const Vector2& by);
};

inline constexpr Vector2 PMTriangleSize{16.0f, 16.0f};

// The meter's indicator: points right, its tip at the middle of its right side.
class PMTriangle : public BasicBufferObject {
  public:
    PMTriangle() { primitiveType = D3DPT_TRIANGLESTRIP; }
    void CreateOrientation() override;
    void BuildVertices(const KONTENA_PowerMeterPrim* ignored) override;
    void UpdateVertices() override;
    // Every work colour becomes the grey of value (0 to 1, the half cut off).
    void SetGrey(float value);

    PowerMeterObject* owner = nullptr;  // not owned
};
