/*
 * Reads registry strings and moves text in and out of the clipboard, calling the system only
 * through the Win32Calls table it is given. Text is UTF-8 for callers and UTF-16 at the table. The
 * clipboard functions follow a fixed order: open, work on a locked memory block, unlock, close. On
 * Windows the last function supplies the table over the real API.
 */
#include "kq-alpha/platform/win32_calls.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kq-core/wide_text.hpp"

namespace kq::alpha::platform {
namespace {

// Some calls report failure with the thread's last error still 0 (GlobalUnlock reaching a lock
// count of 0 does): that counts as success.
bool failed(const Win32Calls& w, bool ok) { return !ok && w.last_error() != 0; }

}  // namespace

std::optional<std::string> read_registry_string(const Win32Calls& w, std::string_view key,
                                                std::string_view value) {
  auto wkey = to_wide(key);
  auto wvalue = to_wide(value);
  std::vector<uint16_t> buffer(1024, 0);
  // The size is in bytes: 2048 for the buffer's 1024 units. The call replaces it with the size of
  // the data, and a value that does not fit gives a nonzero status and so none.
  uint32_t size = 2048;
  if (w.reg_get_string(wkey.data(), wvalue.data(), buffer.data(), &size) != 0) return std::nullopt;
  size_t units = std::min<size_t>(size / 2, 1024);
  std::string text = from_wide(std::span<const uint16_t>(buffer.data(), units));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> get_clipboard_text(const Win32Calls& w) {
  // Returning here needs no close; once the clipboard is open, the code runs through to
  // close_clipboard.
  if (failed(w, w.open_clipboard())) return std::nullopt;
  std::optional<std::string> text;
  void* handle = w.get_clipboard_unicode();
  if (!(handle == nullptr && w.last_error() != 0)) {
    if (auto* p = static_cast<const uint16_t*>(w.global_lock(handle))) {
      size_t units = w.global_size(handle) / 2;
      std::span<const uint16_t> all(p, units);
      // The memory block may be larger than its text, so the text ends at the first 0 unit, or at
      // the block's end if there is none.
      auto end = std::find(all.begin(), all.end(), uint16_t{0});
      text = from_wide(std::span<const uint16_t>(all.begin(), end));
      (void)w.global_unlock(handle);
    }
  }
  (void)w.close_clipboard();
  return text;
}

bool set_clipboard_text(const Win32Calls& w, std::string_view text) {
  auto units = to_wide(text);
  if (failed(w, w.open_clipboard())) return false;
  bool ok = false;
  if (!failed(w, w.empty_clipboard())) {
    // Sized from the converted units, not from the UTF-8 text, whose length can differ.
    size_t bytes = units.size() * 2;
    if (void* handle = w.global_alloc(bytes)) {
      if (void* p = w.global_lock(handle)) {
        std::memcpy(p, units.data(), bytes);
        (void)w.global_unlock(handle);
        // The block is unlocked before it is handed over. After a success it belongs to the system
        // and must not be freed or written here.
        ok = !failed(w, w.set_clipboard_unicode(handle));
      }
      // The clipboard owns the memory only once it took it.
      if (!ok) w.global_free(handle);
    }
  }
  (void)w.close_clipboard();
  return ok;
}

#ifdef _WIN32
}  // namespace kq::alpha::platform

#include <windows.h>

namespace kq::alpha::platform {

// The table is built on the first call and shared from then on, so the returned reference stays
// valid for later calls.
const Win32Calls& system_win32_calls() {
  static const Win32Calls calls{
      .reg_get_string =
          [](const uint16_t* key, const uint16_t* value, void* buffer, uint32_t* size) {
            // DWORD and uint32_t are distinct types, so their pointers don't convert; the size
            // goes through a local and is copied back.
            DWORD s = *size;
            LSTATUS r = RegGetValueW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key),
                                     reinterpret_cast<LPCWSTR>(value), RRF_RT_REG_SZ, nullptr,
                                     buffer, &s);
            *size = s;
            return static_cast<long>(r);
          },
      .open_clipboard = [] { return OpenClipboard(nullptr) != 0; },
      .close_clipboard = [] { return CloseClipboard() != 0; },
      .empty_clipboard = [] { return EmptyClipboard() != 0; },
      .get_clipboard_unicode = []() -> void* { return GetClipboardData(CF_UNICODETEXT); },
      .set_clipboard_unicode =
          [](void* h) { return SetClipboardData(CF_UNICODETEXT, static_cast<HANDLE>(h)) != nullptr; },
      .global_alloc = [](size_t bytes) -> void* { return GlobalAlloc(GMEM_MOVEABLE, bytes); },
      .global_free = [](void* h) { GlobalFree(static_cast<HGLOBAL>(h)); },
      .global_lock = [](void* h) { return GlobalLock(static_cast<HGLOBAL>(h)); },
      .global_unlock = [](void* h) { return GlobalUnlock(static_cast<HGLOBAL>(h)) != 0; },
      .global_size = [](void* h) { return static_cast<size_t>(GlobalSize(static_cast<HGLOBAL>(h))); },
      .last_error = [] { return static_cast<uint32_t>(GetLastError()); },
  };
  return calls;
}
#endif

}  // namespace kq::alpha::platform
