#pragma once
// Which template makes a person: a story character in a model of its own by its exact name
// (asked for once while it is not built), a soldier by the rules of unit names; and the
// template's voice.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-core/random.hpp"

namespace kq::alpha::npc {

// "vz_hum_soldier", "vz_hum_soldierelite" or "vz_hum_deathsquad"; none for a vehicle or a
// target, or a name that is not one of the army's units.
std::optional<std::string_view> soldier_template_for_unit(std::string_view name);

// A story template while (key, name) is not known to be missing; until it is built the pair
// is queued for loading once and there is no person. Else the soldier rules.
std::optional<std::uint32_t> find_person_template(PeopleState& people, std::string_view name,
                                                  std::optional<std::uint32_t> model_key);

// Appends the template and logs its kind with the scene set-up's summary of its animations.
void log_people_kind(PeopleState& people, PersonTemplate kind, std::string_view summary);

// The copy every spawn starts from: shared handles stay shared, maps and flags are copied.
PersonBody clone_person_record(const PersonTemplate& kind);

// A look for a person of the template: the parts of its model drawn, one byte per node (1 =
// drawn); empty when the template has no model. Logs each distinct look once.
std::vector<std::uint8_t> build_person_model(PeopleState& people, std::uint32_t template_index,
                                             std::string_view object_name);

// Whether the person's template is a female one; false for an index out of range.
bool person_voice_gender(const PeopleState& people, std::size_t person);

// Shuffles the nonzero candidates with the looks' random state, keeps each one compatible
// both ways with all kept before it (the first is always kept), and gives them ascending.
std::vector<std::uint32_t> pick_random_parts(std::span<const std::uint8_t> compatibility,
                                             std::uint32_t part_count,
                                             std::span<const std::uint8_t> candidates,
                                             std::array<std::uint32_t, 2>& look_random);

}  // namespace kq::alpha::npc
