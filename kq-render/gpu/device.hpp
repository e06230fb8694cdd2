#pragma once
// Instance, adapter and device: how they are requested and how the asynchronous answers are
// waited for (callbacks in AllowProcessEvents mode, driven by processing the instance's events).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kq-render/gpu/wgpu.hpp"
#include "kq-render/gpu.hpp"
#include "kq-render/surface_choice.hpp"

namespace kq::render::wgpu {

// Errors the device reported outside any error scope, kept for whoever checks them.
struct DeviceErrors {
  std::vector<std::string> messages;
};

struct DeviceSet {
  // First, so that it outlives the device whose error callback writes into it.
  std::shared_ptr<DeviceErrors> errors;
  Instance instance;
  Adapter adapter;
  Device device;
  Queue queue;
};

// Linux: makes sure EGL runs with no display when the caller set nothing else.
void prepare_environment();

Instance create_instance();

// Whether devices are requested at the compatibility feature level (the OpenGL backend).
constexpr bool compatibility_level() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

// Adapter and device for the renderer (the OpenGL backend at compatibility level on Linux), or
// the request's error as a `Device` error. A surface, when given, must be drawable by the
// adapter. With `window` (the window's requests), the adapter is asked for as it says and the
// device takes the adapter's texture-dimension limits; offscreen runs keep the defaults.
RenderResult<DeviceSet> request_device(Instance instance, WGPUSurface compatible_surface,
                                       const GpuAdapterRequest* window = nullptr);

// The device limits of a request: the interface's defaults (left undefined) but for the three
// texture dimensions.
WGPULimits device_limits(const GpuDeviceRequest& request);

// Runs the instance's events until `done` holds, or fails after `seconds`.
bool wait_for(WGPUInstance instance, const std::function<bool()>& done, double seconds = 30.0);

// Runs `make` inside a validation error scope; the scope's message, if any.
std::optional<std::string> validation_scope(WGPUInstance instance, WGPUDevice device,
                                            const std::function<void()>& make);

}  // namespace kq::render::wgpu
