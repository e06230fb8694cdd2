/*
 * Turns each destruction effect into one new entry at the end of a list in the hero's combat
 * record, converting points to the combat vector type on the way. Nothing is merged, read back or
 * cleared here, so entries keep the order of the calls. The record is held by reference and must
 * outlive the sink.
 */
#include "kq-alpha/destruct/combat_lists_sink.hpp"

#include <string>

namespace kq::alpha::destruct {

namespace {
combat::Vec3 to_vec(const EffectLists::Vec3& p) { return combat::Vec3(p[0], p[1], p[2]); }
}  // namespace

void CombatListsSink::event(std::uint32_t kind, const Vec3& point, std::uint32_t value) {
  // Only the break sound carries the value; for other kinds it is dropped.
  if (kind == combat::sound::kBreak) {
    combat_.sounds.push_back(combat::FrameSoundEvent{combat::sound::Break{to_vec(point), value}});
  } else {
    combat_.sounds.push_back(combat::sound_at(kind, to_vec(point)));
  }
}

void CombatListsSink::effect(std::uint32_t kind, const Vec3& point, float size,
                             std::pair<float, float> spread) {
  combat::TimedEffect e;
  e.kind = static_cast<combat::EffectKind>(kind);
  e.point = to_vec(point);
  e.size = size;
  // The pair is ordered: what is left first, the full length second.
  e.left = spread.first;
  e.length = spread.second;
  combat_.effects.push_back(e);
}

void CombatListsSink::particle(std::string_view effect_name, const Vec3& point) {
  combat_.cues.push_back(combat::EffectCue{std::nullopt, std::string(effect_name), to_vec(point)});
}

void CombatListsSink::flash(const Vec3& point, float seconds) {
  combat_.delayed_blasts.push_back(combat::DelayedBlast{to_vec(point), seconds});
}

void CombatListsSink::glow(const Vec3& point, float value, float seconds, float second_seconds) {
  combat_.fires.push_back(combat::GroundFire{to_vec(point), value, seconds, second_seconds});
}

}  // namespace kq::alpha::destruct
