/*
 * Ties each WebGPU handle's reference count to the lifetime of a C++ object: a copy adds a
 * reference, a move hands it over and destruction releases it. The macro makes one owner type per
 * handle, and two functions convert strings to and from the API's views.
 */
#pragma once
// RAII owners and small helpers over the WebGPU C API. Only files in kq-render/gpu/ include
// this header (and through it the API declarations).
#include <string>
#include <string_view>
#include <utility>

#include "kq-render/gpu/webgpu_api.h"

namespace kq::render::wgpu {

template <class T, void (*Release)(T), void (*AddRef)(T)>
class Owned {
 public:
  Owned() = default;
  // Takes over a reference the caller already holds without adding one, so wrap each such
  // reference once.
  explicit Owned(T raw) : raw_(raw) {}
  Owned(const Owned& o) : raw_(o.raw_) {
    if (raw_) AddRef(raw_);
  }
  Owned(Owned&& o) noexcept : raw_(std::exchange(o.raw_, nullptr)) {}
  // The by-value `o` carries the old handle away and releases it on return.
  Owned& operator=(Owned o) noexcept {
    std::swap(raw_, o.raw_);
    return *this;
  }
  ~Owned() {
    if (raw_) Release(raw_);
  }
  T get() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

 private:
  T raw_ = nullptr;
};

#define KQ_WGPU_OWNED(Name) \
  using Name = Owned<WGPU##Name, wgpu##Name##Release, wgpu##Name##AddRef>
KQ_WGPU_OWNED(Instance);
KQ_WGPU_OWNED(Adapter);
KQ_WGPU_OWNED(Device);
KQ_WGPU_OWNED(Queue);
KQ_WGPU_OWNED(Surface);
KQ_WGPU_OWNED(Buffer);
KQ_WGPU_OWNED(Texture);
KQ_WGPU_OWNED(TextureView);
KQ_WGPU_OWNED(Sampler);
KQ_WGPU_OWNED(BindGroupLayout);
KQ_WGPU_OWNED(BindGroup);
KQ_WGPU_OWNED(PipelineLayout);
KQ_WGPU_OWNED(ShaderModule);
KQ_WGPU_OWNED(RenderPipeline);
KQ_WGPU_OWNED(CommandEncoder);
KQ_WGPU_OWNED(CommandBuffer);
KQ_WGPU_OWNED(RenderPassEncoder);
#undef KQ_WGPU_OWNED

// Borrows the characters, so their storage must outlive the view.
inline WGPUStringView sv(std::string_view s) { return WGPUStringView{s.data(), s.size()}; }
inline std::string text(WGPUStringView s) {
  if (!s.data) return {};
  // WGPU_STRLEN is a marker for null-terminated text, not a length.
  if (s.length == WGPU_STRLEN) return std::string(s.data);
  return std::string(s.data, s.length);
}

}  // namespace kq::render::wgpu
