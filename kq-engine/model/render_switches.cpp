/*
 * Turns the values of environment variables into typed switches. Each parser maps an unset value
 * to a default, so parse_render_switches can take its values from whatever reader it is given.
 * render_switches runs it once on the live environment and keeps the result, while read_switch_now
 * fetches a current value at each call.
 */
#include "kq-engine/model/render_switches.hpp"

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/model/placed_steps.hpp"
#include "kq-engine/world/small_readers.hpp"
#include "kq-render/settings.hpp"

namespace kq::engine {

std::unordered_set<std::uint32_t> parse_hex_id_switch(const SwitchValue& v) {
  std::unordered_set<std::uint32_t> out;
  if (v) hex_id_set_from_list(*v, out);
  return out;
}

std::uint16_t parse_tint_flags(const SwitchValue& v) {
  if (!v) return 0;
  auto n = parse_hex_u32(trim_ascii_space(*v));
  // Only the low 16 bits are kept: a parsed 0x12345 becomes 0x2345. Text that does not parse gives
  // 0, an empty mask.
  return n ? static_cast<std::uint16_t>(*n & 0xFFFFu) : 0;
}

// Only the exact text "linear" gives false; unset or other text gives true.
bool parse_lighting(const SwitchValue& v) { return !(v && *v == "linear"); }

float parse_cloud_mass(const SwitchValue& v) {
  if (!v) return 400.0f;
  // Taken as it stands: a leading blank makes it no number.
  return parse_f32(*v).value_or(400.0f);
}

RenderSwitches parse_render_switches(const SwitchReader& get) {
  RenderSwitches s;
  s.log_terrain = parse_hex_id_switch(get("KQ_LOG_TERRAIN"));
  s.tiles_under = get("KQ_TILES_UNDER").has_value();
  s.colours = get("KQ_COLOURS").value_or("");
  s.tint.flag_mask = parse_tint_flags(get("KQ_TINT_FLAGS"));
  s.tint.materials = parse_hex_id_switch(get("KQ_TINT_MATERIAL"));
  s.tint.untextured = get("KQ_TINT_UNTEXTURED").has_value();
  s.lighting = parse_lighting(get("KQ_LIGHTING"));
  s.cloud_mass = parse_cloud_mass(get("KQ_CLOUD_MASS"));
  return s;
}

const RenderSwitches& render_switches() {
  // Initialisation of a local static is thread-safe and happens once, so later changes to the
  // environment are not seen here.
  static const RenderSwitches switches = parse_render_switches(read_switch_now);
  return switches;
}

bool parse_beam_old(const SwitchValue& v) { return v && *v == "old"; }

std::vector<std::uint32_t> parse_material_dump(const SwitchValue& v) {
  std::vector<std::uint32_t> out;
  if (!v) return out;
  for (std::string_view item : split_at(*v, ',')) {
    item = trim_ascii_space(item);
    if (item.starts_with("0x")) continue;  // no prefix here, unlike the id lists
    // Order and duplicates are kept, and a bad item does not stop the ones after it.
    if (auto n = parse_hex_u32(item)) out.push_back(*n);
  }
  return out;
}

bool parse_log_foliage(const SwitchValue& v) { return v && *v == "on"; }

SwitchValue read_switch_now(std::string_view name) { return render::read_env_now(name); }

}  // namespace kq::engine
