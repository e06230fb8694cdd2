/*
 * Turns an outfit the scripts chose into her model key and loads the people templates again.
 */
#include "kq-alpha/mission/scripts_outfit.hpp"

#include "kq-alpha/scene/people_templates.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::mission {

bool dress_her_in_scripts_outfit(MissionPlay& play, alpha::game::Game& g, render::Gpu* gpu,
                                 Hero hero) {
  auto outfit = play.world.take_outfit();
  if (!outfit) return false;
  // Set before the load below, which is handed this same scene; without a GPU only the key
  // changes.
  g.scene.model_override = assets::hash_name(*outfit);
  kq::log_line(kq::format("outfit: {} dressed as {}", hero_name(hero), *outfit));
  if (gpu) scene::load_people_templates(g.scene, *gpu, hero);
  return true;
}

}  // namespace kq::alpha::mission
