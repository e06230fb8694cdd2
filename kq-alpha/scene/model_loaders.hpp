#pragma once
// The loader bodies for single models the running scene finds missing: a person's model with
// its skeleton, a loose chunk's model, and the aircraft of an air delivery.
#include <cstdint>
#include <string>

#include "kq-alpha/loading/scene_load.hpp"
#include "kq-core/channel.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::scene {

struct ModelJob {
  kq::Sender<SceneLoad> tx;
  engine::GameInstall install;
  std::uint32_t model = 0;
};

// Sends `PersonLoaded`, or `PersonFailed` after the log line when the model cannot be had.
void load_person_model(ModelJob job, std::string name);
// Sends `ChunkModelLoaded`; a failure is only logged.
void load_chunk_model(ModelJob job);
// Sends `SupplyModelLoaded` (textures not attached); the generated tilt-rotor needs no archive.
void load_delivery_model(ModelJob job);

// Each node's transform composed up its parent chain, in node order; identity for a node whose
// chain cannot be composed.
std::vector<assets::Mat4> model_node_matrices(const assets::Model& model);

}  // namespace kq::alpha::scene
