#pragma once
// The other player's character in co-op: her or his model, figure and name, loaded on the
// game thread when the other player joins.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/scene/model_scene.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-engine/templates/human_template.hpp"
#include "kq-net/remote_hero_track.hpp"

namespace kq::alpha::scene {

struct SceneState;

// The model shown when the World names no model for the hero.
inline constexpr std::uint32_t kPartnerFallbackModel = 0x15d89832;

struct PartnerHero {
  std::shared_ptr<const engine::RenderModel> model;
  std::optional<Figure> figure;  // none: drawn from its render model alone
  net::RemoteHeroTrack track;    // empty when loaded
  std::string name;
  Hero hero = Hero::Rosalyn;
  bool flag = false;
  // Where the co-op step last put the other hero, and how often the draw has shown it.
  engine::Vec3 position{0, 0, 0};
  float facing = 0;
  bool shown = true;
  std::uint32_t frames_drawn = 0;
};

// The move tables the people side builds for a figure: the person's move animations, the
// hero's own move table from the Animation rows of the hero's name pair, the hijack clips.
class PartnerAnimations {
 public:
  virtual ~PartnerAnimations() = default;
  virtual void build(Figure& figure, Hero hero, const std::optional<engine::HumanAnimationRecord>& names) = 0;
};

// Without the scene's opened archive nothing changes; otherwise `partner` is replaced (an
// earlier partner and its figure released), with no figure when the model or figure fails.
void load_partner_hero(const SceneState& scene, ModelSceneLoader& renderer, PartnerAnimations& animations,
                       std::optional<PartnerHero>& partner, Hero hero, std::string name);

}  // namespace kq::alpha::scene
