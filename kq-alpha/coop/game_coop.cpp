/*
 * Lets the co-op step read her hero and drive the other hero's figure without touching the scene's
 * own types. Reads copy values out of the scene into a plain view; writes go through thin wrappers
 * that hold references into the scene, so no pose is stored here. The partner's wrapper is rebuilt
 * each time it is asked for and is dropped before the scene's partner is loaded or removed, since
 * it must not outlive what it refers to.
 */
#include "kq-alpha/coop/game_coop.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/scene/hero_anim_table.hpp"
#include "kq-alpha/scene/model_jobs.hpp"
#include "kq-alpha/scene/model_scene.hpp"
#include "kq-alpha/scene/partner_hero.hpp"

namespace kq::alpha::coop {

namespace {

// Clamps before the cast, so a scene gait above kGaitSprint is reported as the sprint and no
// larger number reaches the net enum.
net::Gait net_gait(scene::Gait g) {
  return static_cast<net::Gait>(std::min<scene::Gait>(g, engine::kGaitSprint));
}

std::array<float, 3> array_of(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

// The other hero's animation state: the scene's own gait, clip-speed and advance rules on its
// figure. The other hero plays its gait table's clips, as her own figure does on her feet.
class SceneFigureAnim final : public FigureAnim {
 public:
  explicit SceneFigureAnim(scene::Figure& figure) : figure_(figure) {}
  void set_gait(net::Gait gait, uint8_t stance) override {
    scene::set_figure_gait(figure_, static_cast<scene::Gait>(gait), scene::GaitClips{}, stance);
  }
  void clear_aim_target() override { figure_.aim.reset(); }
  std::optional<float> clip_ground_speed(net::Gait gait) override {
    return scene::clip_for_move(figure_, static_cast<std::uint8_t>(gait));
  }
  void advance(float seconds) override { scene::advance_figure_animation(figure_, seconds); }
  net::Gait gait() const override { return net_gait(figure_.gait); }

 private:
  scene::Figure& figure_;
};

// The hero's own move table over the partner's figure: the clips its name picks, then the
// on-foot table's rows for that hero, which rework its gaits as they do hers.
class PartnerMoveTables final : public scene::PartnerAnimations {
 public:
  explicit PartnerMoveTables(engine::AssetStore& store) : store_(store) {}
  void build(scene::Figure& figure, Hero hero,
             const std::optional<engine::HumanAnimationRecord>& names) override {
    if (!figure.clips || !figure.skeleton) return;
    npc::PersonBody rig;
    // The table builders work on a person body, so the figure is moved into one and moved back at
    // the end. Until then the caller's figure is moved-from: a return added in between would lose
    // it.
    rig.figure = std::move(figure);
    npc::PersonAnims moves = npc::build_person_anims(rig);
    scene::hero_animation_table(store_, names, hero, rig, moves);
    figure = std::move(rig.figure);
  }

 private:
  engine::AssetStore& store_;
};

}  // namespace

class GameCoop::ScenePartner final : public PartnerFigure {
 public:
  explicit ScenePartner(scene::PartnerHero& p) : p_(p) {
    // The animation wrapper refers to the figure inside the partner, so it exists only when there
    // is a figure; without one anim() gives null but place() still works.
    if (p_.figure) anim_.emplace(*p_.figure);
  }
  std::array<float, 3> position() const override { return array_of(p_.position); }
  void place(const std::array<float, 3>& at, float facing, bool shown) override {
    p_.position = engine::Vec3{at[0], at[1], at[2]};
    p_.facing = facing;
    p_.shown = shown;
  }
  FigureAnim* anim() override { return anim_ ? &*anim_ : nullptr; }

 private:
  scene::PartnerHero& p_;
  std::optional<SceneFigureAnim> anim_;
};

GameCoop::GameCoop(game::Game& game, render::Gpu& gpu, Clipboard clipboard)
    : game_(game), gpu_(gpu), clipboard_(std::move(clipboard)) {}

// Defined here, where ScenePartner is a complete type, because the unique_ptr needs that to delete
// it.
GameCoop::~GameCoop() = default;

std::optional<HeroView> GameCoop::hero() {
  if (!game_.scene.hero) return std::nullopt;
  const player::HeroCharacter& h = *game_.scene.hero;
  HeroView v;
  v.position = array_of(h.body.position);
  // The height speed goes in the middle, to match the x, y, z order of the position.
  v.velocity = {h.body.velocity_x, h.body.vertical_velocity, h.body.velocity_z};
  v.facing = h.facing;
  v.grounded = h.body.grounded;
  v.aiming = h.aiming;
  v.seated = h.seat.has_value();
  v.swimming = h.swimming;
  v.free_camera = !game_.camera_follows_hero;
  // With no figure the gait keeps the view's default.
  if (h.figure) v.gait = net_gait(h.figure->gait);
  return v;
}

PartnerFigure* GameCoop::partner() {
  // Dropped before the checks, so a pointer from an earlier call is dead after this one, even when
  // the answer is null.
  partner_.reset();
  // A partner whose model did not load is no figure: nothing is posed or measured.
  if (!game_.scene.partner || !game_.scene.partner->model) return nullptr;
  partner_ = std::make_unique<ScenePartner>(*game_.scene.partner);
  return partner_.get();
}

void GameCoop::load_partner_hero(Hero hero, const std::string& name) {
  partner_.reset();
  scene::SceneState& scene = game_.scene;
  // Without an asset store nothing can be loaded, and the scene's partner stays as it was.
  if (!scene.asset_store) return;
  scene::ArchiveModelSceneLoader loader(
      scene.asset_store,
      [this, &scene](engine::AssetStore&,
                     std::uint32_t key) -> std::expected<scene::SceneModel, Error> {
        auto loaded = scene::load_scene_model(gpu_, scene.asset_store, scene.render_cache, key, 0);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        return scene::SceneModel{std::make_shared<const engine::RenderModel>(std::move(*loaded)),
                                 0};
      });
  PartnerMoveTables moves(*scene.asset_store);
  scene::load_partner_hero(scene, loader, moves, scene.partner, hero, name);
}

void GameCoop::drop_partner() {
  // The wrapper goes first because it refers into the partner that the next line destroys.
  partner_.reset();
  game_.scene.partner.reset();
}

bool GameCoop::set_clipboard_text(std::string_view text) {
  // An empty std::function would throw when called, so it is tested first and a missing clipboard
  // reads as failure.
  return clipboard_ && clipboard_(text);
}

}  // namespace kq::alpha::coop
