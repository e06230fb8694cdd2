/*
 * Filters and describes HUD data for probes and trace lines, keeping no state between calls. The
 * size test in covers_screen is shared by the colour list and the filtered copy, so for the same
 * input the quads reported by one are exactly those dropped by the other. The lookups by widget,
 * layer object and id pass over whatever has no entry in the tables they are given.
 */
#include "kq-alpha/gamehud/hud_loop_helpers.hpp"

#include <cmath>
#include <limits>

#include "kq-core/float_text.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::gamehud {

std::optional<std::string> describe_widget(const game::gui::GuiRuntime& rt, bool describe, std::uint32_t id) {
  if (!describe) return std::nullopt;
  const auto* w = game::gui::find_widget(rt, id);
  if (!w) return std::nullopt;
  return kq::format("{} visible {} asleep {} inactive {}", id, w->visible, w->sleeping, w->inactive);
}

bool covers_screen(const HudQuad& q, float screen_width, float screen_height) {
  if (q.textured) return false;
  const double half = static_cast<double>(screen_width) * static_cast<double>(screen_height) * 0.5;
  // Starting from NaN lets the first real coordinate set each bound; with no usable x or y the
  // extent stays NaN and the comparison below is false. That comparison is strict: on a 1280 by
  // 720 screen half is 460800, so a 1280 by 360 quad, exactly 460800, does not count.
  float x0 = std::numeric_limits<float>::quiet_NaN(), x1 = x0, y0 = x0, y1 = x0;
  for (const auto& c : q.corners) {
    x0 = kq::nan_min(x0, c[0]);
    x1 = kq::nan_max(x1, c[0]);
    y0 = kq::nan_min(y0, c[1]);
    y1 = kq::nan_max(y1, c[1]);
  }
  return static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0) > half;
}

std::vector<std::string> large_flat_quad_colours(std::span<const HudQuad> quads, float screen_width,
                                                 float screen_height) {
  std::vector<std::string> out;
  for (const auto& q : quads) {
    if (!covers_screen(q, screen_width, screen_height)) continue;
    out.push_back(kq::format("[{}, {}, {}, {}]", kq::float_fixed(q.colour[0], 2), kq::float_fixed(q.colour[1], 2),
                             kq::float_fixed(q.colour[2], 2), kq::float_fixed(q.colour[3], 2)));
  }
  return out;
}

std::vector<HudQuad> without_screen_cover(std::span<const HudQuad> quads, float screen_width,
                                          float screen_height) {
  std::vector<HudQuad> out;
  for (const auto& q : quads)
    if (!covers_screen(q, screen_width, screen_height)) out.push_back(q);
  return out;
}

std::vector<std::uint16_t> layer_state_objects(std::span<const LayerObject> objects,
                                               std::span<const std::uint32_t> class_hashes,
                                               std::span<const std::string> names) {
  std::vector<std::uint16_t> out;
  for (const auto& o : objects) {
    // Both indices are checked before either table is read. Two objects sharing a name give its
    // index twice.
    if (o.class_index >= class_hashes.size() || o.name_index >= names.size()) continue;
    if (class_hashes[o.class_index] != kLayerClassHash) continue;
    const std::string& name = names[o.name_index];
    if (name.find("vz_hidden") != std::string::npos || name.find("vz_state_") != std::string::npos) {
      out.push_back(o.name_index);
    }
  }
  return out;
}

void indent_lines(std::vector<std::string>& lines, std::span<const std::string> more) {
  // `more` must not view `lines` itself, as push_back can move its storage.
  for (const auto& line : more) lines.push_back("  " + line);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> ids_with_entries(
    const std::set<std::uint32_t>& ids, const std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>& map) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (auto id : ids) {
    // Ids without an entry leave no gap, so a position in the result does not tell the id.
    if (auto it = map.find(id); it != map.end()) out.push_back(it->second);
  }
  return out;
}

}  // namespace kq::alpha::gamehud
