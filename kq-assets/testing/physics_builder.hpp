#pragma once
// Builds physics blobs for tests: the blob header, a packfile whose contents object is a
// WpArray of shape objects, and the part, body and shape records that place them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-assets/testing/packfile_builder.hpp"

namespace kq::assets::testing {

class PhysicsBlobBuilder {
 public:
  using Vec3 = std::array<float, 3>;
  using Vec4 = std::array<float, 4>;

  struct Part {
    Vec3 translation{0, 0, 0};
    Vec4 rotation{0, 0, 0, 1};
    uint32_t word8 = 0;
    uint32_t node = 0;
    uint32_t word12 = 0;
    // Indices into the lists, written as record offsets; none writes 0xFFFFFFFF.
    std::optional<uint32_t> body{}, shape{}, first_part{}, second_part{}, third_part{};
  };
  struct Body {
    std::array<float, 9> matrix{};
    Vec3 vector3{};
    float mass = 1;
    Vec4 vector4{};
    std::array<uint32_t, 8> words{};
  };
  struct Triangle {
    uint16_t a, b, c, value;
  };
  struct Subpart {
    Vec4 offset{0, 0, 0, 0};
    Vec4 scale{1, 1, 1, 0};
    std::vector<Triangle> triangles;
  };
  struct Pool {
    std::array<uint16_t, 3> q;
  };

  PhysicsBlobBuilder();

  PackfileBuilder pack;
  uint32_t objects = 0;  // the section holding the shape objects
  std::vector<Part> parts;
  std::vector<Body> bodies;
  uint32_t header_word1 = 0, header_word5 = 0, header_word6 = 0, header_word7 = 0;
  std::optional<uint32_t> shape_count;  // the header's shape count; the real one when unset
  std::string contents_class = "WpArray";

  // Shape objects, in shape order; each returns its object offset and gets a shape record.
  uint32_t add_box(Vec3 half_extents, float radius);
  uint32_t add_sphere(float radius);
  uint32_t add_capsule(Vec3 a, Vec3 b, float radius);
  uint32_t add_convex(const std::vector<Vec3>& vertices, const std::vector<Vec4>& planes,
                      float radius, std::optional<uint32_t> vertex_count = std::nullopt);
  uint32_t add_mopp_mesh(const std::vector<Subpart>& subparts, const std::vector<Pool>& pool,
                         float radius_slot, std::string child_class = "WpMeshShape16");
  // An object of any class (or none for ""), `size` zero bytes with the radius at +16.
  uint32_t add_object(const std::string& class_name, uint32_t size, float radius = 0);
  // A shape entry whose pointer has no fixup.
  void add_null_shape();

  struct Built {
    std::vector<uint8_t> bytes;
    uint32_t parts_start = 0, bodies_start = 0, shapes_start = 0;
    uint32_t part(uint32_t i) const { return parts_start + 68 * i; }
    uint32_t body(uint32_t j) const { return bodies_start + 108 * j; }
    uint32_t shape(uint32_t t) const { return shapes_start + 108 * t; }
  };
  Built build() const;

 private:
  struct ShapeEntry {
    std::optional<uint32_t> object;
    std::vector<Pool> pool;
    bool mesh = false;
  };
  std::vector<ShapeEntry> shapes_;
};

}  // namespace kq::assets::testing
