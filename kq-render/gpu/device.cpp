/*
 * Brings up a WebGPU device through Dawn and turns its callback answers into plain return values.
 * create_instance comes first; request_device then asks for an adapter and a device, and hands
 * both back with the queue and the error list in a DeviceSet. Each request stores its answer in a
 * local struct through a callback, while wait_for pumps the instance's events until the answer is
 * marked done. validation_scope uses the same pattern to check a piece of work for validation
 * errors.
 */
#include "kq-render/gpu/device.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-render/gpu/gpu_library.hpp"
#include "kq-render/log_prefix.hpp"

namespace kq::render::wgpu {

// Must run before the instance exists, as EGL picks its platform from this variable. Surfaceless
// lets Mesa work with no display server; a value already set, even an empty one, is kept.
void prepare_environment() {
#ifndef _WIN32
  if (!std::getenv("EGL_PLATFORM")) setenv("EGL_PLATFORM", "surfaceless", 0);
#endif
}

Instance create_instance() {
  prepare_environment();
  WGPUInstanceDescriptor desc{};
  return Instance(wgpuCreateInstance(&desc));
}

// Callbacks registered with AllowProcessEvents run inside wgpuInstanceProcessEvents, on this
// thread, so no answer arrives unless this loop turns. The deadline is tested only after a pump
// and a second look at done: a wait of 0 seconds still makes one pass, and an answer that comes in
// a late pass counts.
bool wait_for(WGPUInstance instance, const std::function<bool()>& done, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    wgpuInstanceProcessEvents(instance);
    if (done()) break;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

namespace {
struct AdapterAnswer {
  bool done = false;
  WGPURequestAdapterStatus status{};
  WGPUAdapter adapter = nullptr;
  std::string message;
};
struct DeviceAnswer {
  bool done = false;
  WGPURequestDeviceStatus status{};
  WGPUDevice device = nullptr;
  std::string message;
};

void on_adapter(WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message,
                void* u1, void*) {
  auto* a = static_cast<AdapterAnswer*>(u1);
  a->status = status;
  a->adapter = adapter;
  // The view's characters last only as long as the callback, so the text is copied.
  a->message = text(message);
  a->done = true;
}
bool is_null_backend(WGPUAdapter adapter) {
  WGPUAdapterInfo info{};
  // An adapter that cannot be queried counts as a real one and goes on to the device request.
  if (wgpuAdapterGetInfo(adapter, &info) != WGPUStatus_Success) return false;
  const bool null = info.backendType == WGPUBackendType_Null;
  // The info's strings belong to the caller, so they are freed here once the backend type has been
  // read.
  wgpuAdapterInfoFreeMembers(info);
  return null;
}
void on_device(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
               void* u1, void*) {
  auto* d = static_cast<DeviceAnswer*>(u1);
  d->status = status;
  d->device = device;
  d->message = text(message);
  d->done = true;
}
// Receives errors that no error scope has caught, so validation errors raised inside
// validation_scope do not reach this list.
void on_error(WGPUDevice const*, WGPUErrorType, WGPUStringView message, void* u1, void*) {
  auto* errors = static_cast<DeviceErrors*>(u1);
  std::string m = text(message);
  kq::log_line(std::string(kGpuErrorLog) + m);
  errors->messages.push_back(std::move(m));
}
void on_lost(WGPUDevice const*, WGPUDeviceLostReason reason, WGPUStringView message, void*,
             void*) {
  // Dropping the device at the end of a run reports it as destroyed: not worth a line.
  if (reason == WGPUDeviceLostReason_Destroyed || reason == WGPUDeviceLostReason_CallbackCancelled)
    return;
  // Other losses are only logged; nothing is stored here that a caller could test.
  kq::log_line(std::string(kDeviceLostLog) + text(message));
}
}  // namespace

WGPULimits device_limits(const GpuDeviceRequest& request) {
  // Value initialisation fills in zeros, and zero is a real request rather than an undefined one,
  // so the limits left at their defaults have to be written out too.
  WGPULimits l{};
  // An undefined limit asks for the interface's default.
  l.maxTextureDimension1D = request.texture.max_1d;
  l.maxTextureDimension2D = request.texture.max_2d;
  l.maxTextureDimension3D = request.texture.max_3d;
  l.maxTextureArrayLayers = WGPU_LIMIT_U32_UNDEFINED;
  l.maxBindGroups = WGPU_LIMIT_U32_UNDEFINED;
  l.maxBindGroupsPlusVertexBuffers = WGPU_LIMIT_U32_UNDEFINED;
  l.maxBindingsPerBindGroup = WGPU_LIMIT_U32_UNDEFINED;
  l.maxDynamicUniformBuffersPerPipelineLayout = WGPU_LIMIT_U32_UNDEFINED;
  l.maxDynamicStorageBuffersPerPipelineLayout = WGPU_LIMIT_U32_UNDEFINED;
  l.maxSampledTexturesPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  l.maxSamplersPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  l.maxStorageBuffersPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  l.maxStorageTexturesPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  l.maxUniformBuffersPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  l.maxUniformBufferBindingSize = WGPU_LIMIT_U64_UNDEFINED;
  l.maxStorageBufferBindingSize = WGPU_LIMIT_U64_UNDEFINED;
  l.minUniformBufferOffsetAlignment = WGPU_LIMIT_U32_UNDEFINED;
  l.minStorageBufferOffsetAlignment = WGPU_LIMIT_U32_UNDEFINED;
  l.maxVertexBuffers = WGPU_LIMIT_U32_UNDEFINED;
  l.maxBufferSize = WGPU_LIMIT_U64_UNDEFINED;
  l.maxVertexAttributes = WGPU_LIMIT_U32_UNDEFINED;
  l.maxVertexBufferArrayStride = WGPU_LIMIT_U32_UNDEFINED;
  l.maxInterStageShaderVariables = WGPU_LIMIT_U32_UNDEFINED;
  l.maxColorAttachments = WGPU_LIMIT_U32_UNDEFINED;
  l.maxColorAttachmentBytesPerSample = WGPU_LIMIT_U32_UNDEFINED;
  l.maxComputeWorkgroupStorageSize = WGPU_LIMIT_U32_UNDEFINED;
  l.maxComputeInvocationsPerWorkgroup = WGPU_LIMIT_U32_UNDEFINED;
  l.maxComputeWorkgroupSizeX = WGPU_LIMIT_U32_UNDEFINED;
  l.maxComputeWorkgroupSizeY = WGPU_LIMIT_U32_UNDEFINED;
  l.maxComputeWorkgroupSizeZ = WGPU_LIMIT_U32_UNDEFINED;
  l.maxComputeWorkgroupsPerDimension = WGPU_LIMIT_U32_UNDEFINED;
  l.maxImmediateSize = WGPU_LIMIT_U32_UNDEFINED;
  return l;
}

// With a null window there is no power preference, and the device gets the interface's default
// limits and the label kq. With a window, the adapter's own texture limits are what
// gpu_device_request works from.
RenderResult<DeviceSet> request_device(Instance instance, WGPUSurface compatible_surface,
                                       const GpuAdapterRequest* window) {
  if (!instance) return std::unexpected(RenderError::Device{no_instance_reason()});
  WGPURequestAdapterOptions options{};
#ifdef _WIN32
  options.featureLevel = WGPUFeatureLevel_Core;
#else
  // Dawn's OpenGL backend over Mesa is the one that draws on these machines; it offers the
  // compatibility feature level only.
  options.featureLevel = WGPUFeatureLevel_Compatibility;
  options.backendType = WGPUBackendType_OpenGL;
#endif
  options.compatibleSurface = compatible_surface;
  if (window) {
    options.powerPreference = window->power == PowerPreference::HighPerformance
                                  ? WGPUPowerPreference_HighPerformance
                                  : WGPUPowerPreference_LowPower;
    options.forceFallbackAdapter = window->force_fallback;
  }
  AdapterAnswer a;
  WGPURequestAdapterCallbackInfo acb{};
  acb.mode = WGPUCallbackMode_AllowProcessEvents;
  acb.callback = on_adapter;
  acb.userdata1 = &a;
  wgpuInstanceRequestAdapter(instance.get(), &options, acb);
  if (!wait_for(instance.get(), [&] { return a.done; }))
    return std::unexpected(RenderError::Device{"adapter request timed out"});
  // Wrapped before the status is looked at, so an adapter that came with a failure is released on
  // return.
  Adapter adapter(a.adapter);
  if (a.status != WGPURequestAdapterStatus_Success || !adapter)
    return std::unexpected(
        RenderError::Device{a.message.empty() ? std::string("no suitable GPU adapter") : a.message});
  // Dawn's Null backend takes every command and draws nothing. Where it is all there is (Wine
  // without a driver Dawn can use), the program must stop as on a machine with no adapter, not
  // run on with empty pictures.
  if (is_null_backend(adapter.get()))
    return std::unexpected(RenderError::Device{"no GPU adapter: only Dawn's Null backend answered"});

  auto errors = std::make_shared<DeviceErrors>();
  WGPUDeviceDescriptor desc{};
  desc.label = sv("kq");
  // limits and request live outside the branch because desc only points at them: the limits and
  // the label's characters must still be there when wgpuAdapterRequestDevice reads desc.
  WGPULimits limits{};
  GpuDeviceRequest request;
  if (window) {
    WGPULimits offered{};
    // If this query fails, requiredLimits stays null and the device gets the default limits.
    if (wgpuAdapterGetLimits(adapter.get(), &offered) == WGPUStatus_Success) {
      request = gpu_device_request(
          {offered.maxTextureDimension1D, offered.maxTextureDimension2D, offered.maxTextureDimension3D});
      desc.label = sv(request.label);
      limits = device_limits(request);
      desc.requiredLimits = &limits;
    }
  }
  desc.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowProcessEvents;
  desc.deviceLostCallbackInfo.callback = on_lost;
  desc.uncapturedErrorCallbackInfo.callback = on_error;
  // The device keeps this bare pointer for as long as it can report errors, which is why the list
  // travels in the DeviceSet beside the device.
  desc.uncapturedErrorCallbackInfo.userdata1 = errors.get();
  DeviceAnswer d;
  WGPURequestDeviceCallbackInfo dcb{};
  dcb.mode = WGPUCallbackMode_AllowProcessEvents;
  dcb.callback = on_device;
  dcb.userdata1 = &d;
  wgpuAdapterRequestDevice(adapter.get(), &desc, dcb);
  if (!wait_for(instance.get(), [&] { return d.done; }))
    return std::unexpected(RenderError::Device{"device request timed out"});
  Device device(d.device);
  if (d.status != WGPURequestDeviceStatus_Success || !device)
    return std::unexpected(
        RenderError::Device{d.message.empty() ? std::string("no GPU device") : d.message});
  Queue queue(wgpuDeviceGetQueue(device.get()));
  return DeviceSet{std::move(errors), std::move(instance), std::move(adapter), std::move(device),
                   std::move(queue)};
}

namespace {
struct ScopeAnswer {
  bool done = false;
  WGPUErrorType type = WGPUErrorType_NoError;
  std::string message;
};
void on_scope(WGPUPopErrorScopeStatus, WGPUErrorType type, WGPUStringView message, void* u1,
              void*) {
  auto* s = static_cast<ScopeAnswer*>(u1);
  s->type = type;
  s->message = text(message);
  s->done = true;
}
}  // namespace

// Runs make between a push and a pop and returns none when no validation error arose, else the
// message. Scopes form a stack, so make must pop any it pushes. Other kinds of error, such as out
// of memory, pass through to an outer scope or the device's error callback. A timeout is reported
// as an error as well.
std::optional<std::string> validation_scope(WGPUInstance instance, WGPUDevice device,
                                            const std::function<void()>& make) {
  wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
  make();
  ScopeAnswer s;
  WGPUPopErrorScopeCallbackInfo cb{};
  cb.mode = WGPUCallbackMode_AllowProcessEvents;
  cb.callback = on_scope;
  cb.userdata1 = &s;
  wgpuDevicePopErrorScope(device, cb);
  if (!wait_for(instance, [&] { return s.done; })) return std::string("error scope timed out");
  if (s.type == WGPUErrorType_NoError) return std::nullopt;
  return s.message.empty() ? std::string("validation error") : s.message;
}

}  // namespace kq::render::wgpu
