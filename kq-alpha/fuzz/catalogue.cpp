// The install catalogue file: the TOML document, its stamp, vehicles, people and weapons; a
// catalogue that reads is written back.
#include "kq-alpha/fuzz/toml_input.hpp"
#include "kq-alpha/settings/cache_read.hpp"

namespace cat = kq::alpha::catalogue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto doc = kq::alpha::fuzz::input_document(kq::alpha::fuzz::input_text(data, size));
  if (!doc) return 0;
  auto cached = cat::read_cached(*doc);
  if (!cached) {
    (void)cached.error().report();
    return 0;
  }
  cat::Catalogue c;
  for (const auto& [name, model] : cached->weapons) {
    if (auto w = cat::hand_weapon_from_name(name)) c.weapons.emplace_back(*w, model);
  }
  c.vehicles = cached->vehicles;
  c.people = cached->people;
  (void)cat::catalogue_toml_text(cached->archive, c);
  return 0;
}
