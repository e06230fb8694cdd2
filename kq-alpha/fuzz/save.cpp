// Save files: the TOML document, the player, vehicles, killed people, the company's stock and
// the scripts' text (kept as text), the framed report of a problem; a save that reads is
// written back.
#include "kq-alpha/settings/save_read.hpp"

#include "kq-alpha/fuzz/toml_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = kq::alpha::fuzz::input_text(data, size);
  const auto doc = kq::alpha::fuzz::input_document(text);
  if (!doc) return 0;
  auto save = kq::alpha::read_save_game(*doc);
  if (!save) {
    save.error().attach_document(std::string(text));
    (void)save.error().report();
    return 0;
  }
  (void)kq::alpha::save_toml_text(*save);
  return 0;
}
