/*
 * Sets up a sentry post with a soldier in its seat, in two steps that meet through shared keys.
 * add_sentry_templates writes template rows into the caller's components and returns three more
 * for the caller to add; add_sentry_post puts the layer, the model and the seat tables in the
 * archive. The placed post needs both.
 */
#include "kq-assets/testing/island_sentry.hpp"

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/small_island_traffic.hpp"

namespace kq::assets::testing {

namespace {

using namespace small_island;

std::vector<std::uint8_t> sentry_model() {
  ModelFixture m;
  // The seat hangs on node 0 under the name the SeatLink row gives as its hardpoint.
  m.nodes.push_back(fixture_node(kSentrySeatNode, 0, kSentrySeatAt));
  GeometryFixture g;
  g.groups.push_back(GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  m.geometries.push_back(std::move(g));
  m.segments.push_back(ModelSegment{0, 0, 1});
  return m.build();
}

}  // namespace

std::vector<ComponentSpec> add_sentry_templates(ComponentSpec& names, ComponentSpec& models,
                                                ComponentSpec& human) {
  const NameHash seat = hash_name("seat_gunner");
  names.name_row(kSentryTemplate, "Fixture Sentry Post").name_row(kSentrySoldier, "fixture_sentry");
  models.row_u32(kSentryTemplate, kSentryModel).row_u32(kSentrySoldier, kHeroModel);
  human.row(kSentrySoldier, u32_words({0, 0, 0}));
  auto riders = component_of("Rider");
  // The seat's hash joins this row to the SeatLink row: the soldier is the rider of seat_gunner,
  // and seat_gunner is at kSentrySeatNode of the model.
  riders.row(kSentryTemplate, u32_words({seat, kSentrySoldier}));
  auto set = component_of("VehicleAnimationSet", {field_at(hash_name("VehicleClass"), 0),
                                                      field_at(hash_name("VehicleName"), 4)});
  set.row(kSentryTemplate, u32_words({hash_name("CarClass"), 0}));
  auto links = component_of("SeatLink", {field_at(hash_name("Name"), 0),
                                             field_at(hash_name("Hardpoint"), 4)});
  links.row(kSentryTemplate, u32_words({seat, kSentrySeatNode}));
  return {riders, set, links};
}

void add_sentry_post(WadBuilder& wad) {
  auto transform = component_of("Transform");
  transform.transform_row(kSentryPost, kSentryPostAt, {0, 0, 0, 1}, kSentryTemplate);
  auto models = component_of("ModelName");
  models.row_u32(kSentryPost, kSentryModel);
  auto names = component_of("Name");
  names.name_row(kSentryPost, "Sentry Post 1");
  ComponentDbSpec db;
  db.components = {transform, models, names};
  wad.add_asset("data\\layers\\sentry_post.block", kSentryLayer, "Layer", build_component_db(db));
  const std::vector<std::uint8_t> model = sentry_model();
  // One block holds the model twice, under its own name and under the template's key. The block is
  // added first because the two asset entries pushed by hand below need its index.
  const std::uint16_t block = wad.add_block(
      block_spec("sentry_post_model", {BlockEntry{kSentryModel, hash_name("model"), 0, model},
                                       BlockEntry{kSentryTemplate, hash_name("model"), 0, model}}));
  const std::uint32_t type = wad.type_index("model");
  wad.assets.push_back({kSentryModel, type, block});
  wad.assets.push_back({kSentryTemplate, type, block});
  add_seat_tables(wad, true, false);
}

}  // namespace kq::assets::testing
