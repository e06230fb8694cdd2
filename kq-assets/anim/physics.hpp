#pragma once
// Physics blobs (the bytes of a model's PHY2 section): a small header, a Havok packfile with
// the shape objects, and plain part, body and shape records that place the shapes on the
// model. Shapes are decoded into boxes, spheres, capsules, convex vertex sets and the
// 16-bit quantised triangle meshes under a MOPP tree.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/anim/havok.hpp"

namespace kq::assets {

using PhysVec3 = std::array<float, 3>;
using PhysVec4 = std::array<float, 4>;

struct PhysicsPart {
  // References into the body, shape and part lists; none for 0xFFFFFFFF.
  std::optional<uint32_t> body;
  std::optional<uint32_t> shape;
  std::optional<uint32_t> first_part;
  std::optional<uint32_t> second_part;
  std::optional<uint32_t> third_part;
  PhysVec3 translation{};
  PhysVec4 rotation{};  // x, y, z, w as stored, not normalised
  uint32_t word8 = 0;
  uint32_t node = 0;  // the model node the part hangs on
  uint32_t word12 = 0;
  friend bool operator==(const PhysicsPart&, const PhysicsPart&) = default;
};

struct PhysicsBody {
  std::array<uint32_t, 8> words{};
  PhysVec4 vector4{};
  std::array<float, 9> matrix{};  // stored order
  PhysVec3 vector3{};
  float mass = 0;
  friend bool operator==(const PhysicsBody&, const PhysicsBody&) = default;
};

struct ShapeBox {
  PhysVec3 half_extents{};
  friend bool operator==(const ShapeBox&, const ShapeBox&) = default;
};
struct ShapeSphere {
  friend bool operator==(const ShapeSphere&, const ShapeSphere&) = default;
};
struct ShapeCapsule {
  PhysVec3 a{};
  PhysVec3 b{};
  friend bool operator==(const ShapeCapsule&, const ShapeCapsule&) = default;
};
struct ShapeConvexVertices {
  std::vector<PhysVec3> vertices;
  std::vector<PhysVec4> planes;  // normal and distance as stored
  friend bool operator==(const ShapeConvexVertices&, const ShapeConvexVertices&) = default;
};
struct ShapeMesh {
  std::vector<PhysVec3> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<uint16_t> triangle_values;  // one per triangle
  friend bool operator==(const ShapeMesh&, const ShapeMesh&) = default;
};
using ShapeGeometryKind =
    std::variant<ShapeBox, ShapeSphere, ShapeCapsule, ShapeConvexVertices, ShapeMesh>;

struct PhysicsShape {
  ShapeGeometryKind geometry;
  float radius = 0;  // for a mesh, the 32-bit value at +24 of its mesh object
  uint32_t holder = 0;  // the first part whose shape reference names this shape
  std::array<uint32_t, 24> raw{};
  uint32_t index = 0;
};

struct PhysicsData {
  std::vector<PhysicsPart> parts;
  std::vector<PhysicsBody> bodies;
  std::vector<PhysicsShape> shapes;
  uint32_t version = 0;
  uint32_t header_word1 = 0;
  uint32_t header_word5 = 0;
  uint32_t header_word6 = 0;
  uint32_t header_word7 = 0;
};

struct PhysicsError {
  using Truncated = assets::Truncated;
  struct BadVersion {
    uint32_t version;
    friend bool operator==(const BadVersion&, const BadVersion&) = default;
  };
  struct Packfile {
    PackfileError error;
    friend bool operator==(const Packfile&, const Packfile&) = default;
  };
  struct BadMarker {
    uint32_t offset;
    uint32_t expected;
    friend bool operator==(const BadMarker&, const BadMarker&) = default;
  };
  struct BadReference {
    uint32_t offset;
    uint32_t value;
    std::string_view target;  // "body", "shape" or "part"
    friend bool operator==(const BadReference&, const BadReference&) = default;
  };
  struct Malformed {
    std::string_view message;
    friend bool operator==(const Malformed&, const Malformed&) = default;
  };
  struct BadShape {
    uint32_t shape;
    std::string_view message;
    friend bool operator==(const BadShape&, const BadShape&) = default;
  };
  struct UnsupportedShape {
    uint32_t shape;
    std::string class_name;
    friend bool operator==(const UnsupportedShape&, const UnsupportedShape&) = default;
  };
  using Kind = std::variant<Truncated, BadVersion, Packfile, BadMarker, BadReference, Malformed,
                            BadShape, UnsupportedShape>;

  Kind kind;

  template <class T>
  PhysicsError(T v) : kind(std::move(v)) {}
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const PhysicsError&, const PhysicsError&) = default;
};
void display_fmt(std::string& out, const PhysicsError& e);
void debug_fmt(DebugFormatter& f, const PhysicsError& e);

// The version word every physics blob starts with.
inline constexpr uint32_t kPhysicsVersion = 57;

std::expected<PhysicsData, PhysicsError> read_physics_shapes(Bytes bytes);

// The node of the body that carries a shape: the shape's holder part is followed along its
// first part references to the first part with a body, and the node index of the first part
// in the list with that body is the answer. None for a broken or cyclic chain.
std::optional<uint32_t> resolve_body_shape(const PhysicsData& data, uint32_t shape);
// The same walk, answering the body index.
std::optional<uint32_t> resolve_body_shape_ref(const PhysicsData& data, uint32_t shape);

}  // namespace kq::assets
