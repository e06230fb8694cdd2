#pragma once
// The Windows calls behind the registry read and the clipboard, as a table of functions, so the
// call logic is the same over the real API and over a test's fake. Pointers stand for HGLOBAL
// handles and locked memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kq::alpha::platform {

struct Win32Calls {
  // RegGetValueW under HKEY_LOCAL_MACHINE restricted to REG_SZ; returns the status (0 is success)
  // and the size in and out in bytes.
  std::function<long(const uint16_t* key, const uint16_t* value, void* buffer, uint32_t* size)>
      reg_get_string;
  std::function<bool()> open_clipboard;  // with no owner window
  std::function<bool()> close_clipboard;
  std::function<bool()> empty_clipboard;
  std::function<void*()> get_clipboard_unicode;           // GetClipboardData(CF_UNICODETEXT)
  std::function<bool(void* handle)> set_clipboard_unicode;  // SetClipboardData(CF_UNICODETEXT)
  std::function<void*(size_t bytes)> global_alloc;        // GMEM_MOVEABLE
  std::function<void(void* handle)> global_free;
  std::function<void*(void* handle)> global_lock;
  std::function<bool(void* handle)> global_unlock;
  std::function<size_t(void* handle)> global_size;
  std::function<uint32_t()> last_error;
};

// The string value `value` under HKEY_LOCAL_MACHINE\`key`, read into 1024 UTF-16 units with no
// second attempt; trailing NULs are cut and an empty text is none.
std::optional<std::string> read_registry_string(const Win32Calls& w, std::string_view key,
                                                std::string_view value);
// The clipboard's Unicode text, up to its first 0 unit.
std::optional<std::string> get_clipboard_text(const Win32Calls& w);
// Replaces the clipboard's contents with `text`; true on success.
bool set_clipboard_text(const Win32Calls& w, std::string_view text);

#ifdef _WIN32
// The table over the real Windows API.
const Win32Calls& system_win32_calls();
#endif

}  // namespace kq::alpha::platform
