#pragma once
// Scatter files: the small meshes scattered over the terrain and where each copy stands, as
// patches owning runs of instances of one mesh, each instance a half-precision transform.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/model/model.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-assets/model/vertex.hpp"

namespace kq::assets {

struct ScatterMesh {
  MaterialRecord material;
  std::vector<VertexElement> declaration;
  std::vector<std::uint16_t> indices;  // a triangle strip
  Bytes vertices;                      // a view into the file's bytes
  std::uint32_t stride = 0;
  std::uint32_t vertex_count = 0;
  std::array<std::uint32_t, 5> info{};  // SCRB/INFO, carried

  // The mesh as the scatter operations of the vertex declarations see it.
  ScatterBatchView batch() const { return {declaration, {vertices, stride}, indices}; }
};

struct ScatterPatch {
  std::array<float, 3> origin{};  // added to the instances' translations
  std::array<std::uint32_t, 4> values12{}, values28{};
  std::array<std::uint32_t, 2> values44{};
  std::uint16_t first_run = 0;
  std::uint16_t run_count = 0;
  friend bool operator==(const ScatterPatch&, const ScatterPatch&) = default;
};

struct ScatterRun {
  std::uint32_t first_instance = 0;
  std::uint16_t instance_count = 0;
  std::uint16_t mesh = 0;
  friend bool operator==(const ScatterRun&, const ScatterRun&) = default;
};

// A 3-by-4 transform row by row; elements 3, 7 and 11 are the translation from the patch's
// origin.
using ScatterInstance = std::array<float, 12>;

// Keeps views into the file's bytes: the caller keeps them alive and unchanged.
struct Scatter {
  std::vector<ScatterMesh> meshes;
  std::vector<ScatterPatch> patches;
  std::vector<ScatterRun> runs;
  std::vector<ScatterInstance> instances;
};

struct ScatterError {
  using Truncated = assets::Truncated;
  struct Missing {
    std::string name;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct RecordBytes {
    std::uint32_t len, count;
    std::string name;
    friend bool operator==(const RecordBytes&, const RecordBytes&) = default;
  };
  struct MeshCount {
    std::uint32_t info, found;
    friend bool operator==(const MeshCount&, const MeshCount&) = default;
  };
  struct MeshData {
    std::uint32_t mesh;
    VertexDeclError source;
    friend bool operator==(const MeshData&, const MeshData&) = default;
  };
  struct IndexPastVertices {
    std::uint16_t index;
    std::uint32_t mesh, vertices;
    friend bool operator==(const IndexPastVertices&, const IndexPastVertices&) = default;
  };
  struct PatchOrder {
    std::uint32_t patch;
    friend bool operator==(const PatchOrder&, const PatchOrder&) = default;
  };
  struct RunOrder {
    std::uint32_t run;
    friend bool operator==(const RunOrder&, const RunOrder&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, Missing, RecordBytes, MeshCount, MeshData,
                            IndexPastVertices, PatchOrder, RunOrder>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const ScatterError&, const ScatterError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const ScatterError& e);
void display_fmt(std::string& out, const ScatterError& e);

std::expected<Scatter, ScatterError> read_scatter(Bytes bytes);

}  // namespace kq::assets
