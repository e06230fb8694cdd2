// The settings file: TOML 1.1 text, every record and key binding, and the report of the
// first problem framed in the document; a file that reads is written back.
#include "kq-alpha/fuzz/toml_input.hpp"
#include "kq-alpha/settings/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = kq::alpha::parse_config(kq::alpha::fuzz::input_text(data, size));
  if (!config) {
    (void)config.error().report();
    return 0;
  }
  (void)kq::alpha::config_toml_text(*config);
  return 0;
}
