// Voice files: clips, variant sets, slots, the index and cues, and the lookups over them.
#include "kq-assets/sound/voice.hpp"

#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto defs = read_voice_file(kq::testing::fuzz_bytes(data, size));
  if (!defs) {
    (void)kq::debug(defs.error());
    return 0;
  }
  for (const auto& e : defs->index) {
    (void)find_bank_entry(*defs, e.name_hash);
    (void)find_sound_by_hash(*defs, e.name_hash);
    (void)find_bank_sound_slot(*defs, e.name_hash);
  }
  for (const auto& s : defs->slots) (void)sound_variants(*defs, s.id);
  for (const auto& c : defs->cues) (void)find_bank_cue(*defs, c.id);
  return 0;
}
