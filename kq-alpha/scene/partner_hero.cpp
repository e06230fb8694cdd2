/*
 * Loads the other player's hero in two stages: the render model, then, only if that worked, the
 * figure with its move tables. A failure of either is logged and the partner is replaced all the
 * same, with whatever was loaded.
 */
#include "kq-alpha/scene/partner_hero.hpp"

#include "kq-alpha/scene/scene_state.hpp"

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::scene {

void load_partner_hero(const SceneState& scene, ModelSceneLoader& renderer, PartnerAnimations& animations,
                       std::optional<PartnerHero>& partner, Hero hero, std::string name) {
  if (!scene.asset_store) return;
  const engine::World* world =
      scene.stream_world && scene.stream_world->world ? scene.stream_world->world.get() : nullptr;
  // The fallback stays when there is no world, no entry for the hero's name, or an entry that
  // marks no model.
  std::uint32_t model = kPartnerFallbackModel;
  if (world) {
    if (auto entry = engine::lookup_name_entry(world->tables, hero_world_name(hero)); entry && entry->model_present) {
      model = entry->model_key;
    }
  }
  std::shared_ptr<const engine::RenderModel> drawn;
  std::optional<Figure> figure;
  auto loaded = renderer.load_scene_model(model);
  if (loaded) {
    drawn = loaded->model;
    if (auto f = load_figure(*scene.asset_store, model, engine::kGaitIdle, hero)) {
      figure = std::move(*f);
    } else {
      kq::log_line(kq::format("coop: the other hero's model: {:#}", f.error()));
    }
  } else {
    kq::log_line(kq::format("coop: the other hero's model: {:#}", loaded.error()));
  }
  if (figure) {
    std::optional<engine::HumanAnimationRecord> names;
    if (world) names = engine::named_object_pair(world->tables, hero_world_name(hero));
    animations.build(*figure, hero, names);
  }
  kq::log_line(kq::format("coop: {} plays {}, model {:08x}", name, hero_first_name(hero), model));
  // Destroys the old partner before the new one is built; position, facing and drawn-frame count
  // start again from their defaults.
  partner.reset();
  partner.emplace(PartnerHero{std::move(drawn), std::move(figure), {}, std::move(name), hero, false});
}

}  // namespace kq::alpha::scene
