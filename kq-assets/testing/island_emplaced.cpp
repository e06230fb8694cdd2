/*
 * Makes a mountable gun in two halves that meet through shared ids and hashes. The first adds
 * template rows to the global database, where the post links to its weapon and the weapon to its
 * round and effects. The second puts the placed post's layer and the weapon's model into the
 * archive. Both are needed: the placed post refers to the template, and the template's weapon to
 * the model.
 */
#include "kq-assets/testing/island_emplaced.hpp"

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace kq::assets::testing {

namespace {

using namespace small_island;

}  // namespace

std::vector<ComponentSpec> add_emplaced_gun_templates(ComponentSpec& names, ComponentSpec& models) {
  constexpr NameHash kLinkField = 0x54704554, kLabelField = 0xfd084cce, kShellEject = 0x1EFECDEA;
  names.name_row(kGunPostTemplate, "Fixture Gun Post").name_row(kMountedGun, "Fixture Mounted Gun");
  // The post is drawn as the island's barrel; the weapon on its own model.
  models.row_u32(kGunPostTemplate, kBarrelModel).row_u32(kMountedGun, kMountedGunModel);
  auto label = component_of("Label", {field_at(kLabelField, 0)});
  label.row_u32(kGunPostTemplate, hash_name("Emplacedweapon"));
  auto link = component_of("PhysicalLink", {field_at(kLinkField, 0), field_at(hash_name("Name"), 4),
                                             field_at(hash_name("Hardpoint"), 8)});
  // Three words for the offsets 0, 4 and 8: the weapon's template id, the link's name and a zero
  // hardpoint.
  link.row(kGunPostTemplate, u32_words({kMountedGun, hash_name("gun_post_gun"), 0}));
  auto base = component_of("WeaponProjectileBase",
                            {field_at(hash_name("AmmoTemplate"), 0), field_at(hash_name("FireType"), 4),
                             field_at(hash_name("RateOfFire"), 8), field_at(hash_name("iClipSize"), 12)});
  // Written value by value because the rate is a float among integers. At 120 rounds a minute,
  // shots come half a second apart, so the clip of 8 lasts about four seconds.
  base.row(kMountedGun,
           ByteWriter().u32(kMountedGunRound).u32(0).f32(kMountedGunRate).u32(kMountedGunClip).take());
  auto effects = component_of("WeaponEffects", {field_at(hash_name("MuzzleFlashTemplate"), 0),
                                                 field_at(kShellEject, 4)});
  // The order follows the offsets above: muzzle flash at 0, breech effect at 4.
  effects.row(kMountedGun, u32_words({kMountedGunFlash, kMountedGunBreech}));
  return {label, link, base, effects};
}

void add_gun_post(WadBuilder& wad) {
  auto transform = component_of("Transform", {});
  // The last argument ties the placed post to its template, which holds the label and weapon link
  // that this layer leaves out.
  transform.transform_row(kGunPost, kGunPostAt, {0, 0, 0, 1}, kGunPostTemplate);
  auto models = component_of("ModelName", {});
  models.row_u32(kGunPost, kBarrelModel);
  auto names = component_of("Name", {});
  names.name_row(kGunPost, "Gun Post 1");
  ComponentDbSpec db;
  db.components = {transform, models, names};
  wad.add_asset("data\\layers\\gun_post.block", kGunPostLayer, "Layer", build_component_db(db));
  // Stored under the hash that the weapon's model row holds.
  wad.add_asset("fixture_mounted_gun", kMountedGunModel, "model", rifle_model());
}

}  // namespace kq::assets::testing
