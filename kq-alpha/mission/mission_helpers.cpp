/*
 * Small text and key conversions for the mission code, followed by a report of the scene as lines
 * of text. The report joins two views by guid: the objects and PDA markers the script host knows,
 * and the people, props, vehicles and spawns the world holds. dump_mission_people walks the
 * markers first and asks marker_details what the world has for each, then lists story characters,
 * story spawns with nobody standing for them, and prop counts. Distances are measured from one
 * viewpoint chosen at the start.
 */
#include "kq-alpha/mission/mission_helpers.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kq-alpha/mission/mission_session.hpp"
#include "kq-alpha/mission/session_start.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/mission/hero_state.hpp"
#include "kq-game/mission/host_queries.hpp"
#include "kq-game/mission/mission_data.hpp"

namespace kq::alpha::mission {
namespace {

// The two names are kept apart because they can differ for one hero: Rosalyn is shown under that
// name but uses the template "Lyn".
struct HeroNames {
  std::string_view display;
  std::string_view template_name;
};

// Letter case is ignored, so "TORBEN" gives Torben with template "torben". A name that matches
// neither test, an empty one included, falls back to Rosalyn.
HeroNames hero_names(std::string_view hero) {
  if (ascii_iequals(hero, "torben")) return {"Torben", "torben"};
  if (ascii_iequals(hero, "dario")) return {"Dario", "Dario"};
  return {"Rosalyn", "Lyn"};
}

// Only keys with longer names need a row; letters and digits get their codes from the character
// itself in key_event_code.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 17> kKeyCodes = {{
    {"ArrowDown", 40},
    {"ArrowLeft", 37},
    {"ArrowRight", 39},
    {"ArrowUp", 38},
    {"Escape", 27},
    {"Tab", 9},
    {"Backspace", 8},
    {"Enter", 13},
    {"Space", 32},
    {"Insert", 45},
    {"Delete", 46},
    {"Home", 36},
    {"End", 35},
    {"PageUp", 33},
    {"PageDown", 34},
    {"BracketLeft", 219},
    {"BracketRight", 221},
}};

}  // namespace

void set_scripts_hero(game::ScriptHost& host, std::string_view hero, float health,
                      std::string_view label) {
  const HeroNames names = hero_names(hero);
  const std::size_t count = game::set_script_hero(host, names.display, names.template_name, health);
  log_line(kq::format("{}: the scripts' player is {}, {} health, {} labels from template {}", label,
                      names.display, health, count, names.template_name));
}

// Presses and releases both pass, but repeats are refused first, so holding a key down does not
// give a run of presses.
std::optional<std::pair<std::uint32_t, bool>> key_event_code(const OverlayKeyEvent& event) {
  if (event.repeat) return std::nullopt;
  // A letter or digit key's toolkit name is its one character.
  const std::string name = input::toolkit_key_name(event.key);
  if (name.size() == 1) {
    const char c = name[0];
    if (ascii_is_digit(c)) return std::pair{static_cast<std::uint32_t>(c), event.pressed};
    // The code is that of the capital letter, so both cases agree: "q" is 16 past "a", and 65 + 16
    // gives 81, the same as "Q".
    if (c >= 'a' && c <= 'z')
      return std::pair{static_cast<std::uint32_t>(c - 'a' + 'A'), event.pressed};
    if (c >= 'A' && c <= 'Z') return std::pair{static_cast<std::uint32_t>(c), event.pressed};
  }
  for (const auto& [key, code] : kKeyCodes)
    if (name == key) return std::pair{code, event.pressed};
  return std::nullopt;
}

bool names_satellite_bomb(std::string_view text) {
  return ascii_lower(text).find("satbomb") != std::string::npos;
}

// Unlike names_satellite_bomb this minds letter case: "Smoke" matches and "smoke" does not.
bool names_thrown_designator(std::string_view text) {
  for (const std::string_view word : {"Smoke", "Flare", "Beacon"})
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

// Only the first "[0x" counts. "Tower [0x1a2b]" leaves "1a2b]" after the opening, the bracket is
// found at 4, and the digits "1a2b" are parsed. "[0x]" has no digits and gives none, and so does
// "[0xzz] [0x12]", because the search does not go on to a second bracket.
std::optional<std::uint32_t> parse_hash_id_text(std::string_view text) {
  const auto open = text.find("[0x");
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(open + 3);
  const auto close = rest.find(']');
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  const std::string_view digits = rest.substr(0, close);
  for (char c : digits)
    if (!ascii_is_hex_digit(c)) return std::nullopt;
  return parse_hex_u32(digits);
}

}  // namespace kq::alpha::mission

namespace kq::alpha::mission {
namespace {

constexpr float kStorySpawnReport = 450.0f;
constexpr float kNearIt = 6.0f;

float gap(Position a, Position b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Each source adds its own text when it knows the guid, so one marker can be a spawn, a person and
// a killed entry at once. An empty result means the world has nothing for the guid and nobody
// close by, which the caller puts into words.
std::vector<std::string> marker_details(MissionWorld& world, Guid guid, Position at,
                                        const std::vector<Guid>& dead) {
  std::vector<std::string> d;
  for (const StorySpawn& spawn : world.story_spawns())
    if (spawn.id == guid && spawn.place)
      d.push_back(kq::format("spawn {} {:.1} m off", spawn.name, gap(*spawn.place, at)));
  for (const PersonRecord& p : world.people())
    if (p.guid == guid)
      d.push_back(kq::format("soldier {} at {:.1} ({}, {}, {})", p.alive ? "alive" : "dead",
                             p.position, p.template_name, p.landed ? "landed" : "not landed",
                             person_state_word(p)));
  if (std::find(dead.begin(), dead.end(), guid) != dead.end()) d.push_back("killed");
  if (auto prop = world.prop_info(guid))
    d.push_back(kq::format("model {:08x} at {:.1}{}{}", prop->template_hash, prop->position,
                           prop->has_body ? "" : " (loading)", prop->wrecked ? ", wrecked" : ""));
  for (const VehicleRecord& v : world.vehicles())
    if (v.guid == guid)
      d.push_back(kq::format("vehicle {} {}", v.name, v.body ? "placed" : "not placed"));
  std::vector<std::string> near;
  for (const PersonRecord& p : world.people()) {
    // The marked person is left out, or it would be listed as standing near itself. Dead people
    // nearby are kept and labelled.
    if (p.guid == guid) continue;
    const float off = gap(p.position, at);
    if (off <= kNearIt)
      near.push_back(
          kq::format("{} {:.1} m off{}", p.template_name, off, p.alive ? "" : " (dead)"));
  }
  if (!near.empty()) d.push_back("near it: " + join_texts(near, ", "));
  return d;
}

}  // namespace

// The first test that holds decides, so the order matters: a dead person who was fighting reads
// "dead", and one who has not landed reads "landing" even when fighting or fleeing. The behaviour
// text is used only when none of the four applies.
std::string person_state_word(const PersonRecord& p) {
  if (!p.alive) return "dead";
  if (!p.landed) return "landing";
  if (p.fighting) return "fighting";
  if (p.fleeing) return "fleeing";
  return p.behaviour;
}

std::vector<std::string> dump_mission_people(MissionSession& session, MissionWorld& world) {
  std::vector<std::string> out;
  game::ScriptHost* host = running_host(session);
  if (!host) return out;
  const game::HostContext& c = *host->context;
  const HeroRecord& her = world.hero();
  // Distances are taken from her only while she is present and the camera follows her; otherwise
  // they are taken from the free camera.
  const Position view =
      her.present && world.camera().follows_her ? her.position : world.camera().free_position;
  std::vector<std::string> layers;
  for (const std::string& name : game::loaded_static_layers(*host))
    if (!game::is_static_layer_name(name)) layers.push_back(name);
  out.push_back("state layers loaded: " + join_texts(layers, ", "));
  // Fetched once and handed to each marker's details, so the list is not asked for again per
  // marker.
  const std::vector<Guid> dead = world.dead_people_ids();
  for (const auto& [key, objective] : c.hud.pda_objectives) {
    if (!objective.guid) continue;
    auto it = c.objects.find(*objective.guid);
    // A marker whose object is gone still gets a line, since that mismatch is worth seeing in the
    // report.
    if (it == c.objects.end()) {
      out.push_back(kq::format("marker {} on {:#x}: no such object", key, *objective.guid));
      continue;
    }
    const auto details = marker_details(world, *objective.guid, it->second.position, dead);
    out.push_back(kq::format("marker {} on {} ({:#x}) at {:.1}, {:.0} m away, {}: {}",
                             strip_objective_prefix(key), it->second.name, *objective.guid,
                             it->second.position, gap(it->second.position, view),
                             it->second.alive ? "alive" : "dead",
                             details.empty() ? std::string("nothing of the island's there")
                                             : join_texts(details, "; ")));
  }
  for (const PersonRecord& p : world.people())
    if (p.story)
      out.push_back(kq::format("story character {} at {:.1}, {}, {}, {}", p.template_name,
                               p.position, p.landed ? "landed" : "not landed",
                               p.alive ? "alive" : "dead", person_state_word(p)));
  for (const StorySpawn& spawn : world.story_spawns()) {
    // Spawns with no place, no template or a space in their name are left out of the report.
    if (!spawn.place || spawn.template_name.empty() || spawn.name.find(' ') != std::string::npos)
      continue;
    const float away = gap(*spawn.place, view);
    // Written as a negated comparison so that a distance that is not a number is skipped too;
    // exactly 450 is also out.
    if (!(away < kStorySpawnReport)) continue;
    // A person with the spawn's id counts as standing there even when dead, so a killed character
    // is not reported as missing.
    if (std::any_of(world.people().begin(), world.people().end(),
                    [&](const PersonRecord& p) { return p.guid == spawn.id; }))
      continue;
    // The layer is named as the reason only when the spawn has one, the world keeps track of
    // loaded layers and this one is not among them.
    const bool layer_out = spawn.layer && world.keeps_loaded_layers() &&
                           !world.layer_loaded(assets::hash_name(*spawn.layer));
    out.push_back(kq::format("story spawn {} ({:08x}) at {:.1}, {:.0} m away: not standing{}",
                             spawn.name, spawn.id, *spawn.place, away,
                             layer_out ? " (its layer is out)" : ""));
  }
  // The format string relies on the order of the six counts; a change to that order must be made
  // in both places.
  const PropCounts n = world.prop_counts();
  out.push_back(kq::format(
      "props: {} shown; their models: {} loaded, {} loading, {} waiting within reach ({} in all), "
      "{} failed",
      n[0], n[1], n[2], n[3], n[4], n[5]));
  return out;
}

}  // namespace kq::alpha::mission
