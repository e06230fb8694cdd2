/*
 * Builds a ready ScriptHost from a mission's scripts and layers, and turns set-up errors into
 * prefixed text. setup_host first fills the context that the natives share, then the script
 * library, then a Lua state with its fallbacks, natives and event module; after that it runs the
 * imports, the remaining scripts and the init pass. A failure while installing the Lua side ends
 * the set-up, but a failing module or script is only noted in the log and the host still comes up.
 * Mission data is moved out piece by piece, so code that reads a container must come before the
 * line that moves it.
 */
#include "kq-game/host/script_host.hpp"

#include <set>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-game/api/api_natives.hpp"
#include "kq-game/hijack/hijack_input.hpp"
#include "kq-game/hijack/hijack_natives.hpp"
#include "kq-game/log_prefix.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/layer_objects.hpp"
#include "kq-game/mission/startup_patches.hpp"

namespace kq::game {

// Archive errors have their own prefix, while module and Lua errors share the script prefix. The
// last branch needs no test because only SetupLuaError is left of the three alternatives.
void display_fmt(std::string& out, const ScriptSetupError& e) {
  if (auto* a = std::get_if<SetupArchiveError>(&e)) {
    out += kArchivePrefix;
    out += a->text;
  } else if (auto* m = std::get_if<SetupModuleError>(&e)) {
    out += kScriptPrefix;
    out += kq::display(m->error);
  } else {
    out += kScriptPrefix;
    out += std::get<SetupLuaError>(e).text;
  }
}

ScriptHost::~ScriptHost() = default;

// The map key is lower-cased but the hash is taken from the name as spelled here, so ZuvTask is
// filed under "zuvtask" with the hash of "ZuvTask".
std::map<std::string, std::uint32_t> known_class_names() {
  static const char* const kNames[] = {
      "ZuvBoatDelivery", "ZuvClusterBomb", "ZuvCopterDrop", "ZuvCrateDelivery",
      "ZuvDaisyCutter", "ZuvMOAB", "ZuvSupportDelivery", "ZuvSupportDesignatorFlare",
      "ZuvSupportDesignatorSmoke", "ZuvTask", "ZuvTaskMission", "ZuvTaskObjective",
      "ZuvTaskObjectiveDeliver", "ZuvTaskObjectiveDestroy", "ZuvTaskObjectiveVerify",
      "ZuvTaskRace", "FactionZone"};
  std::map<std::string, std::uint32_t> out;
  for (const char* n : kNames) out[kq::ascii_lower(n)] = assets::hash_name(n);
  return out;
}

static ScriptSetupError lua_error(std::string text) { return SetupLuaError{std::move(text)}; }

std::expected<std::unique_ptr<ScriptHost>, ScriptSetupError> setup_host(
    MissionScripts mission, std::string_view player_name, Position player_position,
    HostRegistrations registrations) {
  // Handed to the native registrations below and finally to the host, so that scripts and host
  // work on one context.
  auto context = std::make_shared<HostContext>();
  std::vector<std::string> log;

  std::uint32_t region_count = 0;
  for (const auto& [_, objects] : mission.layers) {
    for (const auto& o : objects) region_count += o.region ? 1 : 0;
  }
  auto zones = scan_landing_zones(mission.layers);
  size_t zone_count = 0;
  for (const auto& [_, group] : zones) zone_count += group.size();
  log.push_back(kq::format("{} scripts; {} layers; {} region shapes; {} regions; {} landing zones; {} strings",
                           mission.scripts.size(), mission.layers.size(), mission.region_shapes,
                           region_count, zone_count, mission.strings.size()));
  {
    HostContext& c = *context;
    c.region_shapes = mission.region_shapes;
    c.strings = mission.strings;
    c.second_names = mission.second_names;
    for (const auto& [_, objects] : mission.layers) {
      for (const auto& o : objects) {
        // Needs both a region and a guid, so this map can hold fewer entries than region_count;
        // when a guid repeats, the last polygon stays.
        if (o.region && o.guid) c.boundary_polygons[*o.guid] = *o.region;
      }
    }
    // Names that differ only in case share one entry, and the later one wins.
    for (const auto& [name, guid] : mission.objects) c.names[kq::ascii_lower(name)] = guid;
    c.landing_zones = std::move(zones);
    c.weapon_classes = std::move(mission.weapon_classes);
    c.gun_names = std::move(mission.gun_names);
    c.reserve_max = std::move(mission.reserve_max);
    c.drivers = std::move(mission.drivers);
    c.crews = std::move(mission.crews);
    c.mission.labels_by_name = std::move(mission.labels_by_name);
    ObjectRecord hero = new_object_record(kq::ascii_lower(player_name), player_position);
    hero.yaw = 0;
    hero.health = 100;
    hero.max_health = 100;
    hero.fuel = 100;
    hero.person = true;
    hero.player_controlled = true;
    insert_script_object(c, 1, std::move(hero));
    c.player_character = 1;
    for (const auto& [name, objects] : mission.layers) {
      // Only static layers count as loaded from the start. The other layers are not registered
      // here, though the host still receives all of them further down.
      if (!is_static_layer_name(name)) continue;
      rebuild_object_name_index(c, objects, true);
      register_layer_objects(c, objects, true);
      c.loaded_layers.insert(name);
    }
  }

  auto library = std::make_shared<ScriptLibrary>();
  library->known = std::move(mission.known);
  // Runs after the mission's own table is moved in, so a built-in class name replaces a mission
  // entry with the same key.
  for (auto& [name, hash] : known_class_names()) library->known[name] = hash;
  // find_script keeps the index it builds on the first lookup, so the library is filled completely
  // before any Lua code can import a module.
  for (auto& [key, chunk] : mission.scripts) add_scripts_to_library(*library, key, std::move(chunk));

  auto parts = install_wrap_and_stub_meta();
  if (!parts) return std::unexpected(lua_error(parts.error()));
  if (auto r = install_global_index(*parts); !r) return std::unexpected(lua_error(r.error()));
  // Every host gets the whole API, with the GUI natives and a runtime of its own; in hosts other
  // than the HUD's the GUI natives only record what the scripts ask for.
  if (auto r = register_natives(*parts, context); !r) return std::unexpected(lua_error(r.error()));
  if (auto r = index_host_modules(*parts, kHostModuleNames); !r) return std::unexpected(lua_error(r.error()));
  auto events = std::make_shared<EventState>();
  if (auto r = build_event_module(events, *parts); !r) return std::unexpected(lua_error(r.error()));
  if (auto r = register_hijack_natives(*parts, context); !r) return std::unexpected(lua_error(r.error()));
  if (auto r = register_module_natives(*parts, library, true); !r) return std::unexpected(lua_error(r.error()));

  std::set<std::string> imported;
  for (const auto& s : library->scripts) imported.insert(s.imports.begin(), s.imports.end());
  imported.insert("factionzone");
  if (registrations.faction_zone) {
    if (auto r = registrations.faction_zone(*parts, context); !r) return std::unexpected(lua_error(r.error()));
  }

  lua_State* L = parts->L();
  std::vector<std::string> failures;
  {
    StackGuard guard(L);
    lua_pushliteral(L, "import");
    lua_rawget(L, LUA_GLOBALSINDEX);
    int import = lua_gettop(L);
    for (const auto& name : imported) {
      // The call consumes the function and its argument, so each round works on a copy of import.
      lua_pushvalue(L, import);
      push_string(L, name);
      if (auto r = pcall(L, 1, 1); !r) {
        failures.push_back(kq::format("module {}: {}", name, r.error()));
        continue;
      }
      // The stack holds the result; pushing the name and inserting it below gives name, result,
      // the order lua_rawset pops. The module becomes a global under its lower-cased name, without
      // going through metamethods.
      push_string(L, name);
      lua_insert(L, -2);
      lua_rawset(L, LUA_GLOBALSINDEX);
    }
  }
  {
    // Keys of the modules that the imports above brought in, so the loop below does not load them
    // a second time.
    std::set<std::uint32_t> loaded;
    for (const auto& m : parts->shared->loaded_modules) {
      if (m.key) loaded.insert(*m.key);
    }
    StackGuard guard(L);
    lua_newtable(L);
    int scripts = lua_gettop(L);
    for (const auto& s : library->scripts) {
      if (loaded.contains(s.key)) continue;
      auto r = load_module(L, *library, s.key);
      if (!r) {
        failures.push_back(kq::format("script {:08x}: {}", s.key, r.error()));
        continue;
      }
      // Keys are padded to eight hex digits, so script 0x1a2b is stored as Scripts["00001a2b"].
      push_string(L, kq::format("{:08x}", s.key));
      lua_insert(L, -2);
      lua_rawset(L, scripts);
    }
    lua_setglobal(L, "Scripts");
  }
  // Comes after the imports and scripts are loaded and Scripts is set. Its errors join the log
  // instead of ending the set-up.
  auto init_failures = run_init_pass(*parts);
  failures.insert(failures.end(), init_failures.begin(), init_failures.end());
  // Reads parts before it is moved into the host below.
  log.push_back(kq::format("started: {} modules, {} failures", parts->shared->loaded_modules.size(),
                           failures.size()));
  log.insert(log.end(), failures.begin(), failures.end());

  auto host = std::make_unique<ScriptHost>();
  host->lua = std::move(*parts);
  host->log = std::move(log);
  host->events = std::move(events);
  host->context = std::move(context);
  host->layers = std::move(mission.layers);
  host->library = std::move(library);
  host->minigame = registrations.minigame ? std::move(registrations.minigame) : hijack_minigame_handler();
  host->hooks.follow_free_support_items = follow_freebies;
  // Comes last because it takes the whole host, with its context, layers, library and hooks
  // already in place.
  run_requests(*host, "set-up");
  return host;
}

}  // namespace kq::game
