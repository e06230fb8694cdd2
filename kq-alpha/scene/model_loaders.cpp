/*
 * The bodies of the single-model loader jobs. Each reads its model from an archive it opens for
 * itself, except for one delivery aircraft that is generated in code, and sends at most one
 * message through the job's sender. The helpers hand failures up as text, and the outermost
 * function logs them. A person's model goes out with a skeleton built from the same bytes, a
 * chunk's model goes alone, and a delivery goes with its node matrices but without attached
 * textures.
 */
#include "kq-alpha/scene/model_loaders.hpp"

#include <memory>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/loading/vehicle_loaders.hpp"
#include "kq-assets/model/model_switches.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/osprey/osprey.hpp"

namespace kq::alpha::scene {

namespace {

// The inverse of `mat4_from_rows`: the same sixteen floats in the same order.
assets::Mat4 rows_from_mat4(const engine::Mat4& m) {
  assets::Mat4 out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i][j] = m[i][j];
  }
  return out;
}

// The store travels with the bytes read from it, because the collision build takes both. It is
// shared since that build asks for a shared pointer.
struct Opened {
  std::shared_ptr<engine::AssetStore> store;
  engine::ModelBytes bytes;
};

std::expected<Opened, std::string> open_model(const ModelJob& job) {
  auto opened = engine::open_game_archive(job.install);
  if (!opened) return std::unexpected(kq::display_chain(opened.error()));
  auto store = std::make_shared<engine::AssetStore>(std::move(*opened));
  auto bytes = engine::read_model_bytes(*store, job.model);
  if (!bytes) return std::unexpected(kq::display_chain(bytes.error()));
  return Opened{std::move(store), std::move(*bytes)};
}

std::expected<TexturedModel, std::string> textured_model(const Opened& opened) {
  auto loaded = engine::load_model_with_collision(opened.bytes, opened.store, 0);
  if (!loaded) return std::unexpected(kq::display_chain(loaded.error()));
  TexturedModel model{std::move(*loaded), {}};
  attach_model_textures(model, *opened.store, kLoaderTextureWidth);
  return model;
}

std::expected<std::pair<TexturedModel, engine::Skeleton>, std::string> person_model(const ModelJob& job) {
  auto opened = open_model(job);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto model = textured_model(*opened);
  if (!model) return std::unexpected(std::move(model.error()));
  // The bytes are read a second time because the skeleton needs the node list of the plain model
  // asset, which the textured model's helper does not hand back.
  auto read = engine::load_model_asset(opened->bytes);
  if (!read) return std::unexpected(kq::display_chain(read.error()));
  return std::pair{std::move(*model), engine::build_skeleton(read->nodes)};
}

}  // namespace

std::vector<assets::Mat4> model_node_matrices(const assets::Model& model) {
  std::vector<assets::Mat4> out;
  out.reserve(model.nodes.size());
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    auto m = assets::node_model_transform(model.nodes, static_cast<std::uint16_t>(i));
    // A node that cannot be composed still gets an entry, so that out[i] goes on belonging to
    // nodes[i].
    out.push_back(m ? *m : assets::kIdentity4);
  }
  return out;
}

void load_person_model(ModelJob job, std::string name) {
  auto loaded = person_model(job);
  if (!loaded) {
    // Logged before the name is moved into the message; after the move it could no longer be
    // printed.
    kq::log_line(kq::format("{} ({:08x}): {}", name, job.model, loaded.error()));
    send_or_drop(job.tx, SceneLoad(PersonFailed{std::move(name), job.model}));
    return;
  }
  PersonRig rig{std::move(loaded->second), {}};
  send_or_drop(job.tx, SceneLoad(PersonLoaded{std::move(name), job.model, std::move(loaded->first),
                                              std::move(rig), true}));
}

void load_chunk_model(ModelJob job) {
  auto opened = open_model(job);
  // A failed open is turned into the same kind of error as a failed model, so the one check below
  // logs either.
  auto model = opened ? textured_model(*opened) : std::unexpected(std::move(opened.error()));
  if (!model) {
    kq::log_line(kq::format("chunk model {:08x}: {}", job.model, model.error()));
    return;
  }
  send_or_drop(job.tx, SceneLoad(ChunkModelLoaded{std::move(*model), job.model}));
}

void load_delivery_model(ModelJob job) {
  // Handled before the archive is opened, so this delivery works without reading the install.
  if (job.model == engine::kOspreyModelKey) {
    SupplyModelLoaded out{osprey_loaded_model(), {}, {}, job.model};
    for (const engine::Mat4& m : engine::build_osprey_data().node_matrices) {
      out.node_transforms.push_back(rows_from_mat4(m));
    }
    send_or_drop(job.tx, SceneLoad(std::move(out)));
    return;
  }
  auto opened = open_model(job);
  // Starts as an error with no text, so that no empty model can pass for a result; each of the
  // three branches below replaces it.
  std::expected<assets::Model, std::string> read = std::unexpected(std::string());
  if (!opened) {
    read = std::unexpected(std::move(opened.error()));
  } else if (auto r = engine::load_model_asset(opened->bytes)) {
    read = std::move(*r);
  } else {
    read = std::unexpected(kq::display_chain(r.error()));
  }
  // Getting past this check also means that the archive opened, since a failed open leaves an
  // error here. That is why `opened` is used below without another test.
  if (!read) {
    kq::log_line(kq::format("delivery model {:08x}: {}", job.model, read.error()));
    return;
  }
  // The model slot stays empty until the collision build succeeds; if that fails, the matrices are
  // dropped too and nothing is sent.
  SupplyModelLoaded out{{}, model_node_matrices(*read), assets::vehicle_node_transforms(*read), job.model};
  // Drawn along its flight only: its textures are uploaded on the game thread when missing.
  auto loaded = engine::load_model_with_collision(opened->bytes, opened->store, 0);
  if (!loaded) {
    kq::log_line(kq::format("delivery model {:08x}: {}", job.model, kq::display_chain(loaded.error())));
    return;
  }
  out.model.model = std::move(*loaded);
  send_or_drop(job.tx, SceneLoad(std::move(out)));
}

}  // namespace kq::alpha::scene
