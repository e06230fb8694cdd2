/*
 * Empties the lists the combat and people steps filled and hands their contents to the game's own
 * bounded lists. Particle cues are turned into effect requests on the way, and those that cannot
 * be are counted by cause. Each source list is exchanged for an empty one before its loop, so the
 * loop owns the items and may move them.
 */
#include "kq-alpha/game/tick_lists.hpp"

#include <array>
#include <cmath>
#include <string>
#include <variant>

namespace kq::alpha::game {

namespace {

bool finite(const engine::Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

std::optional<EffectRequest> effect_request_of(const combat::EffectCue& cue) {
  if (!finite(cue.position)) return std::nullopt;
  EffectRequest r;
  if (const auto* name = std::get_if<std::string>(&cue.effect)) {
    r.effect = EffectByName{*name};
  } else if (const auto* id = std::get_if<combat::EffectId>(&cue.effect)) {
    r.effect = EffectByEntity{id->id};
  } else {
    return std::nullopt;
  }
  // Without a key the flags, owner and kind keep their defaults, and the request refreshes no
  // existing emitter.
  if (cue.key) {
    r.flags = kKeepAlive;
    r.owner = cue.key->first;
    r.kind = cue.key->second;
  }
  r.position = {cue.position.x, cue.position.y, cue.position.z};
  return r;
}

void take_combat_cues(Game& g) {
  TickListDrops& drops = g.list_drops;
  for (const combat::EffectCue& cue : std::exchange(g.scene.combat.cues, {})) {
    std::optional<EffectRequest> request = effect_request_of(cue);
    if (!request) {
      // The request is missing for either of two causes, so the cue is looked at again. One that
      // is both built-in and not finite counts as built-in.
      const bool built_in = std::holds_alternative<combat::BuiltinEffect>(cue.effect);
      std::uint64_t& count = built_in ? drops.builtin_cues : drops.non_finite_cues;
      // The count is compared before it rises, so only the drop that takes it from 0 to 1 is
      // logged.
      if (count++ == 0)
        log_line(built_in ? std::string("game: a combat cue names a built-in effect no layer "
                                        "entity stands for; such cues are dropped and counted")
                          : kq::format("game: a combat cue at {:?} is not finite; such cues are "
                                       "dropped and counted",
                                       std::array{cue.position.x, cue.position.y, cue.position.z}));
      continue;
    }
    push_bounded(g.effect_requests, std::move(*request), kEffectRequestsCap, drops.effect_requests,
                 "the effect requests");
  }
}

void take_step_events(Game& g) {
  TickListDrops& drops = g.list_drops;
  for (const engine::VoiceReaction r : std::exchange(g.scene.combat.game_events, {}))
    push_bounded(g.hero_reactions, static_cast<std::uint8_t>(r), kHeroReactionsCap,
                 drops.hero_reactions, "her reactions");
  for (npc::PersonEvent& e : std::exchange(g.scene.people.events, {}))
    push_bounded(g.person_events, std::move(e), kPersonEventsCap, drops.person_events,
                 "the people's events");
}

}  // namespace kq::alpha::game
