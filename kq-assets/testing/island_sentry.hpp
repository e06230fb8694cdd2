#pragma once
// The small island's sentry post (opt-in): a prop in a state layer of its own whose template
// seats a soldier, with what the riders step needs to draw him there: the template's
// animation set and its seat's link to a hardpoint of the post's model, and the seat tables
// that give the seat her standing clip.
#include <array>
#include <cstdint>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

namespace small_island {

// The layer "sentry_post" (a state layer the scripts load) and its post, facing +z, 3 m east
// and 8 m north of the usual spawn's point (200, 200).
inline constexpr NameHash kSentryLayer = hash_name("sentry_post");
inline constexpr std::uint32_t kSentryPost = 0x10F0;  // "Sentry Post 1"
inline constexpr std::array<float, 3> kSentryPostAt = {203, 7, 208};
// "Fixture Sentry Post", the post's template. Its id is the post's own with the top bit set:
// the riders step finds a prop's template name under the prop's id or that id so marked.
inline constexpr std::uint32_t kSentryTemplate = kSentryPost | 0x80000000u;
// "fixture_sentry", a human template on her model, seated in "seat_gunner" by the template's
// "Rider" row.
inline constexpr std::uint32_t kSentrySoldier = 0x1E8;
// The post's model: one triangle and the node the seat links to, 1.2 m up.
inline constexpr NameHash kSentryModel = hash_name("sentry_post_model");
inline constexpr NameHash kSentrySeatNode = hash_name("sentry_seat");
inline constexpr std::array<float, 3> kSentrySeatAt = {0, 1.2f, 0};

}  // namespace small_island

// The post's rows of the global database: the template's and the soldier's names and models,
// the soldier's human physics, and the template's rider, animation set and seat link, in the
// components returned; `names`, `models` and `human` gain rows.
std::vector<ComponentSpec> add_sentry_templates(ComponentSpec& names, ComponentSpec& models,
                                                ComponentSpec& human);

// The post's layer, its model (under its name and, as the props' builds read it, under its
// template's id) and the seat tables.
void add_sentry_post(WadBuilder& wad);

}  // namespace kq::assets::testing
