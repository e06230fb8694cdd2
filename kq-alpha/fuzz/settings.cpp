// The settings file: TOML 1.1 text, every record and key binding, and the report of the
// first problem framed in the document; a file that reads is written back.
#include "kq-alpha/settings/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = kq::alpha::parse_config(text);
  if (!config) {
    (void)config.error().report();
    return 0;
  }
  (void)kq::alpha::config_toml_text(*config);
  return 0;
}
