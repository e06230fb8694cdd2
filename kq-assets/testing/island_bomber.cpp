/*
 * Adds an aircraft and a bomb as rows spread over several components, joined by template id. Names
 * and the aircraft's model go into the caller's components, and the rest is returned.
 */
#include "kq-assets/testing/island_bomber.hpp"

#include <string>
#include <utility>

#include "kq-assets/testing/byte_writer.hpp"

namespace kq::assets::testing {

namespace {

using namespace small_island;

// Starts a component with its fields hashed by name at the given byte offsets. Rows added later
// must pack their values to match these offsets.
ComponentSpec named(std::string name, std::vector<std::pair<std::string_view, std::uint16_t>> fields) {
  ComponentSpec c;
  c.name = std::move(name);
  for (const auto& [field, offset] : fields) {
    FieldSpec f;
    f.name = hash_name(field);
    f.offset = offset;
    c.fields.push_back(f);
  }
  return c;
}

}  // namespace

std::vector<ComponentSpec> add_bomber_templates(ComponentSpec& names, ComponentSpec& models) {
  names.name_row(kBomber, "V22 (Driver)").name_row(kDumbBomb, "Dumb Bomb Projectile");
  models.row_u32(kBomber, kTiltRotorModel);
  ComponentSpec helicopter = named("_HelicopterPhysics", {});
  helicopter.row_u32(kBomber, 0);
  ComponentSpec physics = named("ProjectilePhysics", {{"GravityScale", 0}, {"Damage", 4}});
  physics.row(kDumbBomb, ByteWriter().f32(1.0f).f32(0.0f).take());
  ComponentSpec explosive =
      named("Explosive", {{"Radius", 0}, {"Damage", 4}, {"MinDamage", 8}, {"MaxForce", 12}});
  // Packed in field order at bytes 0, 4, 8 and 12: radius 8, damage 300, least damage 30, force
  // 2000.
  explosive.row(kDumbBomb, ByteWriter().f32(kDumbBombRadius).f32(300.0f).f32(30.0f).f32(2000.0f).take());
  return {helicopter, physics, explosive};
}

}  // namespace kq::assets::testing
