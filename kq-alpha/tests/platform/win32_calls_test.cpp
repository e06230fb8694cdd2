/*
 * Checks the registry and clipboard helpers against a fake set of Win32 calls, so no Windows is
 * needed. FakeWindows::calls() fills a table of callbacks that work on the fake's own fields; a
 * test sets those fields, calls a helper through the table and looks at the result and the
 * counters. The callbacks hold a pointer to the fake, so it must stay in place and outlive the
 * table.
 */
#include "kq-alpha/platform/win32_calls.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "kq-core/wide_text.hpp"

namespace {

using namespace kq::alpha::platform;
using kq::from_wide;
using kq::to_wide;

constexpr long kErrorMoreData = 234;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorUnsupportedType = 1630;

// A pretend registry and clipboard with the Win32 calls' behaviour.
struct FakeWindows {
  struct Value {
    bool is_string;
    std::vector<uint16_t> units;  // as stored, with whatever terminators
  };
  std::map<std::pair<std::string, std::string>, Value> registry;
  std::vector<uint16_t> clipboard;  // the global memory's units
  bool has_clipboard_data = false;
  bool open_fails = false;
  uint32_t open_fail_error = 5;  // ERROR_ACCESS_DENIED
  uint32_t error = 0;
  bool unlock_reports_zero_error_failure = true;
  int open_count = 0, close_count = 0, frees = 0;
  std::vector<std::vector<uint16_t>> blocks;

  Win32Calls calls() {
    Win32Calls w;
    w.reg_get_string = [this](const uint16_t* key, const uint16_t* value, void* buffer, uint32_t* size) -> long {
      // The names arrive as zero-terminated 16-bit units. The cast lets char_traits find their
      // length before they are turned into UTF-8 for the lookup.
      auto k = from_wide(std::span(key, std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(key))));
      auto v = from_wide(std::span(value, std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(value))));
      auto it = registry.find({k, v});
      if (it == registry.end()) return kErrorFileNotFound;
      if (!it->second.is_string) return kErrorUnsupportedType;
      // RegGetValueW adds a terminator when the stored string lacks one.
      auto units = it->second.units;
      if (units.empty() || units.back() != 0) units.push_back(0);
      // Sizes are in bytes, two to a unit, and include the terminator. On the way in, size is the
      // buffer's capacity; on the way out, the bytes needed or copied.
      uint32_t bytes = static_cast<uint32_t>(units.size() * 2);
      if (bytes > *size) {
        *size = bytes;
        return kErrorMoreData;
      }
      std::memcpy(buffer, units.data(), bytes);
      *size = bytes;
      return 0;
    };
    w.open_clipboard = [this] {
      ++open_count;
      if (open_fails) error = open_fail_error;
      return !open_fails;
    };
    w.close_clipboard = [this] {
      ++close_count;
      return true;
    };
    w.empty_clipboard = [this] {
      has_clipboard_data = false;
      return true;
    };
    w.get_clipboard_unicode = [this]() -> void* {
      if (!has_clipboard_data) {
        error = 0;  // no text on the clipboard: null with no error
        return nullptr;
      }
      return &clipboard;
    };
    w.set_clipboard_unicode = [this](void* h) {
      // Copies the units, so later reads do not depend on the block that was handed over.
      clipboard = *static_cast<std::vector<uint16_t>*>(h);
      has_clipboard_data = true;
      return true;
    };
    w.global_alloc = [this](size_t bytes) -> void* {
      // Filled with 0xFFFF and not zero, so that a writer which forgets the terminator leaves a
      // visible wrong unit.
      blocks.emplace_back(bytes / 2, 0xFFFF);
      return &blocks.back();
    };
    w.global_free = [this](void*) { ++frees; };
    w.global_lock = [](void* h) -> void* {
      if (!h) return nullptr;
      return static_cast<std::vector<uint16_t>*>(h)->data();
    };
    w.global_unlock = [this](void*) {
      // The last unlock reports failure with no error, as Windows does.
      if (unlock_reports_zero_error_failure) error = 0;
      return false;
    };
    w.global_size = [](void* h) { return static_cast<std::vector<uint16_t>*>(h)->size() * 2; };
    w.last_error = [this] { return error; };
    // Handles point at elements of blocks. Reserving room keeps them valid for up to 16
    // allocations; growth beyond that would move the elements.
    blocks.reserve(16);
    return w;
  }
};

// Drops the terminator that to_wide adds, so the stored value lacks one and the fake has to supply
// it.
std::vector<uint16_t> units_of(const std::string& s) {
  auto w = to_wide(s);
  w.pop_back();
  return w;
}

TEST(Registry, ReadsStringValues) {
  FakeWindows fw;
  const std::string key = "SOFTWARE\\Vendor\\Game";
  // 1023 letters and a terminator take 1024 units, 2048 bytes, and are read. One letter more needs
  // 2050 bytes, and the value counts as absent instead of being cut short.
  std::string long_ok(1023, 'a'), too_long(1024, 'b');
  fw.registry[{key, "Exact"}] = {true, units_of(long_ok)};
  fw.registry[{key, "TooLong"}] = {true, units_of(too_long)};
  auto nuls = units_of("C:\\Games");
  // Three extra zero units: the reader must drop all of them and not just one. A value of zeros
  // alone counts as no value.
  nuls.insert(nuls.end(), {0, 0, 0});
  fw.registry[{key, "Nuls"}] = {true, nuls};
  fw.registry[{key, "OnlyNuls"}] = {true, {0, 0}};
  fw.registry[{key, "Number"}] = {false, {1, 0}};
  auto w = fw.calls();
  EXPECT_EQ(read_registry_string(w, key, "Exact"), long_ok);
  EXPECT_EQ(read_registry_string(w, key, "TooLong"), std::nullopt);
  EXPECT_EQ(read_registry_string(w, key, "Nuls"), "C:\\Games");
  EXPECT_EQ(read_registry_string(w, key, "OnlyNuls"), std::nullopt);
  EXPECT_EQ(read_registry_string(w, key, "Number"), std::nullopt);
  EXPECT_EQ(read_registry_string(w, key, "Missing"), std::nullopt);
}

TEST(Clipboard, ReadStopsAtFirstZeroAndRepairsSurrogates) {
  FakeWindows fw;
  auto w = fw.calls();
  EXPECT_EQ(get_clipboard_text(w), std::nullopt);  // nothing on it
  // The clipboard was opened, so it must be closed even though it held no text.
  EXPECT_EQ(fw.close_count, 1);

  fw.clipboard = {'a', 'b', 0, 'c', 'd', 0};
  fw.has_clipboard_data = true;
  EXPECT_EQ(get_clipboard_text(w), "ab");

  fw.clipboard = {'x', 0xD800, 'y'};  // no terminator: every unit counts
  // A lone surrogate has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(get_clipboard_text(w), "x\xef\xbf\xbdy");

  fw.open_fails = true;
  EXPECT_EQ(get_clipboard_text(w), std::nullopt);
  // A failure that leaves the thread's last error at 0 counts as success.
  fw.open_fail_error = 0;
  EXPECT_EQ(get_clipboard_text(w), "x\xef\xbf\xbdy");
  EXPECT_TRUE(set_clipboard_text(w, "ok"));
  EXPECT_EQ(get_clipboard_text(w), "ok");
}

TEST(Clipboard, WriteEndsWithZeroUnitAndClosesOnce) {
  FakeWindows fw;
  auto w = fw.calls();
  EXPECT_TRUE(set_clipboard_text(w, ""));
  // Empty text still needs its terminator, one zero unit.
  EXPECT_EQ(fw.clipboard, std::vector<uint16_t>{0});
  EXPECT_TRUE(set_clipboard_text(w, "kqcoop:abc"));
  EXPECT_EQ(get_clipboard_text(w), "kqcoop:abc");
  EXPECT_EQ(fw.open_count, fw.close_count);
  // Once the clipboard accepts a block, the system owns it, so the writer must not free it.
  EXPECT_EQ(fw.frees, 0);
  fw.open_fails = true;
  EXPECT_FALSE(set_clipboard_text(w, "x"));
}

}  // namespace
