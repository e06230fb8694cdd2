#include "kq-alpha/gamehud/hud_values.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/gamehud/hud_state.hpp"
#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/gui/hud_text.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::gamehud {

namespace {

using Result = std::expected<void, std::string>;

// The snippets below write the same player as `Sys.StringToGuid("0x1")`, so this number and those
// texts must change together.
constexpr std::uint32_t kPlayerGuid = 1;
constexpr std::uint32_t kHandGunGuid = 0x60000000;
constexpr std::uint32_t kVehicleProxyGuid = 0x60000005;

// Both getters are closures over this run's arguments, so the snippet must run again for the
// scripts to see a new offer. The table is created only if it is missing, and raw access keeps any
// metatable on `_G` or `ZuvPlayer` out of the way.
constexpr std::string_view kMedevac = R"(local can, cost = ...
local p = rawget(_G, "ZuvPlayer")
if type(p) ~= "table" then
    p = {}
    rawset(_G, "ZuvPlayer", p)
end
rawset(p, "CanMedEvac", function() return can end)
rawset(p, "GetMedEvacCost", function() return cost end)
rawset(p, "MedEvac", function() LTILibName.KQMedEvac() end)
)";

// The capacity falls back to 300 when `ZuvPmc` or its getter is missing or returns nil. With a
// fuel of 0 and no getter, each fuel widget is set to 0 with "/300" appended.
constexpr std::string_view kFuel = R"(local fuel = ...
local cap = ZuvPmc and ZuvPmc.GetFuelCapacity and ZuvPmc.GetFuelCapacity() or 300
for _, w in pairs(ZuvGuiInterface._GetWidgetsForPlayers(nil, "fuel") or {}) do
    w:SetValue(fuel)
    w:SetAppendedString("/" .. cap)
end
)";

// A nil faction leaves `sFaction` out of the event table altogether, since a Lua table cannot hold
// nil.
constexpr std::string_view kTrespass = R"(local inside, faction = ...
ZuvGui.SendEvent({ EventType = "TrespassStateChange", bTrespassing = inside,
    sFaction = faction })
)";

// Returns the finished line and its priority, or nil for a kind with no configuration, which the
// caller takes as "show nothing". The bracketed part is built from the configuration's prefix and
// status, not from the message's text.
constexpr std::string_view kMessage = R"(local kind, icon, text = ...
local c = ZuvGuiInterface.tObjectiveMessageConfigs[kind]
if not c then return nil end
local tag = ZuvUtil.GetInlineIconNameByIndex(icon) or ""
return c.sColor .. tag .. " [objective." .. c.sPrefix .. c.sStatus .. "]" .. " " .. text,
    c.nPriority or 1
)";

// A name that yields no guid is passed over without an error, here and in the snippet that adds a
// region.
constexpr std::string_view kRegionRemove = R"(local guid = Tq.GetGuidByName(...)
if guid then
    Hud.Radar:RemoveLineRegion({ vPlayer = Sys.StringToGuid("0x1"), uGuid = guid })
end
)";

// A colour part passed as nil is simply absent from the table handed to the radar.
constexpr std::string_view kRegionAdd = R"(local name, r, g, b, a, invert = ...
local guid = Tq.GetGuidByName(name)
if guid then
    Hud.Radar:AddLineRegion({ vPlayer = Sys.StringToGuid("0x1"), uGuid = guid,
        nRed = r, nGreen = g, nBlue = b, nAlpha = a, bInvert = invert })
end
)";

// Vehicle name prefixes and the faction names they stand for. The match is exact and
// case-sensitive, and the second text is later hashed into a guid, so its spelling and case
// matter.
constexpr std::pair<std::string_view, std::string_view> kFactions[] = {
    {"pmc", "PMC"}, {"civ", "Civ"}, {"al", "Allied"}, {"ch", "China"},
    {"co", "OC"},   {"gr", "Guerilla"}, {"pr", "Pirate"}, {"vz", "VZ"},
};

// This and the next three setters need the table on top of the stack. The pushed value moves the
// table to index -2, and `lua_setfield` pops the value again, so calls can follow one another.
void set_field_number(lua_State* L, const char* key, double v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, key);
}
void set_field_string(lua_State* L, const char* key, std::string_view v) {
  game::push_string(L, v);
  lua_setfield(L, -2, key);
}
void set_field_bool(lua_State* L, const char* key, bool v) {
  lua_pushboolean(L, v ? 1 : 0);
  lua_setfield(L, -2, key);
}
void set_field_guid(lua_State* L, const char* key, std::uint32_t v) {
  game::push_guid(L, v);
  lua_setfield(L, -2, key);
}
// Pushes exactly one value in either case, so the arguments that follow keep their positions.
void push_optional_number(lua_State* L, const std::optional<double>& v) {
  if (v) {
    lua_pushnumber(L, *v);
  } else {
    lua_pushnil(L);
  }
}

// Drops the number that a successful event returns and keeps only the error text, so every step
// has the same result type.
Result fired(std::expected<std::uint32_t, std::string> r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

Result fire(lua_State* L, std::string_view name, const PushArgs& args = {}) {
  return fired(fire_script_event(L, name, args));
}

Result fire_cash(lua_State* L, double value) {
  return fire(L, "PlayerCashChanged", [value](lua_State* S) {
    lua_createtable(S, 0, 2);
    set_field_guid(S, "uGuid", kPlayerGuid);
    set_field_number(S, "nValue", value);
    return 1;
  });
}

// The key becomes "#" and eight lower-case hex digits, padded with zeros: 0x1a2b gives
// "#00001a2b".
std::string picture_name(std::uint32_t key) { return kq::format("#{:08x}", key); }

// What the gun box shows.
struct GunChoice {
  std::string icon;
  std::string reticle;
  bool crosshair = true;
  std::uint32_t guid = kHandGunGuid;
};

// Later choices overwrite earlier ones: first the hand weapon or the default, then the weapon
// class, then the seat gun, support mode or explosive. `seat_in_use` may be true only when
// `g.seat_gun` holds a value, as it is read here unchecked.
GunChoice choose_gun(const GunBox& g, bool seat_in_use, bool support_mode) {
  GunChoice c;
  if (g.display_name) {
    c.icon = picture_name(g.icon);
    c.reticle = picture_name(g.reticle);
    c.crosshair = g.crosshair;
  } else {
    c.icon = "weapons_m4";
    c.reticle = "reticle_bullets";
    c.crosshair = true;
  }
  // A launcher class replaces the whole choice, including the pictures of a weapon that has a
  // display name.
  if (g.weapon_class == 1) {
    c = {"weapons_rpg", "reticle_rockets", true, 0x60000001};
  } else if (g.weapon_class != 0) {
    c = {"weapons_grenade_launcher_2", "reticle_grenade", true, 0x60000002};
  }
  if (seat_in_use) {
    c = {picture_name(g.seat_gun->icon), picture_name(g.seat_gun->reticle), g.seat_gun->crosshair, 0x60000004};
  } else if (support_mode) {
    c = {"support_artillery", "reticle_tank", false, 0x60000004};
  } else if (g.explosive_selected) {
    // Only the icon and guid change, so the reticle stays that of the weapon beneath: class 1 with
    // the explosive selected shows the detonator icon with "reticle_rockets".
    c.icon = "explosives_c4_detonator";
    c.guid = 0x60000003;
  }
  return c;
}

// Halves round away from zero, so 99.5 gives 100 and 0.4 gives 0; a value beyond the 32-bit range
// is clamped to its limit.
std::int32_t rounded_i32(float v) { return kq::sat_cast<std::int32_t>(kq::round_half_away(static_cast<double>(v))); }

}  // namespace

// Splits at the first "_veh_": "pmc_veh_attack_helicopter" gives faction "PMC" and text "attack
// helicopter". An unknown prefix still shortens the text but leaves the faction empty. A name
// without the mark is kept whole, underscores included.
VehicleDisplay vehicle_display(std::string_view name) {
  constexpr std::string_view kMark = "_veh_";
  const auto at = name.find(kMark);
  VehicleDisplay out;
  std::string_view rest = name;
  if (at != std::string_view::npos) {
    const auto prefix = name.substr(0, at);
    for (const auto& [p, f] : kFactions) {
      if (prefix == p) out.faction = std::string(f);
    }
    rest = name.substr(at + kMark.size());
    out.text = std::string(rest);
    std::replace(out.text.begin(), out.text.end(), '_', ' ');
  } else {
    out.text = std::string(name);
  }
  return out;
}

// Does nothing until a script host exists. Most steps store the new value in `sent` before they
// fire, so an event that fails is not repeated by the next call unless its value changes again.
std::expected<void, std::string> push_hud_values(HudState& state, const HudRequest& request) {
  if (!state.host) return {};
  lua_State* L = state.host->L();
  auto& sent = state.values_sent;
  const auto& v = request.values;
  const bool in_vehicle = request.in_vehicle;
  // The runtime may be null, so each use below checks it first; the events go out either way.
  auto rt = game::gui::gui_runtime_of(L);

  // 1. Medevac offer, every time it is carried.
  if (v.medevac) {
    const auto offer = *v.medevac;
    if (auto r = call_snippet(L, kMedevac, "kq-hud medevac", [offer](lua_State* S) {
          lua_pushboolean(S, offer.possible ? 1 : 0);
          lua_pushnumber(S, offer.cost);
          return 2;
        });
        !r) {
      return r;
    }
  }
  // 2. Save icon.
  if (v.saving != sent.save_icon) {
    sent.save_icon = v.saving;
    if (auto r = fire(L, v.saving ? "ShowSaveIcon" : "HideSaveIcon"); !r) return r;
  }
  // 3. The first pass starts the scripts from nothing.
  if (sent.health_vehicle == 2) {
    // A `health_vehicle` of 2 means that no health has been sent yet. Step 9 replaces it, so these
    // starting events run again only if a pass ended before reaching that step.
    if (auto r = fire_cash(L, 0); !r) return r;
    if (auto r = call_snippet(L, kFuel, "kq-hud fuel", [](lua_State* S) {
          lua_pushnumber(S, 0);
          return 1;
        });
        !r) {
      return r;
    }
    if (auto r = fire(L, "GuiReticlePositionChange", [](lua_State* S) {
          lua_createtable(S, 0, 2);
          set_field_number(S, "nX", 0);
          set_field_number(S, "nY", 0);
          return 1;
        });
        !r) {
      return r;
    }
  }
  // 4. Cash.
  if (v.cash) {
    // Rounded before the comparison, so a change of a fraction that rounds to the same whole
    // amount sends nothing.
    const std::int64_t cash = kq::sat_cast<std::int64_t>(kq::round_half_away(*v.cash));
    if (sent.cash != cash) {
      sent.cash = cash;
      // The global is written before the event, so a handler that reads `__kq_cash` already finds
      // the new amount.
      lua_pushnumber(L, static_cast<double>(cash));
      lua_setglobal(L, "__kq_cash");
      if (auto r = fire_cash(L, static_cast<double>(cash)); !r) return r;
    }
  }
  // 5. What the scripts' Player and Gui tables read back.
  if (rt) {
    rt->camera_xz_heading = v.heading_hold != 0 ? 0.0f : v.camera_heading;
    rt->xbox_controller = v.controller;
  }
  // 6. Button prompts; a request without them leaves the table as it is.
  if (v.prompts && sent.prompts != v.prompts) {
    sent.prompts = v.prompts;
    std::vector<std::string> unmatched;
    for (const auto& [tag, text] : *v.prompts) {
      // Unmatched tags are only logged; the whole list still goes to `replace_key_labels` below.
      // The line appears once per changed list, not once per frame.
      if (!game::gui::prompt_picture(tag)) unmatched.push_back(kq::format("[{}] as [{}]", tag, text));
    }
    if (!unmatched.empty()) {
      const std::string joined = kq::join_texts(unmatched, ", ");
      kq::log_line(kq::format("hud text: no button picture matched for {}: on the PC, which of english_18's button "
                              "page (pc\\common_18_buttons) glyphs U+E00C, U+E00F (or past U+E013) is each",
                              joined));
    }
    if (rt) game::gui::replace_key_labels(*rt, *v.prompts);
  }
  // 7. Minimap, every time it is carried.
  if (v.minimap) {
    const auto m = *v.minimap;
    const float heading = v.camera_heading;
    if (auto r = fire(L, "GuiMinimapUpdate", [m, heading](lua_State* S) {
          for (float x : m) lua_pushnumber(S, x);
          lua_pushnumber(S, heading);
          return 4;
        });
        !r) {
      return r;
    }
  }
  // 8. Vehicle kinds.
  if (!sent.vehicle_kinds || *sent.vehicle_kinds != v.vehicle_kinds) {
    sent.vehicle_kinds = v.vehicle_kinds;
    if (state.host->context) {
      // The kind table is the host's labels of the templates, by lower-case name.
      const auto& kinds = state.host->context->mission.labels_by_name;
      // The first kind in the request's order that has labels decides; later ones are not merged
      // in. If none is found the list stays empty, which clears the proxy's old labels.
      std::vector<std::uint32_t> values;
      for (const auto& name : v.vehicle_kinds) {
        if (auto it = kinds.find(kq::ascii_lower(name)); it != kinds.end()) {
          values = it->second;
          break;
        }
      }
      auto& objects = state.host->context->objects;
      if (auto proxy = objects.find(kVehicleProxyGuid); proxy != objects.end()) proxy->second.label_hashes = values;
      if (auto player = objects.find(kPlayerGuid); player != objects.end()) {
        // Both fields are set together, so the player rides the proxy exactly when seated.
        player->second.seated = in_vehicle;
        player->second.rides = in_vehicle ? std::optional<std::uint32_t>(kVehicleProxyGuid) : std::nullopt;
      }
    }
    // Forces the health event in the next step even when the health and the seat are unchanged.
    sent.health_vehicle = 2;
  }
  // 9. Health.
  const std::int32_t health = rounded_i32(v.health);
  // Compares the rounded health: after 100 was sent, 99.6 sends nothing, but entering or leaving a
  // vehicle sends 100 again with the new flag.
  if (sent.health_vehicle == 2 || (sent.health_vehicle == 1) != in_vehicle || sent.health != health) {
    sent.health_vehicle = in_vehicle ? 1 : 0;
    sent.health = health;
    if (auto r = fire(L, "GuiHealthUpdate", [health, in_vehicle](lua_State* S) {
          lua_pushnumber(S, health);
          lua_pushnumber(S, 100);
          lua_pushboolean(S, in_vehicle ? 1 : 0);
          return 3;
        });
        !r) {
      return r;
    }
  }
  state.vehicle_values.disguised = v.vehicle_disguise;
  // 10. Vehicle name.
  // Compared in place: the name is copied only when it is sent.
  const std::string* vehicle = v.vehicle_name ? &v.vehicle_name->name : nullptr;
  // No vehicle now equals none last time. `vehicle_name_sent` is needed besides, because an empty
  // `sent.vehicle_name` could also mean that nothing was sent yet.
  const bool same_vehicle = vehicle ? sent.vehicle_name == *vehicle : !sent.vehicle_name;
  if (!sent.vehicle_name_sent || !same_vehicle) {
    sent.vehicle_name_sent = true;
    sent.vehicle_name = vehicle ? std::optional<std::string>(*vehicle) : std::nullopt;
    if (!vehicle) {
      if (auto r = fire(L, "GuiVehicleNameUpdate", [](lua_State* S) {
            // Without a vehicle the first argument is false rather than a text.
            lua_pushboolean(S, 0);
            lua_pushnil(S);
            return 2;
          });
          !r) {
        return r;
      }
    } else {
      // The text made from the name is the fallback: the first key found in the string table
      // replaces it. The faction always comes from the name.
      auto shown = vehicle_display(*vehicle);
      if (rt && rt->strings) {
        for (auto key : v.vehicle_name->keys) {
          if (auto text = assets::lookup_string(*rt->strings, key)) {
            shown.text = std::string(*text);
            break;
          }
        }
      }
      if (auto r = fire(L, "GuiVehicleNameUpdate", [&shown](lua_State* S) {
            game::push_string(S, shown.text);
            if (shown.faction) {
              game::push_guid(S, assets::hash_name(*shown.faction));
            } else {
              lua_pushnil(S);
            }
            return 2;
          });
          !r) {
        return r;
      }
    }
  }
  // 11. Disguise.
  if (sent.disguise_state == 255 || sent.disguise != v.disguise || sent.disguise_state != v.disguise_state) {
    // A remembered state of 255 means not sent yet. State 2 is stored here and in `vehicle_values`
    // but fires no event; of the others, 0 sends false and the rest send true.
    sent.disguise = v.disguise;
    sent.disguise_state = v.disguise_state;
    state.vehicle_values.disguise = v.disguise;
    state.vehicle_values.disguise_state = v.disguise_state;
    if (v.disguise_state != 2) {
      const double value = v.disguise;
      const bool flag = v.disguise_state != 0;
      if (auto r = fire(L, "GuiVehicleDisguiseUpdate", [value, flag](lua_State* S) {
            lua_pushnumber(S, value);
            lua_pushboolean(S, flag ? 1 : 0);
            return 2;
          });
          !r) {
        return r;
      }
    }
  }
  // 12. Trespass.
  if (sent.trespassing == 2 || (sent.trespassing == 1) != v.trespassing || sent.faction != v.faction) {
    // The remembered value has three states, with 2 for not sent yet. A change of faction alone
    // also sends the event.
    sent.trespassing = v.trespassing ? 1 : 0;
    sent.faction = v.faction;
    const bool inside = v.trespassing;
    const auto faction = v.faction;
    if (auto r = call_snippet(L, kTrespass, "kq-hud trespass", [inside, &faction](lua_State* S) {
          lua_pushboolean(S, inside ? 1 : 0);
          if (faction) {
            game::push_string(S, *faction);
          } else {
            lua_pushnil(S);
          }
          return 2;
        });
        !r) {
      return r;
    }
  }
  // 13. Gun box.
  const auto& g = v.gun_box;
  // At most one of these two is true, and a seat gun wins over support. The `has_value` test here
  // is what lets `choose_gun` and the ammunition step rely on the seat gun.
  const bool seat_in_use = in_vehicle && g.seat_gun.has_value();
  const bool support_mode = in_vehicle && g.support && !g.seat_gun;
  if (sent.last_vehicle && !in_vehicle) {
    // The first entry is otherwise 0 or 1, from `explosive_selected`, so 2 can never equal a real
    // box and makes the test below pass.
    sent.gun_box[0] = 2;  // out of the vehicle: the box and the ammunition are sent again
    sent.ammo.reset();
  }
  sent.last_vehicle = in_vehicle;
  const std::array<std::uint8_t, 4> box = {static_cast<std::uint8_t>(g.explosive_selected), static_cast<std::uint8_t>(support_mode),
                                           g.weapon_class, static_cast<std::uint8_t>(seat_in_use)};
  const bool named = g.display_name.has_value();
  // The weapon id counts only for a named weapon: going from id 5 to 6 sends the box again, while
  // without a display name the id is ignored.
  if (sent.gun_box[0] == 2 || sent.gun_box != box || sent.gun_named != named || (named && sent.gun_id != g.weapon_id)) {
    sent.gun_box = box;
    sent.gun_named = named;
    sent.gun_id = g.weapon_id;
    if (state.host->context) {
      auto& objects = state.host->context->objects;
      if (auto proxy = objects.find(kHandGunGuid); proxy != objects.end()) {
        proxy->second.name = named ? *g.display_name : std::string("Carbine");
      }
    }
    if (named) {
      kq::log_line(kq::format("hud: the gun box shows {} (icon {:08x}, reticle {:08x}, crosshair {})", *g.display_name,
                              g.icon, g.reticle, g.crosshair));
    }
    const auto choice = choose_gun(g, seat_in_use, support_mode);
    if (auto r = fire(L, "GuiWeaponEquippedUpdate", [&choice](lua_State* S) {
          lua_createtable(S, 0, 5);
          set_field_string(S, "uNewCurrentGun", choice.icon);
          set_field_guid(S, "uNewCurrentGunGuid", choice.guid);
          set_field_string(S, "sReticleType", "Normal");
          set_field_string(S, "uReticleTexture", choice.reticle);
          set_field_bool(S, "bReticleCrosshair", choice.crosshair);
          return 1;
        });
        !r) {
      return r;
    }
  }
  // 14. Ammunition.
  {
    // Only the weapon's own counts depend on the seat; `e` and the explosives are shared by both
    // cases.
    const AmmoWeapon& w = seat_in_use ? v.ammo.seat : v.ammo.hand;
    AmmoInputs in;
    in.kind = w.kind;
    in.b = w.b;
    in.c = w.c;
    in.current = w.current;
    in.stored = w.stored;
    in.clip_size = w.clip_size;
    in.launcher = w.launcher;
    in.override_count = seat_in_use ? true : g.support;
    in.e = v.ammo.e;
    in.explosives = v.ammo.explosives;
    const AmmoValues ammo = ammo_values(in);
    // `reset()` in the gun box step leaves this empty, and an empty value differs from any result,
    // so leaving a vehicle always sends the counts again.
    if (sent.ammo != ammo) {
      sent.ammo = ammo;
      if (auto r = fire(L, "GuiAmmoUpdate", [ammo](lua_State* S) {
            // The names are in the order of the array that `ammo_values` returns; a change to one
            // order needs the same change to the other.
            static constexpr const char* kKeys[] = {"PrimaryClipSize", "PrimaryCurrentAmmo", "PrimaryStoredAmmo",
                                                    "ExplosivesCurrentAmmo", "ExplosivesStoredAmmo"};
            lua_createtable(S, 0, 5);
            for (std::size_t i = 0; i < 5; ++i) set_field_number(S, kKeys[i], static_cast<double>(ammo[i]));
            return 1;
          });
          !r) {
        return r;
      }
    }
  }
  // 15. Reticle position: small moves add up until they pass the threshold.
  if (request.reticle) {
    const auto p = *request.reticle;
    // Measured from the last position sent, not from the last frame: 0.0015 sideways sends
    // nothing, and another 0.0015 makes 0.003 and is sent. The x and y distances are added, not
    // taken as a diagonal.
    const bool move = !sent.position ||
                      std::fabs(p[0] - (*sent.position)[0]) + std::fabs(p[1] - (*sent.position)[1]) > 0.002f;
    if (move) {
      sent.position = p;
      if (rt) rt->reticle = p;
      if (auto r = fire(L, "GuiReticlePositionChange", [p](lua_State* S) {
            lua_createtable(S, 0, 2);
            set_field_number(S, "nX", p[0]);
            set_field_number(S, "nY", p[1]);
            return 1;
          });
          !r) {
        return r;
      }
    }
  } else {
    // Forgetting the position makes the reticle's next appearance send an event, even at the same
    // place.
    sent.position.reset();
  }
  // 16. Reticle target.
  if (!sent.target_sent || sent.target != v.reticle_target) {
    sent.target_sent = true;
    sent.target = v.reticle_target;
    const auto t = v.reticle_target;
    const auto p = request.reticle;
    if (auto r = fire(L, "GuiReticleUpdate", [t, p](lua_State* S) {
          // Always seven arguments, with nil or 0 in the places that have no value. The reticle
          // position is only that of the moment when the target changed; later moves go out
          // through step 15.
          lua_pushnumber(S, t ? (*t)[0] : 0);
          push_optional_number(S, p ? std::optional<double>((*p)[0]) : std::nullopt);
          push_optional_number(S, p ? std::optional<double>((*p)[1]) : std::nullopt);
          lua_pushnumber(S, 0);
          lua_pushnumber(S, 0);
          push_optional_number(S, t ? std::optional<double>((*t)[1]) : std::nullopt);
          push_optional_number(S, t ? std::optional<double>((*t)[2]) : std::nullopt);
          return 7;
        });
        !r) {
      return r;
    }
  }
  // 17. Damage, every hit.
  for (const auto& [a, b] : v.damage) {
    // Nothing is compared with `sent`, as two equal hits are still two hits, and folded requests
    // bring the hits of several frames. The pair's second value goes first.
    if (auto r = fire(L, "GuiPlayerReceiveDamage", [a, b](lua_State* S) {
          lua_pushnumber(S, b);
          lua_pushnumber(S, a);
          return 2;
        });
        !r) {
      return r;
    }
  }
  // 18. Objective messages.
  for (const auto& m : v.messages) {
    // The snippet leaves its two results on the stack, so the height is noted here to put it back
    // afterwards.
    const int top = lua_gettop(L);
    if (auto r = call_snippet(L, kMessage, "kq-hud message",
                              [&m](lua_State* S) {
                                lua_pushnumber(S, m.kind);
                                lua_pushnumber(S, m.icon);
                                game::push_string(S, m.text);
                                return 3;
                              },
                              2);
        !r) {
      return r;
    }
    // An unknown kind gives nil here. The type is tested before reading because `read_string` is
    // dereferenced without a check of its own.
    const bool has_text = lua_type(L, -2) == LUA_TSTRING;
    // Copied into a C++ string because Lua may free its own once the stack is cut back below.
    const std::string text = has_text ? *game::read_string(L, -2) : std::string();
    const double priority = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 1.0;
    const std::int32_t p = kq::sat_cast<std::int32_t>(priority);
    // Must come before the `continue`; otherwise each skipped message would leave two values on
    // the stack.
    lua_settop(L, top);
    if (!has_text) continue;
    if (auto r = fire(L, "TextBufferAddMessage", [&text, p](lua_State* S) {
          lua_createtable(S, 0, 5);
          set_field_string(S, "sMessage", text);
          set_field_number(S, "nPriority", p);
          set_field_number(S, "nDuration", 5.0);
          set_field_bool(S, "bClearBuffer", true);
          set_field_bool(S, "bAllowsAppends", false);
          return 1;
        });
        !r) {
      return r;
    }
  }
  // 19. Radar line regions.
  for (const auto& old : sent.regions) {
    // Regions are compared as a whole, so one whose colour changed is removed and then added anew.
    // The removals must come first: both snippets find a region by name, and a later removal would
    // take away the one just added.
    if (std::find(v.regions.begin(), v.regions.end(), old) != v.regions.end()) continue;
    if (auto r = call_snippet(L, kRegionRemove, "kq-hud region", [&old](lua_State* S) {
          game::push_string(S, old.name);
          return 1;
        });
        !r) {
      return r;
    }
  }
  for (const auto& region : v.regions) {
    if (std::find(sent.regions.begin(), sent.regions.end(), region) != sent.regions.end()) continue;
    if (auto r = call_snippet(L, kRegionAdd, "kq-hud region", [&region](lua_State* S) {
          game::push_string(S, region.name);
          push_optional_number(S, region.red);
          push_optional_number(S, region.green);
          push_optional_number(S, region.blue);
          push_optional_number(S, region.alpha);
          lua_pushboolean(S, region.invert ? 1 : 0);
          return 6;
        });
        !r) {
      return r;
    }
  }
  // Stored only after both loops succeed. An earlier failure leaves the old list in place, so the
  // next pass works out the same removals and additions again.
  if (sent.regions != v.regions) sent.regions = v.regions;
  return {};
}

}  // namespace kq::alpha::gamehud
