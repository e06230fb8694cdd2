#include "kq-alpha/props/prop_template_build.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/loaded_model.hpp"
#include "kq-engine/stream/asset_loader.hpp"

namespace kq::alpha::props {

namespace {

SharedPartSet part_set_of(const engine::PieceTemplate& pieces,
                          const std::vector<std::optional<std::uint16_t>>& parents) {
  auto set = engine::collider_parts_of(pieces, parents);
  if (!set) return nullptr;
  return std::make_shared<const PropPartSet>(PropPartSet{*set, {}});
}

}  // namespace

std::expected<BuiltProp, std::string> build_prop_template(engine::AssetStore& store,
                                                          std::uint32_t key) {
  auto bytes = engine::read_model_bytes(store, key);
  if (!bytes) return std::unexpected(kq::display(bytes.error()));
  auto read = engine::load_model_asset(*bytes);
  if (!read) return std::unexpected(kq::display(read.error()));
  // The built record keeps no store: this thread's store must not reach the game thread.
  auto loaded = engine::load_model_with_collision(*bytes, nullptr, 0);
  if (!loaded) return std::unexpected(kq::display(loaded.error()));
  BuiltProp out;
  out.model.model = std::move(*loaded);
  scene::attach_model_textures(out.model, store, scene::kLoaderTextureWidth);
  engine::LoadedModel& model = out.model.model;
  if (read->info.flags & 0x04) {
    // A model that lists its ids is a merged batch of those props, drawn whole.
    model.pieces.reset();
    out.batch_members = assets::model_id_list(*read);
  }
  std::vector<std::optional<std::uint16_t>> parents;
  for (const auto& n : read->nodes) parents.push_back(n.parent);
  if (model.collision) {
    PropCollision c;
    c.body_shape = std::make_shared<const engine::ModelCollision>(*model.collision);
    c.shape_kind = model.collision->source == 0 ? kOwnShape : kSubstituteShape;
    // The box pieces are weighed by the prop's mass on the main thread; the body pieces fly
    // off as they stand when the prop collapses.
    if (model.collision->box_pieces)
      c.raw_part_shape = part_set_of(*model.collision->box_pieces, parents);
    if (model.collision->body_pieces)
      out.piece_colliders = part_set_of(*model.collision->body_pieces, parents);
    out.collision = std::move(c);
  }
  if (model.pieces) {
    PropModelParts parts;
    parts.pieces = model.pieces;
    // A part whose removal takes geometry away is one the prop stands on.
    for (const auto& b : model.pieces->group_bounds)
      parts.part_kinds.push_back(b.found ? kLoadBearingPart : 0);
    out.parts = std::move(parts);
  }
  return out;
}

PropBuild guarded_prop_build(std::uint32_t key,
                             const std::function<std::expected<BuiltProp, std::string>()>& build) {
  try {
    return PropBuild{key, build()};
  } catch (const std::exception& e) {
    return PropBuild{key, std::unexpected(kq::format("its build stopped: {}", e.what()))};
  } catch (...) {
    return PropBuild{key, std::unexpected(std::string("its build stopped"))};
  }
}

}  // namespace kq::alpha::props
