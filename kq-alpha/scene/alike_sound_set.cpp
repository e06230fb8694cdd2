/*
 * Copies a table's playable sounds into one set at equal gain and builds a text that describes
 * them.
 */
#include "kq-alpha/scene/alike_sound_set.hpp"

#include "kq-core/text.hpp"

namespace kq::alpha::sound {

std::optional<SoundSet> build_alike_sound_set(std::span<const engine::PcmSound> sounds,
                                              std::string table_name) {
  AlikeSoundSet set;
  std::string parts;
  for (const auto& s : sounds) {
    // Skipped here, a sound is missing from the text as well, so the count there matches the
    // members.
    if (engine::sound_frame_count(s) == 0) continue;
    if (!parts.empty()) parts += ", ";
    parts += kq::format("{:08x} {:.2} s", s.key, engine::sound_duration(s));
    set.members.push_back({s, 1.0f});
  }
  if (set.members.empty()) return std::nullopt;
  set.description =
      kq::format("{}: {} sounds ({}), each alike", table_name, set.members.size(), parts);
  return SoundSet{std::move(set)};
}

}  // namespace kq::alpha::sound
