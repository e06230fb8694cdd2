/*
 * Gives the HUD turn a set of free functions that keep no state between calls; several change what
 * the caller passes in. For the radar, one path is built per road line, and paved_fraction samples
 * the map picture under the line's points to decide whether it is paved. The walk over paint items
 * resumes from a position the caller holds, so successive calls go on through one list. The others
 * turn runtime values into log text, script values or window coordinates, or open the loading
 * archive.
 */
#include "kq-alpha/gamehud/hud_small_steps.hpp"

#include <cmath>
#include <limits>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-assets/map/minimap.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/gui/hud_text.hpp"

namespace kq::alpha::gamehud {
namespace {

constexpr float kPavedShare = 0.35f;
constexpr float kMapHalf = 4000.0f;
constexpr float kMapExtent = 8000.0f;

}  // namespace

// Each entry ends in "; ", the last one included, and a runtime without such widgets gives an
// empty string.
std::string flash_widget_listing(const game::gui::GuiRuntime& rt) {
  std::string line;
  for (const auto& [id, w] : rt.widgets) {
    if (w.kind != game::gui::WidgetKind::Flash && w.kind != game::gui::WidgetKind::Movie) continue;
    line += kq::format("{} {:?} {:?}", id, w.swf_file, w.movie_file);
    if (w.flash_paused) line += " paused";
    if (w.movie_playing) line += " playing";
    line += "; ";
  }
  return line;
}

float paved_fraction(std::span<const WorldXZ> points, std::span<const std::uint8_t> picture, std::uint32_t width,
                     std::uint32_t height) {
  std::uint32_t counted = 0, grey = 0;
  for (const auto& [x, z] : points) {
    // The axes run backwards: in a picture 512 wide, x = 4000 gives column 0, x = 0 gives 256 and
    // x = -4000 gives 512, one past the last column and so skipped below.
    const float cf = std::floor(static_cast<float>(width) * (kMapHalf - x) / kMapExtent);
    const float rf = std::floor(static_cast<float>(height) * (kMapHalf - z) / kMapExtent);
    // A NaN coordinate lies nowhere on the map.
    if (!(cf >= 0) || !(rf >= 0)) continue;
    const auto col = kq::sat_cast<std::uint32_t>(cf);
    const auto row = kq::sat_cast<std::uint32_t>(rf);
    if (col >= width || row >= height) continue;
    // The offset is worked out in 64 bits, as width times row times four could wrap in 32.
    const std::uint64_t at = (std::uint64_t{col} + std::uint64_t{width} * row) * 4;
    // A picture shorter than its stated size leaves the pixel out of both counts.
    if (at + 4 > picture.size()) continue;
    ++counted;
    if (assets::is_road_grey(assets::load_le32(picture.data() + at))) ++grey;
  }
  // With no point counted the share is 0, which also avoids dividing by zero; such a line ends up
  // unpaved.
  return counted == 0 ? 0.0f : static_cast<float>(grey) / static_cast<float>(counted);
}

std::vector<RadarPath> radar_paths_from_road_lines(std::vector<std::vector<WorldXZ>>& lines,
                                                   std::span<const std::uint8_t> picture, std::uint32_t width,
                                                   std::uint32_t height) {
  constexpr float kMax = std::numeric_limits<float>::max();
  std::vector<RadarPath> out;
  out.reserve(lines.size());
  for (auto& line : lines) {
    RadarPath p;
    // The box starts inside out so that the first point sets both ends; a line without points
    // keeps its minimum above its maximum.
    p.min_x = p.min_z = kMax;
    p.max_x = p.max_z = -kMax;
    for (const auto& [x, z] : line) {
      p.min_x = kq::nan_min(p.min_x, x);
      p.min_z = kq::nan_min(p.min_z, z);
      p.max_x = kq::nan_max(p.max_x, x);
      p.max_z = kq::nan_max(p.max_z, z);
    }
    // This must come before the move below, which takes the points away. With 7 of 20 counted
    // points grey the share is 0.35, just enough.
    p.paved = paved_fraction(line, picture, width, height) >= kPavedShare;
    p.points = std::move(line);
    out.push_back(std::move(p));
  }
  lines.clear();
  return out;
}

void map_canvas_items(std::vector<CanvasItem>& items, float wn, float hn, float cw, float ch) {
  // Written as a negated test so that a NaN side is turned away along with zero and negative ones.
  if (!(cw > 0) || !(ch > 0)) return;
  // In a 1920 x 1080 window the area is 1440 wide and starts at 240, so x = 320 on a 640 x 480
  // canvas lands at 960. A window narrower than 4:3 gets a negative left edge.
  const float area = 4 * hn / 3;
  const float left = (wn - area) / 2;
  auto mx = [&](float x) { return left + x * area / cw; };
  auto my = [&](float y) { return y * hn / ch; };
  for (auto& it : items) {
    it.rect = {mx(it.rect[0]), my(it.rect[1]), mx(it.rect[2]), my(it.rect[3])};
    it.point = {mx(it.point[0]), my(it.point[1])};
  }
}

std::string flag_words(bool hidden, bool asleep, bool inactive) {
  std::string out;
  if (hidden) out += " hidden";
  if (asleep) out += " asleep";
  if (inactive) out += " inactive";
  return out;
}

std::expected<engine::AssetStore, engine::AssetError> open_loading_archive(const std::filesystem::path& path) {
  auto file = assets::open_wad_file(path);
  // A file that cannot be opened is reported with its path; one that opens but is refused as an
  // archive carries only the archive's error.
  if (!file) return std::unexpected(engine::AssetError{engine::AssetError::Io{path, file.error()}});
  auto archive = assets::open_wad_archive(std::move(*file));
  if (!archive) return std::unexpected(engine::AssetError{engine::AssetError::Wad{archive.error()}});
  return engine::AssetStore(std::move(*archive), kLoadingArchiveBudget);
}

std::vector<std::string> loading_texts(std::span<const std::uint32_t> keys, const assets::StringTable& strings) {
  std::vector<std::string> out;
  out.reserve(keys.size());
  // A missing key still takes its place, so text i belongs to key i.
  for (std::uint32_t k : keys) out.emplace_back(assets::lookup_string(strings, k).value_or(""));
  return out;
}

std::vector<assets::flash::avm1::ScriptValue> flash_args_to_values(std::span<const game::gui::FlashArg> args,
                                                                   const game::gui::GuiRuntime& rt) {
  using assets::flash::avm1::ScriptValue;
  std::vector<ScriptValue> out;
  out.reserve(args.size());
  for (const auto& a : args) {
    if (std::holds_alternative<bool>(a)) {
      out.emplace_back(std::get<bool>(a));
    } else if (std::holds_alternative<double>(a)) {
      out.emplace_back(std::get<double>(a));
    } else if (const auto* s = std::get_if<std::string>(&a)) {
      if (s->find('[') == std::string::npos) {
        out.push_back(ScriptValue::text(*s));
      } else {
        std::string expanded;
        // The expansion comes in pieces, which are joined because the call takes one text per
        // argument.
        for (const auto& piece : game::gui::expand_hud_text(rt, *s)) expanded += piece;
        out.push_back(ScriptValue::text(std::move(expanded)));
      }
    } else {
      // Any other kind becomes a default value rather than being dropped, so later arguments keep
      // their positions.
      out.emplace_back();
    }
  }
  return out;
}

std::uint32_t paint_item_widget(const game::gui::HudPaintItem& item) {
  return std::visit([](const auto& v) { return v.widget; }, item);
}

std::optional<std::string> next_unlisted_widget_name(std::span<const game::gui::HudPaintItem> items,
                                                     std::size_t& next, const WidgetSet& listed,
                                                     const WidgetNames& names) {
  while (next < items.size()) {
    // The position moves on before the tests, so an item that is returned or skipped is not seen
    // again; at the end of the list every further call gives none.
    const std::uint32_t id = paint_item_widget(items[next++]);
    if (listed.contains(id)) continue;
    if (auto n = names.find(id); n != names.end()) return n->second;
  }
  return std::nullopt;
}

void bitmap_use_lines(const std::map<std::string, BitmapUse>& uses, std::vector<std::string>& log) {
  for (const auto& [key, u] : uses) {
    log.push_back(kq::format("{} x{} uv {:.2} colour {:.2}..{:.2}", key, u.count, u.uv, u.colour_low, u.colour_high));
  }
}

std::vector<std::pair<std::string, std::string>> lower_case_keys(std::vector<std::pair<std::string, std::string>> pairs) {
  // Order and count stay as they were: keys that differ only in case both remain, now equal.
  for (auto& [k, v] : pairs) k = kq::ascii_lower(k);
  return pairs;
}

}  // namespace kq::alpha::gamehud
