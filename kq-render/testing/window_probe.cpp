// Draws a few frames into an SDL window through the window surface path and reports what it
// saw; the window test runs it under its own X server, in a process of its own, because the
// window path keeps the display's EGL platform while offscreen runs choose none.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

#include "kq-render/gpu/renderer.hpp"

using namespace kq::render;

namespace {
int fail(const std::string& what) {
  std::printf("failed: %s\n", what.c_str());
  return 1;
}
}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL: ") + SDL_GetError());
  SDL_Window* window = SDL_CreateWindow("kq", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
  if (!window) return fail(std::string("window: ") + SDL_GetError());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return fail("no X11 window information");
  int rc = 0;
  {
    NativeWindow native;
    native.x11_display = info.info.x11.display;
    native.x11_window = info.info.x11.window;
    auto r = new_window_renderer(native, 64, 64, true);
    if (!r) return fail(kq::display(r.error()));
    Renderer& gpu = **r;
    std::printf("adapter: %s\n", kq::display(gpu.gpu_adapter_info()).c_str());
    FrameDescription d;
    d.sky = {0.2f, 0.4f, 0.6f, 0};
    for (int i = 0; i < 3; ++i) {
      if (auto ok = gpu.begin_frame(d); !ok) return fail(kq::display(ok.error()));
      if (auto ok = gpu.end_frame(); !ok) return fail(kq::display(ok.error()));
    }
    int painted = 0;
    std::uint32_t format = 0;
    if (auto ok = gpu.begin_frame(d); !ok) return fail(kq::display(ok.error()));
    auto ok = gpu.end_frame_with_overlay([&](const OverlayTarget& t) {
      ++painted;
      format = t.format;
    });
    if (!ok) return fail(kq::display(ok.error()));
    std::printf("overlay: %d in format %#x\n", painted, format);
    gpu.resize_targets(32, 48);
    gpu.set_present_mode(false);
    if (auto b = gpu.begin_frame(d); !b) return fail(kq::display(b.error()));
    if (auto e = gpu.end_frame(); !e) return fail(kq::display(e.error()));
    std::printf("size: %ux%u\n", gpu.width(), gpu.height());
    auto back = gpu.read_back_frame();
    std::printf("read back: %s\n", back ? "bytes" : kq::display(back.error()).c_str());
    for (const auto& e : gpu.device_errors()) {
      std::printf("device error: %s\n", e.c_str());
      rc = 1;
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (rc == 0) std::printf("ok\n");
  return rc;
}
