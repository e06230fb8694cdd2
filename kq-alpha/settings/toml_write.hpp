#pragma once
// A small TOML writer that keeps keys in the order they are given: the program's files list
// their keys in record order, which a map-based document would sort away.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::alpha {

class TomlWriter {
 public:
  // Value texts.
  std::string string(std::string_view s);  // a basic string; text that is not UTF-8 is an error
  static std::string integer(int64_t v);
  std::string unsigned_integer(uint64_t v);  // past the signed 64-bit range is an error
  static std::string boolean(bool v);
  static std::string f32(float v);
  static std::string f64(double v);
  static std::string array(const std::vector<std::string>& items);

  void value(std::string_view key, std::string_view value_text);
  void table(std::string_view name);        // "[name]"
  void array_table(std::string_view name);  // "[[name]]"
  void fail(std::string message);

  // The text, or the first error met while writing it.
  std::expected<std::string, std::string> finish() &&;

 private:
  void blank_line();
  std::string out_;
  std::optional<std::string> error_;
};

}  // namespace kq::alpha
