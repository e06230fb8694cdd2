#pragma once
// Model files: a node hierarchy with transforms, materials, segments binding geometry to
// nodes and levels of detail, geometry slots, and optional switch groups, mixer data,
// blend-shape keys and an id list. A read `Model` keeps views into the file's bytes: the
// caller keeps them alive and unchanged while the model lives.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/model/mixer.hpp"
#include "kq-assets/model/model_geometry.hpp"
#include "kq-assets/model/model_node.hpp"
#include "kq-assets/model/model_switches.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-assets/model/vertex.hpp"

namespace kq::assets {

inline constexpr std::uint32_t kModelVersion = 57;
inline constexpr std::uint32_t kMaxGeometrySlots = 256;
inline constexpr std::uint32_t kMaxBonePaletteRanges = 8;

// A material record, shared by the model, terrain, tree and scatter readers.
struct MaterialRecord {
  std::vector<std::uint32_t> textures;  // name hashes, in slot order
  std::uint32_t first_value = 0;        // carried
  std::array<float, 25> constants{};
  std::uint32_t technique = 0;
  std::uint32_t last_value = 0;  // carried
  std::uint16_t flags = 0;
  friend bool operator==(const MaterialRecord&, const MaterialRecord&) = default;
};
void debug_fmt(DebugFormatter& f, const MaterialRecord& m);

struct ModelSegment {
  std::uint16_t node = 0;
  std::uint8_t slot = 0;
  std::uint8_t lod_mask = 0;  // bit k: the segment belongs to level k
  friend bool operator==(const ModelSegment&, const ModelSegment&) = default;
};

struct ModelInfo {
  std::uint32_t version = 0;
  Vec3 box_min{}, box_max{};
  std::uint32_t flags = 0;
  std::uint32_t node_count = 0, material_count = 0, segment_count = 0, slot_count = 0;
  std::uint32_t blend_key_count = 0;
  std::uint32_t lod_count = 0;
  std::array<std::uint8_t, 8> header56{}, header64{};  // carried
};

struct Model {
  std::vector<ModelNode> nodes;
  std::vector<MaterialRecord> materials;
  std::vector<ModelSegment> segments;
  std::vector<std::uint32_t> blend_keys;
  std::vector<std::optional<GeometrySlot>> slots;
  std::optional<ModelSwitches> switches;
  std::optional<MixerData> mixer;
  ModelInfo info;
  Bytes tiny;
};

struct ModelError {
  struct MissingSection {
    std::uint32_t tag;
    friend bool operator==(const MissingSection&, const MissingSection&) = default;
  };
  struct UnexpectedSection {
    std::uint32_t parent, found;
    friend bool operator==(const UnexpectedSection&, const UnexpectedSection&) = default;
  };
  struct SectionLength {
    std::uint32_t section;
    std::uint32_t len;
    std::uint64_t expected;
    friend bool operator==(const SectionLength&, const SectionLength&) = default;
  };
  struct Version {
    std::uint32_t version;
    friend bool operator==(const Version&, const Version&) = default;
  };
  struct NodeLink {
    std::uint32_t node;
    std::uint16_t link;
    std::uint32_t count;
    friend bool operator==(const NodeLink&, const NodeLink&) = default;
  };
  struct NodeCycle {
    std::uint32_t node;
    friend bool operator==(const NodeCycle&, const NodeCycle&) = default;
  };
  struct MaterialCount {
    std::uint32_t found, expected;
    friend bool operator==(const MaterialCount&, const MaterialCount&) = default;
  };
  struct SegmentNode {
    std::uint32_t segment;
    std::uint16_t node;
    std::uint32_t count;
    friend bool operator==(const SegmentNode&, const SegmentNode&) = default;
  };
  struct SegmentSlot {
    std::uint32_t segment;
    std::uint8_t slot;
    std::uint32_t count;
    friend bool operator==(const SegmentSlot&, const SegmentSlot&) = default;
  };
  struct SlotCount {
    std::uint32_t count;
    friend bool operator==(const SlotCount&, const SlotCount&) = default;
  };
  struct GeometryCount {
    std::uint32_t expected, found;
    friend bool operator==(const GeometryCount&, const GeometryCount&) = default;
  };
  struct SlotOutOfRange {
    std::uint16_t slot;
    std::uint32_t count;
    friend bool operator==(const SlotOutOfRange&, const SlotOutOfRange&) = default;
  };
  struct DuplicateSlot {
    std::uint16_t slot;
    friend bool operator==(const DuplicateSlot&, const DuplicateSlot&) = default;
  };
  struct GroupCount {
    std::uint32_t geometry, expected, found;
    friend bool operator==(const GroupCount&, const GroupCount&) = default;
  };
  struct Vertex {
    std::uint32_t group;
    VertexDeclError source;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct DeclCount {
    std::uint32_t group, expected, found;
    friend bool operator==(const DeclCount&, const DeclCount&) = default;
  };
  struct IndexOutOfRange {
    std::uint32_t group, at;
    std::uint16_t value;
    std::uint32_t vertices;
    friend bool operator==(const IndexOutOfRange&, const IndexOutOfRange&) = default;
  };
  struct RangeCount {
    std::uint32_t group;
    std::uint64_t expected;
    std::uint32_t found;
    friend bool operator==(const RangeCount&, const RangeCount&) = default;
  };
  struct RangeMaterial {
    std::uint32_t group, range, material, count;
    friend bool operator==(const RangeMaterial&, const RangeMaterial&) = default;
  };
  struct RangeIndices {
    std::uint32_t group, range, indices;
    friend bool operator==(const RangeIndices&, const RangeIndices&) = default;
  };
  struct RangeVertices {
    std::uint32_t group, range;
    std::uint16_t min, max;
    std::uint32_t vertices;
    friend bool operator==(const RangeVertices&, const RangeVertices&) = default;
  };
  struct MorphCount {
    std::uint32_t group, expected, found;
    friend bool operator==(const MorphCount&, const MorphCount&) = default;
  };
  struct BadMorph {
    std::uint32_t group, morph;
    friend bool operator==(const BadMorph&, const BadMorph&) = default;
  };
  struct PaletteCount {
    std::uint32_t group, count;
    friend bool operator==(const PaletteCount&, const PaletteCount&) = default;
  };
  using Kind = std::variant<UcfxError, MissingSection, UnexpectedSection, SectionLength, Version,
                            NodeLink, NodeCycle, MaterialCount, SegmentNode, SegmentSlot,
                            SlotCount, GeometryCount, SlotOutOfRange, DuplicateSlot, GroupCount,
                            Vertex, DeclCount, IndexOutOfRange, RangeCount, RangeMaterial,
                            RangeIndices, RangeVertices, MorphCount, BadMorph, PaletteCount>;
  Kind kind;

  template <class T>
    requires std::is_constructible_v<Kind, T>
  ModelError(T v) : kind(std::move(v)) {}
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const ModelError&, const ModelError&) = default;
};
void display_fmt(std::string& out, const ModelError& e);
void debug_fmt(DebugFormatter& f, const ModelError& e);
// `Ucfx` and `Vertex` have their inner error as the cause.
void error_chain(std::vector<std::string>& out, const ModelError& e);
inline std::string model_error_display(const ModelError& e) { return kq::display(e); }

std::expected<Model, ModelError> read_model(Bytes bytes);
// Applies an extra geometry file (one top-level GEOM and nothing else) to a read model.
// On failure the model is left as it was.
std::expected<void, ModelError> read_model_info(Model& model, Bytes bytes);
// The TINY section's ids: a u32 count and as many u32 as follow, whichever is fewer.
std::vector<std::uint32_t> model_id_list(const Model& model);

std::expected<MaterialRecord, Truncated> read_material_record(ByteCursor& cursor);
std::expected<ModelSegment, ModelError> read_segment(ByteCursor& cursor, std::uint32_t index,
                                                     std::uint32_t node_count,
                                                     std::uint32_t slot_count);

// Fills the model's empty slots from the GEOM container at `geom`, only when all of it reads.
std::expected<void, ModelError> read_geometry_tree(Model& model, const UcfxTree& tree,
                                                   std::uint32_t geom);
std::expected<PrimitiveGroup, ModelError> read_primitive_group(const UcfxTree& tree,
                                                               GeometryKind kind,
                                                               std::uint32_t prmg,
                                                               std::uint32_t group,
                                                               std::uint32_t material_count);

// Whether every segment of the level has its geometry; levels above 7 always can be drawn.
bool lod_complete(const Model& model, std::uint32_t level);

}  // namespace kq::assets
