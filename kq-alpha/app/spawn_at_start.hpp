#pragma once
// The world spawn shared by the window and the picture runs: the scene, the island (or the
// model row of --model), the start view, the hero and the start-up layers probe. Also the text
// of what a hit struck, for log lines.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "kq-alpha/app/scene_choice.hpp"
#include "kq-alpha/destruct/hit_target_text.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/scene/model_scene.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha {

// The stream settings the island opens with; only the sea level comes from the settings.
engine::StreamSettings spawn_stream_settings(float sea_level);

// The start record the island places her at: the contracts' own start in a mission.
std::string_view start_record_name(bool mission);

// Yaw and pitch (radians) of the view from the eye to the look point; both 0 when the two
// points coincide or the direction is not finite.
std::array<float, 2> start_view_angles(const scene::StartView& view);

// The `Game` at start. Without an install only the scene and the hero exist. A failure of the
// scene, the double-sided switch, the archive of the model row or the island set-up is the
// spawn's error; models of the row that fail to load are only reported. The island's catalogue
// thread runs `catalogue`, or nothing when none is given.
std::expected<game::Game, Error> spawn_at_start(render::Gpu& gpu, float sea_level,
                                                const std::optional<engine::GameInstall>& install,
                                                const SceneChoice& choice, bool double_sided,
                                                bool mission, Hero hero,
                                                scene::CatalogueBody catalogue = {});

}  // namespace kq::alpha
