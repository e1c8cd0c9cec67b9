// The D3DX 8 helpers the game uses: the sprite object and texture creation from image files.
// Shader assembly is in Shader.h.
#pragma once

#include "platform/gfx/D3DTypes.h"
#include "platform/gfx/D3DUnknown.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Surface.h"

enum D3DXIMAGE_FILEFORMAT : std::uint32_t { D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_PNG = 3 };

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY;

class ID3DXSprite : public D3DUnknown {
  public:
    explicit ID3DXSprite(IDirect3DDevice8* device);

    HRESULT Begin();
    HRESULT End();
    // Draws the source rectangle (null: the whole texture; right and bottom exclusive) scaled
    // about its top-left corner (null: 1, 1; negative mirrors), rotated counter-clockwise on
    // screen by rotation radians about the centre (null: 0, 0; scaled coordinates), moved by
    // the translation (null: 0, 0), its texels combined with colour by texture stage 0.
    HRESULT Draw(IDirect3DTexture8* texture, const RECT* source, const D3DXVECTOR2* scaling,
                 const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                 D3DCOLOR colour);

  private:
    ~ID3DXSprite() override;

    IDirect3DDevice8* device_;
    bool begun_ = false;
};

HRESULT D3DXCreateSprite(IDirect3DDevice8* device, ID3DXSprite** sprite);

// A texture of the whole image in its own size. width, height: D3DX_DEFAULT, 0 or the image's;
// mipLevels: 0 or D3DX_DEFAULT for a full chain; format: A8R8G8B8 or D3DFMT_UNKNOWN (the file's);
// colorKey 0 for none, else texels equal to it in all 32 bits become transparent black.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, const char* path, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                     IDirect3DTexture8** texture);
// Full mip chain, the file's format, no colour key.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* path,
                                   IDirect3DTexture8** texture);
