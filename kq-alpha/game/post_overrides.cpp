/*
 * Turns two environment switches into settings for the finishing pass. The parsers work on plain
 * text, and the two accessors feed them the environment and keep the result. Malformed pieces are
 * dropped without a report.
 */
#include "kq-alpha/game/post_overrides.hpp"

#include "kq-core/ascii.hpp"
#include "kq-core/env.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::game {

std::optional<PostOverride> parse_post_entry(std::string_view entry) {
  const std::size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  PostOverride out{std::string(trim_ascii_space(entry.substr(0, eq))), {}};
  // Values close up over a dropped piece: `k=1/x/2` gives 1 and 2, so the 2 moves to second place.
  for (const std::string_view piece : split_at(entry.substr(eq + 1), '/')) {
    if (const auto v = parse_f32(trim_ascii_space(piece))) out.values.push_back(*v);
  }
  return out;
}

std::vector<PostOverride> parse_post_overrides(const std::optional<std::string>& text) {
  std::vector<PostOverride> out;
  if (!text) return out;
  for (const std::string_view piece : split_at(*text, ',')) {
    if (auto entry = parse_post_entry(piece)) out.push_back(std::move(*entry));
  }
  return out;
}

bool tone_mapping_from(const std::optional<std::string>& text) { return !(text && *text == "fit"); }

const std::vector<PostOverride>& post_overrides() {
  // The static is initialised once, on the first call, so later changes to the environment have no
  // effect.
  static const std::vector<PostOverride> entries = parse_post_overrides(env_switch("KQ_POST"));
  return entries;
}

bool game_tone_mapping() {
  static const bool flag = tone_mapping_from(env_switch("KQ_TONEMAP"));
  return flag;
}

}  // namespace kq::alpha::game
