#pragma once
// Tree files: the island's tree types, each a small mesh with materials, two transforms and
// the positions of every placed tree, stored as a bit-packed quantised binary space partition.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/model/model.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

// One placed tree.
struct TreeLeaf {
  std::array<float, 3> position{};
  std::array<float, 3> quantum{};  // one quantisation step per axis; 0 where the width is 0
  std::uint8_t kind = 0;           // 4 bits
  friend bool operator==(const TreeLeaf&, const TreeLeaf&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const TreeLeaf& v);

struct TreePlacement {
  std::array<float, 3> box_min{}, box_max{};
  std::vector<TreeLeaf> leaves;  // in decoding order
};

struct TreeRecord {
  std::uint32_t id = 0;
  std::array<std::uint32_t, 3> values_abc{};
  std::uint8_t flag = 0;
  std::array<std::uint32_t, 3> values_def{};
  std::array<std::uint32_t, 12> transform1{}, transform2{};  // three rows of four, as stored
  std::array<std::uint32_t, 3> values_ghi{};
  std::vector<std::array<std::uint32_t, 5>> vertices;
  std::vector<std::uint16_t> indices;
  std::optional<MaterialRecord> mesh_material;  // present when there are vertices
  MaterialRecord second_material;
  TreePlacement placement;
};

struct TreeFile {
  std::uint32_t version = 0;
  std::vector<TreeRecord> records;
};

struct TreeError {
  using Truncated = assets::Truncated;
  struct MissingTree {
    friend bool operator==(const MissingTree&, const MissingTree&) = default;
  };
  struct Trailing {
    std::uint32_t count;
    friend bool operator==(const Trailing&, const Trailing&) = default;
  };
  struct Record {
    std::string message;
    std::uint32_t index;
    friend bool operator==(const Record&, const Record&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, MissingTree, Trailing, Record>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const TreeError&, const TreeError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const TreeError& e);
void display_fmt(std::string& out, const TreeError& e);

std::expected<TreeFile, TreeError> read_tree(Bytes bytes);
// Reads one record's placement stream at the cursor and decodes its leaves.
std::expected<TreePlacement, TreeError> read_placement(ByteCursor& cursor,
                                                       std::uint32_t record_index);

}  // namespace kq::assets
