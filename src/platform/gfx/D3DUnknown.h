// Reference counting of every Direct3D-shaped object: created with one reference, destroyed by
// the Release that drops the last one. ComRef holds one reference for code of our own.
#pragma once

#include <cstdint>
#include <utility>

using ULONG = std::uint32_t;

class D3DUnknown {
  public:
    D3DUnknown() = default;
    D3DUnknown(const D3DUnknown&) = delete;
    D3DUnknown& operator=(const D3DUnknown&) = delete;

    ULONG AddRef() { return ++refs_; }
    ULONG Release() {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    virtual ~D3DUnknown() = default;

  private:
    ULONG refs_ = 1;
};

namespace qv::gfx {

// Owns one reference; Adopt takes over a reference the caller already holds.
template <class T>
class ComRef {
  public:
    ComRef() = default;
    static ComRef Adopt(T* p) {
        ComRef r;
        r.p_ = p;
        return r;
    }
    ComRef(const ComRef& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComRef& operator=(ComRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComRef() { Reset(); }

    void Reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    // For the out-parameters of the Create calls.
    T** Out() {
        Reset();
        return &p_;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

}  // namespace qv::gfx
