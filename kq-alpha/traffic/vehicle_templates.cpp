/*
 * Finds which vehicle templates a spawn name may stand for. An entry in the world's name table can
 * settle the answer at once, either with one template or with none. Otherwise the name is cut into
 * lower-case words that are compared with the last piece of each template name, and matches of the
 * name's faction are moved to the front.
 */
#include "kq-alpha/traffic/vehicle_templates.hpp"

#include <algorithm>
#include <array>

#include "kq-core/ascii.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::traffic {
namespace {

// Searched in order, so the first token found in a name decides its prefix.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFactionTokens = {{
    {"(vz)", "vz_"},
    {"(gl)", "gr_"},
    {"(gr)", "gr_"},
    {"(ch)", "ch_"},
    {"(al)", "al_"},
    {"(pmc)", "pmc_"},
    {"(civ)", "civ_"},
}};
constexpr std::array<std::string_view, 7> kRoadKinds = {"truck", "tank", "semi", "car",
                                                        "apc",   "bus",  "van"};
constexpr std::array<std::string_view, 13> kExcludedKinds = {
    "boat",  "plane",     "airstrike", "vtol",       "towed",      "trailer", "outboardmotor",
    "winch", "transport", "jetski",    "motorcycle", "helicopter", "gunboat"};
constexpr std::array<std::string_view, 4> kKindWords = {"car", "tank", "boat", "helicopter"};

bool is_one_of(std::string_view word, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool ascii_alnum(char c) {
  return ascii_is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Only the text after the last underscore is compared: "vz_truck_heavy" is judged by "heavy".
bool matches_underscore_stem(std::string_view template_name, std::span<const std::string> words) {
  const auto underscore = template_name.rfind('_');
  const std::string_view piece =
      underscore == std::string_view::npos ? template_name : template_name.substr(underscore + 1);
  for (const std::string& word : words) {
    if (piece == word) return true;
    std::string_view stem = word;
    while (!stem.empty() && ascii_is_digit(stem.back())) stem.remove_suffix(1);
    // Only a word that ends in digits may match by its start: "heavy2" has the stem "heavy" and
    // also finds "heavyduty". Stems under four characters are refused, so "car1" needs an exact
    // match.
    if (stem.size() < word.size() && stem.size() >= 4 && piece.size() >= stem.size() &&
        piece.starts_with(stem))
      return true;
  }
  return false;
}

std::vector<VehicleTemplateEntry> catalogue_vehicle_templates(std::span<const catalogue::Vehicle> vehicles) {
  std::vector<VehicleTemplateEntry> list;
  list.reserve(vehicles.size());
  for (const catalogue::Vehicle& v : vehicles) list.push_back({v.kind, v.label, v.model});
  return list;
}

std::vector<VehicleTemplateEntry> vehicle_templates_for_name(
    std::string_view name, const engine::WorldTables& names,
    std::span<const VehicleTemplateEntry> list) {
  if (auto entry = engine::lookup_name_entry(names, name)) {
    const bool has_id = entry->model_present != 0;
    // The kind indexes kKindWords, which has four entries, so the bound of 3 keeps the read inside
    // it.
    if (has_id && entry->vehicle_kind <= 3) {
      return {VehicleTemplateEntry{std::string(kKindWords[entry->vehicle_kind]),
                                   std::string(engine::object_base_name(name)), entry->model_key}};
    }
    // Boats and helicopters without a model end here, as the search below accepts neither kind; a
    // car or tank without one can still go on to the word match.
    if (entry->vehicle_kind == engine::kNoVehicleKind ||
        (!has_id && (entry->vehicle_kind == 2 || entry->vehicle_kind == 3)))
      return {};
  }
  if (!name.empty()) {
    const std::string lowered = ascii_lower(name);
    if (lowered.starts_with('_') || lowered.find("ruin") != std::string::npos ||
        lowered.find("wreck") != std::string::npos)
      return {};
  }
  std::string_view cut = name;
  // Drops a trailing hexadecimal id, so "Truck (VZ) 0x12" is matched as "Truck (VZ)".
  if (auto at = cut.rfind(" 0x"); at != std::string_view::npos) cut = cut.substr(0, at);
  if (cut.empty()) return {};
  const std::string lowered = ascii_lower(cut);
  std::string_view prefix = "vz_";
  // The faction has to be read before the text in brackets is stripped, since its token is written
  // in brackets.
  for (const auto& [token, faction] : kFactionTokens) {
    if (lowered.find(token) != std::string::npos) {
      prefix = faction;
      break;
    }
  }
  std::string stripped;
  int depth = 0;
  for (char c : lowered) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0) {
      stripped += c;
    }
  }
  std::vector<std::string> words;
  std::string word;
  // The added space ends the last word, which would otherwise never be stored.
  for (char c : stripped + ' ') {
    if (ascii_alnum(c)) {
      word += c;
      continue;
    }
    // Words of one or two characters are dropped, so they cannot match a template.
    if (word.size() >= 3) words.push_back(word);
    word.clear();
  }
  std::vector<VehicleTemplateEntry> out;
  for (const VehicleTemplateEntry& e : list) {
    // Road kinds qualify under any name; other kinds need the "global_" prefix and must not be on
    // the excluded list.
    const bool candidate =
        is_one_of(e.kind, kRoadKinds) ||
        (e.name.size() >= 7 && e.name.starts_with("global_") && !is_one_of(e.kind, kExcludedKinds));
    if (candidate && matches_underscore_stem(e.name, words)) out.push_back(e);
  }
  // The name's faction comes first, with list order kept inside both groups; templates of other
  // factions stay behind as later choices.
  std::stable_partition(out.begin(), out.end(),
                        [&](const VehicleTemplateEntry& e) { return e.name.starts_with(prefix); });
  return out;
}

}  // namespace kq::alpha::traffic
