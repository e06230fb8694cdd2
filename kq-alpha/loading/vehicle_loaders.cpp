/*
 * Turns a list of candidate models into one drivable vehicle and sends it down the job's channel.
 * The three load functions share run_vehicle_job, which calls load_drivable and then either sends
 * the message built by `make` or logs the error. load_drivable opens the archive and walks the
 * candidates in order, branching off for the one model that is built in code. Only the mission
 * loader also sends a message on failure; the other two leave just the log line.
 */
#include "kq-alpha/loading/vehicle_loaders.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/osprey/osprey.hpp"
#include "kq-engine/osprey/osprey_asset.hpp"
#include "kq-engine/physics/collision.hpp"

namespace kq::alpha::scene {

namespace {

constexpr std::uint32_t kOspreyStride = 32;

// The generated meshes' 32-byte vertices: position, normal, texture coordinates.
const std::vector<assets::VertexElement>& osprey_vertex_elements() {
  using assets::DeclType;
  using assets::DeclUsage;
  // The offsets follow from the sizes: three floats end at 12, three more at 24, and two more at
  // 32, which is kOspreyStride. A change to one must be made in the other and in vertex_position.
  static const std::vector<assets::VertexElement> elements{
      {0, 0, 0, DeclType::Float3, DeclUsage::Position},
      {0, 12, 0, DeclType::Float3, DeclUsage::Normal},
      {0, 24, 0, DeclType::Float2, DeclUsage::TexCoord}};
  return elements;
}

// Copies the floats out, as a byte buffer promises no float alignment. Vertex 2 starts at byte 64.
// The caller keeps `vertex` below the buffer's vertex count.
engine::Vec3 vertex_position(const std::vector<std::uint8_t>& bytes, std::size_t vertex) {
  std::array<float, 3> p{};
  std::memcpy(p.data(), bytes.data() + vertex * kOspreyStride, sizeof p);
  return {p[0], p[1], p[2]};
}

}  // namespace

TexturedModel osprey_loaded_model() {
  const engine::OspreyData& data = engine::build_osprey_data();
  engine::LoadedModel m;
  // The mesh the aircraft is drawn with is also what it collides with, as for an archive
  // model without PHY2 data: the rest pose's triangles in model space.
  std::vector<engine::Vec3> points;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  for (auto& [node, batch] : engine::osprey_materials(engine::build_osprey_model(), 0)) {
    engine::LoadedBatch b;
    b.elements = osprey_vertex_elements();
    b.stride = kOspreyStride;
    // Whole vertices only: 100 bytes would count as 3.
    b.vertex_count = static_cast<std::uint32_t>(batch.vertices.size() / kOspreyStride);
    // Each batch numbers its vertices from 0, while `points` runs on over all batches. If the
    // first batch has 100 vertices, index 3 of the second becomes 103.
    const auto base = static_cast<std::uint32_t>(points.size());
    // Starts inside out, so that the first point sets both corners.
    engine::LoadedBounds bounds{engine::Vec3(std::numeric_limits<float>::max()),
                                engine::Vec3(std::numeric_limits<float>::lowest())};
    for (std::uint32_t v = 0; v < b.vertex_count; ++v) {
      // The 1 in w lets the matrix's translation apply. Only the bounds and collision points are
      // moved to model space; the vertex bytes stay as they are and the batch carries the matrix
      // as node_transform.
      const engine::Vec3 p(batch.rest_matrix * glm::vec4(vertex_position(batch.vertices, v), 1.0f));
      bounds.min = glm::min(bounds.min, p);
      bounds.max = glm::max(bounds.max, p);
      points.push_back(p);
    }
    // Written as i + 2 < size so that an empty list does not wrap below zero and an incomplete
    // last triple is left out: 7 indices give the triangles at 0 and 3.
    for (std::size_t i = 0; i + 2 < batch.indices.size(); i += 3) {
      triangles.push_back({base + batch.indices[i], base + batch.indices[i + 1], base + batch.indices[i + 2]});
    }
    // The moves come after both loops, which still read these buffers.
    b.vertex_bytes = std::move(batch.vertices);
    b.indices = std::move(batch.indices);
    for (const engine::OspreyIndexRange& r : batch.ranges) b.draw_ranges.push_back({r.first, r.count, r.group});
    b.node = static_cast<std::uint16_t>(node);
    b.node_transform = batch.rest_matrix;
    b.centre = batch.centre;
    // A batch without vertices keeps its default bounds rather than the inside-out pair.
    if (b.vertex_count > 0) b.bounds = bounds;
    m.batches.push_back(std::move(b));
  }
  const auto materials = engine::osprey_render_materials();
  m.materials.assign(materials.begin(), materials.end());
  m.bounds = {data.bounds.min, data.bounds.max};
  m.collision = engine::build_mesh_shape(points, triangles, {});
  if (m.collision) m.collision->source = 1;  // render geometry
  // Built in code: nothing of it is read from an archive, its textures included.
  return TexturedModel{std::move(m), {}};
}

std::pair<engine::DrivableRig, TexturedModel> osprey_vehicle(const VehicleCandidate& candidate) {
  return {engine::build_osprey_nodes(candidate.kind, candidate.template_name, candidate.model),
          osprey_loaded_model()};
}

std::expected<std::pair<engine::DrivableRig, TexturedModel>, std::string> load_drivable(
    const engine::GameInstall& install, const std::vector<VehicleCandidate>& candidates) {
  auto opened = engine::open_game_archive(install);
  if (!opened) return std::unexpected(kq::display_chain(opened.error()));
  auto store = std::make_shared<engine::AssetStore>(std::move(*opened));
  for (const VehicleCandidate& c : candidates) {
    // Checked after the archive is opened, so even the model built in code ends in an error when
    // the archive cannot be opened.
    if (c.model == engine::kOspreyModelKey) return osprey_vehicle(c);
    auto bytes = engine::read_model_bytes(*store, c.model);
    if (!bytes) return std::unexpected(kq::display_chain(bytes.error()));
    auto read = engine::load_model_asset(*bytes);
    if (!read) return std::unexpected(kq::display_chain(read.error()));
    // The rig is tried on the plain read, so a candidate without one is passed over before its
    // collision and textures are loaded.
    auto rig = engine::build_drivable(c.kind, c.template_name, c.model, *read);
    if (!rig) continue;
    auto loaded = engine::load_model_with_collision(*bytes, store, 0);
    if (!loaded) return std::unexpected(kq::display_chain(loaded.error()));
    TexturedModel model{std::move(*loaded), {}};
    attach_model_textures(model, *store, kLoaderTextureWidth);
    // The model keeps a handle on the store; the job's archive goes with the message.
    return std::pair{std::move(*rig), std::move(model)};
  }
  // Reached when no candidate gave a rig, and also for an empty list.
  return std::unexpected(std::string(kNoDrivableModel));
}

namespace {

// `failed`, when given, is sent after the log line when no model can be had.
template <class Make>
void run_vehicle_job(VehicleJob& job, Make make, std::optional<SceneLoad> failed = std::nullopt) {
  auto found = load_drivable(job.install, job.candidates);
  if (!found) {
    kq::log_line(kq::format("{}: {}", job.label, found.error()));
    if (failed) send_or_drop(job.tx, std::move(*failed));
    return;
  }
  send_or_drop(job.tx, make(std::move(found->first), std::move(found->second)));
}

}  // namespace

void load_parked_vehicle(VehicleJob job) {
  run_vehicle_job(job, [](engine::DrivableRig rig, TexturedModel model) {
    return SceneLoad(VehicleLoaded{std::move(rig), std::move(model)});
  });
}

void load_mission_vehicle(VehicleJob job, std::uint32_t id) {
  // The failure message is built up front and goes unused when the load succeeds. It carries the
  // same id, so either outcome can be matched to its request.
  run_vehicle_job(
      job,
      [id](engine::DrivableRig rig, TexturedModel model) {
        return SceneLoad(MissionVehicleLoaded{std::move(rig), std::move(model), id});
      },
      SceneLoad(MissionVehicleFailed{id}));
}

void load_spawned_vehicle(VehicleJob job, std::uint32_t id, SpawnPassThrough values) {
  // Capturing by reference works because `make` is called before run_vehicle_job returns, and
  // moving the crew out works because it is called at most once.
  run_vehicle_job(job, [&](engine::DrivableRig rig, TexturedModel model) {
    return SceneLoad(ParkedVehicleLoaded{std::move(rig), std::move(values.crew), std::move(model), id,
                                         values.position, values.yaw});
  });
}

}  // namespace kq::alpha::scene
