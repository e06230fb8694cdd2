#pragma once
// The developer switches over the finishing pass: `KQ_POST` (entries "key=v/v/v" between
// commas) and `KQ_TONEMAP` ("fit" selects the fitted tone-mapping preset). Each is read once
// per process; the parsers take the text so that a test can give its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::alpha::game {

struct PostOverride {
  std::string key;            // trimmed
  std::vector<float> values;  // in the order written; pieces that are no number are left out
  friend bool operator==(const PostOverride&, const PostOverride&) = default;
};

// One entry; none without an "=".
std::optional<PostOverride> parse_post_entry(std::string_view entry);
// Every entry of the text between commas, in order; pieces without an "=" are dropped.
std::vector<PostOverride> parse_post_overrides(const std::optional<std::string>& text);
// False only for exactly "fit".
bool tone_mapping_from(const std::optional<std::string>& text);

// The process's `KQ_POST` entries and `KQ_TONEMAP` flag, computed on the first call.
const std::vector<PostOverride>& post_overrides();
bool game_tone_mapping();

}  // namespace kq::alpha::game
