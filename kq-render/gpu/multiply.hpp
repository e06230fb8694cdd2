#pragma once
// The overlay's multiply pipeline: shapes the GUI toolkit's own painter cannot blend are drawn
// through it in the toolkit's pass, multiplying the picture beneath by their colour. The
// toolkit keeps `MultiplyResources` among its per-type callback resources and calls the two
// steps in order: prepare (before painting), then paint (inside its render pass). Device
// objects are the WebGPU handles passed as `void*`, as in `OverlayTarget`.
#include <memory>
#include <typeindex>
#include <unordered_map>

#include <span>

#include "kq-render/gpu/renderer.hpp"
#include "kq-render/multiply.hpp"

namespace kq::render {

struct MultiplyResources;

// The painter's per-type callback resources: at most one value of each type.
class CallbackResources {
 public:
  template <class T>
  T* get() {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  void insert(std::shared_ptr<T> value) {
    values_[std::type_index(typeid(T))] = std::move(value);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// Builds the pipeline, sampler, uniform and layout for a target of `format` (a WebGPU texture
// format code) and stores them in `resources`.
void create_multiply_pipeline(CallbackResources& resources, void* device, std::uint32_t format);
// Before painting: the image's texture once per id, stale vertex buffers dropped, this
// callback's vertex buffer made. Without the resources nothing happens.
void prepare_multiply(CallbackResources& resources, const MultiplyCallback& callback, void* device,
                      void* queue);
// Inside the render pass: draws the callback's shapes when its image and vertices were prepared.
void paint_multiply(CallbackResources& resources, const MultiplyCallback& callback, void* pass);

// Both steps for a painter without a pass of its own: every callback prepared, then one pass
// "multiply" over the overlay target (its picture loaded and kept) painting them in order.
void run_multiply_pass(CallbackResources& resources, std::span<const MultiplyCallback> callbacks,
                       const OverlayTarget& target);

// For tests: how many images and vertex buffers are kept.
struct MultiplyCounts {
  std::size_t images = 0, vertex_buffers = 0;
};
MultiplyCounts multiply_counts(CallbackResources& resources);

}  // namespace kq::render
