/*
 * Decodes a blob made of a 12-word header, an embedded packfile and three adjoining tables of
 * fixed-size part, body and shape records. References between records are stored as byte offsets
 * from the blob's start and become table indices as they are read. Shape records are matched by
 * position with the objects listed in the packfile's contents array, and each object's class
 * chooses how its geometry is read. The first failed check ends the read with an error. The two
 * resolve functions work later on the finished data, following indices from a shape to a body or a
 * node.
 */
#include "kq-assets/anim/physics.hpp"

#include <bit>
#include <unordered_map>

namespace kq::assets {

namespace {

using Err = PhysicsError;
template <class T>
using Res = std::expected<T, Err>;

// Stands for an absent reference in a record, and is also the value a shape record must hold after
// its own index.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The sizes count the marker words too: a part's closing marker at 64 and a body's at 104 fill the
// last four bytes of their records.
constexpr uint32_t kPartSize = 68;
constexpr uint32_t kBodySize = 108;
constexpr uint32_t kShapeSize = 108;
constexpr uint32_t kMaxPool = 1048576;


Err no_section(uint32_t s) { return Err::Packfile{PackfileError::NoSection{s}}; }

// A word of section `s`'s data, bounded by that data.
Res<uint32_t> sec_u32(const Packfile& p, uint32_t s, uint64_t at) {
  if (s >= p.sections.size()) return std::unexpected(no_section(s));
  // The cursor takes a 32-bit position, so a larger offset is refused before the cast could wrap
  // it to a valid one.
  if (at > 0xFFFFFFFFu) return std::unexpected(Err::Truncated{0xFFFFFFFFu, 4});
  ByteCursor c(p.sections[s].data, static_cast<uint32_t>(at));
  auto v = c.u32();
  if (!v) return std::unexpected(Err::Truncated{v.error()});
  return *v;
}

Res<float> sec_f32(const Packfile& p, uint32_t s, uint64_t at) {
  auto v = sec_u32(p, s, at);
  if (!v) return std::unexpected(v.error());
  return std::bit_cast<float>(*v);
}

template <size_t N>
Res<std::array<float, N>> sec_floats(const Packfile& p, uint32_t s, uint64_t at) {
  std::array<float, N> out{};
  // Each float goes through its own bounds check, so a run that crosses the end of the data fails
  // at the first element that does not fit.
  for (size_t i = 0; i < N; ++i) {
    auto v = sec_f32(p, s, at + 4 * i);
    if (!v) return std::unexpected(v.error());
    out[i] = *v;
  }
  return out;
}

// A resolved pointer. Since read_packfile has checked both kinds of fixup, the section exists and
// the offset is at most its data size; the offset may equal that size, so reads through it still
// need their own check.
struct Ptr {
  uint32_t section;
  uint32_t offset;
};

// A pointer field is followed only through the fixups, never by its stored value.
Res<std::optional<Ptr>> resolve_pointer(const Packfile& p, uint32_t s, uint32_t at) {
  if (s >= p.sections.size()) return std::unexpected(no_section(s));
  const PackfileSection& sec = p.sections[s];
  // A local fixup takes precedence over a global one for the same field. With neither, the pointer
  // counts as null and comes back as an empty optional, which callers handle themselves.
  if (auto d = sec.local_target(at)) return Ptr{s, *d};
  if (auto g = sec.global_target(at)) return Ptr{g->first, g->second};
  return std::optional<Ptr>{};
}

struct Array {
  uint32_t section = 0;
  uint32_t offset = 0;
  uint32_t count = 0;
};

// Reads an array header, a pointer field at `at` followed by the element count at `at + 4`. On
// success the elements all lie inside the target section, so callers may compute element offsets
// from the result directly.
Res<Array> resolve_array(const Packfile& p, uint32_t s, uint64_t at, uint32_t element) {
  if (s >= p.sections.size()) return std::unexpected(no_section(s));
  // Proves that both header words are present, which is why the count below can be dereferenced
  // without a test and `at` cast to 32 bits without loss.
  if (at + 8 > p.sections[s].data.size()) {
    return std::unexpected(Err::Truncated{clamp_u32(at + 4), 4});
  }
  const uint32_t n = *sec_u32(p, s, at + 4);
  // An empty array needs no fixup. Its offset of 0 is only a filler, so it must not be read
  // through.
  if (n == 0) return Array{s, 0, 0};
  auto ptr = resolve_pointer(p, s, static_cast<uint32_t>(at));
  if (!ptr) return std::unexpected(ptr.error());
  if (!*ptr) return std::unexpected(Err::Malformed{"array without data"});
  const uint64_t bytes = uint64_t{n} * element;
  // The product is made in 64 bits: 0x20000000 elements of 8 bytes would wrap to 0 in 32 bits and
  // pass the range check below.
  if (bytes > 0xFFFFFFFFu) return std::unexpected(Err::Malformed{"array too long"});
  const Ptr dst = **ptr;
  if (dst.section >= p.sections.size()) return std::unexpected(no_section(dst.section));
  if (uint64_t{dst.offset} + bytes > p.sections[dst.section].data.size()) {
    return std::unexpected(Err::Truncated{dst.offset, static_cast<uint32_t>(bytes)});
  }
  return Array{dst.section, dst.offset, n};
}

// A record reference: none, or the index of a record boundary inside its array; an
// invalid one is reported by the caller.
struct RefCheck {
  bool valid;
  std::optional<uint32_t> index;
};
// Turns a byte offset into a record index. With start 1000, size 108 and count 3, the value 1216
// gives index 2, 1220 is not on a record boundary, and 1324 would be index 3, past the table.
RefCheck check_ref(uint32_t value, uint64_t start, uint32_t size, uint32_t count) {
  if (value == kNone) return {true, std::nullopt};
  if (value < start) return {false, std::nullopt};
  const uint64_t rel = value - start;
  if (rel % size != 0 || rel / size >= count) return {false, std::nullopt};
  return {true, static_cast<uint32_t>(rel / size)};
}

// Reads `n` consecutive fields from the blob; the caller has proven they are present.
struct BlobReader {
  ByteCursor c;
  // The zero fallbacks only satisfy the return type; they report nothing, so the range must be
  // checked before the reader is made.
  uint32_t u32() { return c.u32().value_or(0); }
  float f32() { return c.f32().value_or(0.0f); }
  uint16_t u16() { return c.u16().value_or(0); }
};

// Vertices are stored in 48-byte blocks of four, with four x values, then four y, then four z.
// They are regrouped here into one x, y, z triple per vertex, and the planes are copied as four
// floats each.
Res<ShapeGeometryKind> read_convex(const Packfile& p, Ptr obj, uint32_t t) {
  auto blocks = resolve_array(p, obj.section, uint64_t{obj.offset} + 64, 48);
  if (!blocks) return std::unexpected(blocks.error());
  auto count = sec_u32(p, obj.section, uint64_t{obj.offset} + 76);
  if (!count) return std::unexpected(count.error());
  // The vertex count is stored apart from the block count because the last block may be partly
  // filled: 5 vertices need 2 blocks, which have room for 8. The test also limits the reserve
  // below by the data present.
  if (*count > 4ull * blocks->count) {
    return std::unexpected(Err::BadShape{t, "more vertices than blocks hold"});
  }
  ShapeConvexVertices out;
  out.vertices.reserve(*count);
  for (uint32_t i = 0; i < *count; ++i) {
    // Vertex 6 is in block 1 at place 2, so its x is at 48 + 8 = 56 from the first block, its y at
    // 72 and its z at 88.
    const uint64_t base = uint64_t{blocks->offset} + 48ull * (i / 4) + 4 * (i % 4);
    PhysVec3 v{};
    for (int k = 0; k < 3; ++k) {
      auto x = sec_f32(p, blocks->section, base + 16 * k);
      if (!x) return std::unexpected(x.error());
      v[k] = *x;
    }
    out.vertices.push_back(v);
  }
  auto planes = resolve_array(p, obj.section, uint64_t{obj.offset} + 80, 16);
  if (!planes) return std::unexpected(planes.error());
  out.planes.reserve(planes->count);
  for (uint32_t i = 0; i < planes->count; ++i) {
    auto q = sec_floats<4>(p, planes->section, uint64_t{planes->offset} + 16ull * i);
    if (!q) return std::unexpected(q.error());
    out.planes.push_back(*q);
  }
  return ShapeGeometryKind{std::move(out)};
}

// Joins data from two places: the child mesh in the packfile gives the radius, the subparts and
// their triangles, while the quantised vertices lie in a pool elsewhere in the blob, located by
// words of the shape record. `radius` is replaced by the child's value.
Res<ShapeGeometryKind> read_mopp(const Packfile& p, Bytes blob, Ptr obj, uint32_t t,
                                 uint32_t record, float& radius) {
  auto child = resolve_pointer(p, obj.section, obj.offset + 52);
  if (!child) return std::unexpected(child.error());
  if (!*child) return std::unexpected(Err::BadShape{t, "MOPP without a child"});
  const Ptr mesh = **child;
  if (mesh.section >= p.sections.size()) return std::unexpected(no_section(mesh.section));
  auto cname = class_name_at(p, mesh.section, mesh.offset);
  if (!cname) return std::unexpected(Err::Packfile{cname.error()});
  // A child with no class fails here too, since an empty optional does not equal the name.
  if (*cname != std::optional<std::string_view>("WpMeshShape16")) {
    return std::unexpected(Err::BadShape{t, "MOPP child is not a WpMeshShape16"});
  }
  auto r = sec_f32(p, mesh.section, uint64_t{mesh.offset} + 24);
  if (!r) return std::unexpected(r.error());
  radius = *r;

  // These fields lie inside the 108-byte shape record, whose presence the caller has proven, so
  // the fallbacks are not reached.
  ByteCursor rec(blob, record + 68);
  const uint32_t pool_count = rec.u32().value_or(0);
  // The limit keeps the pool at 6 * 1048576 = 6291456 bytes or less, so the byte count fits the
  // 32-bit error field.
  if (pool_count > kMaxPool) return std::unexpected(Err::BadShape{t, "vertex pool too large"});
  rec.set_position(record + 76);
  // The pool's position counts from the start of the blob, not from the record or the packfile.
  const uint32_t pool = rec.u32().value_or(0);
  const uint64_t pool_bytes = 6ull * pool_count;
  if (uint64_t{pool} + pool_bytes > blob.size()) {
    return std::unexpected(Err::Truncated{pool, static_cast<uint32_t>(pool_bytes)});
  }

  auto subparts = resolve_array(p, mesh.section, uint64_t{mesh.offset} + 28, 48);
  if (!subparts) return std::unexpected(subparts.error());
  ShapeMesh out;
  for (uint32_t sp = 0; sp < subparts->count; ++sp) {
    // A subpart takes 48 bytes: four floats of offset, four of scale at 16, and the triangle
    // array's header at 32. Only the first three floats of each group are used.
    const uint64_t base = uint64_t{subparts->offset} + 48ull * sp;
    auto offset = sec_floats<4>(p, subparts->section, base);
    if (!offset) return std::unexpected(offset.error());
    auto scale = sec_floats<4>(p, subparts->section, base + 16);
    if (!scale) return std::unexpected(scale.error());
    auto tris = resolve_array(p, subparts->section, base + 32, 8);
    if (!tris) return std::unexpected(tris.error());
    // Each subpart decodes its pool entries once; a vertex shared by two subparts occurs twice.
    std::unordered_map<uint32_t, uint32_t> seen;
    // This index is valid even for an empty triangle array, because resolve_array then returns the
    // section it was asked about.
    Bytes tri_data = p.sections[tris->section].data;
    for (uint32_t k = 0; k < tris->count; ++k) {
      ByteCursor tc(tri_data, tris->offset + 8 * k);
      uint16_t idx[4];
      for (uint16_t& x : idx) x = tc.u16().value_or(0);
      // One value is stored for each triangle, so `triangle_values` and `triangles` share their
      // indices.
      out.triangle_values.push_back(idx[3]);
      std::array<uint32_t, 3> tri{};
      for (int j = 0; j < 3; ++j) {
        const uint32_t q = idx[j];
        if (q >= pool_count) {
          return std::unexpected(Err::BadShape{t, "triangle index past the vertex pool"});
        }
        // The candidate index is the current vertex count, the place a new vertex is about to
        // take. In the first subpart a triangle with pool indices 7, 9, 7 becomes 0, 1, 0, and
        // only two vertices are added.
        auto [it, fresh] = seen.try_emplace(q, static_cast<uint32_t>(out.vertices.size()));
        if (fresh) {
          BlobReader v{ByteCursor(blob, pool + 6 * q)};
          // Separate statements fix the order of the three reads; as arguments of one call, their
          // order would not be guaranteed.
          const float qx = static_cast<float>(v.u16());
          const float qy = static_cast<float>(v.u16());
          const float qz = static_cast<float>(v.u16());
          // A stored 0 lands on the subpart's offset and each unit adds one scale step: offset
          // 1.0, scale 0.5 and a stored 4 give 3.0.
          out.vertices.push_back({(*offset)[0] + (*scale)[0] * qx, (*offset)[1] + (*scale)[1] * qy,
                                  (*offset)[2] + (*scale)[2] * qz});
        }
        tri[j] = it->second;
      }
      out.triangles.push_back(tri);
    }
  }
  return ShapeGeometryKind{std::move(out)};
}

}  // namespace

void display_fmt(std::string& out, const PhysicsError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Err::Truncated>) {
          out += kq::format("physics data truncated: {}", v);
        } else if constexpr (std::is_same_v<T, Err::BadVersion>) {
          out += kq::format("unsupported physics data version {}, expected {}", v.version,
                            kPhysicsVersion);
        } else if constexpr (std::is_same_v<T, Err::Packfile>) {
          out += kq::format("packfile: {}", v.error);
        } else if constexpr (std::is_same_v<T, Err::BadMarker>) {
          out += kq::format("record marker at {:#x} is not {:#x}", v.offset, v.expected);
        } else if constexpr (std::is_same_v<T, Err::BadReference>) {
          out += kq::format("{} reference at {:#x} ({:#x}) is not a {} record", v.target,
                            v.offset, v.value, v.target);
        } else if constexpr (std::is_same_v<T, Err::Malformed>) {
          out += v.message;
        } else if constexpr (std::is_same_v<T, Err::BadShape>) {
          out += kq::format("shape {}: {}", v.shape, v.message);
        } else {
          // The class name comes from the packfile's string data, so it is quoted before it enters
          // the message.
          out += kq::format("shape {} has the unsupported class {}", v.shape,
                            quote_string(v.class_name));
        }
      },
      e.kind);
}

void debug_fmt(DebugFormatter& f, const PhysicsError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Err::Truncated>) {
          f.record("Truncated").field("offset", v.offset).field("len", v.len).finish();
        } else if constexpr (std::is_same_v<T, Err::BadVersion>) {
          f.tuple("BadVersion").field(v.version).finish();
        } else if constexpr (std::is_same_v<T, Err::Packfile>) {
          f.tuple("Packfile").field(v.error).finish();
        } else if constexpr (std::is_same_v<T, Err::BadMarker>) {
          f.record("BadMarker").field("offset", v.offset).field("expected", v.expected).finish();
        } else if constexpr (std::is_same_v<T, Err::BadReference>) {
          f.record("BadReference").field("offset", v.offset).field("value", v.value)
              .field("target", v.target).finish();
        } else if constexpr (std::is_same_v<T, Err::Malformed>) {
          f.tuple("Malformed").field(v.message).finish();
        } else if constexpr (std::is_same_v<T, Err::BadShape>) {
          f.record("BadShape").field("shape", v.shape).field("message", v.message).finish();
        } else {
          f.record("UnsupportedShape").field("shape", v.shape).field("class_name", v.class_name)
              .finish();
        }
      },
      e.kind);
}

std::expected<PhysicsData, PhysicsError> read_physics_shapes(Bytes bytes) {
  ByteCursor c(bytes);
  // The twelve words take 48 bytes, which is why the packfile starts at offset 48.
  uint32_t h[12];
  for (uint32_t& w : h) {
    auto v = c.u32();
    if (!v) return std::unexpected(Err::Truncated{v.error()});
    w = *v;
  }
  // The version is tested before the counts are used, since their places in the header are known
  // for this version only.
  if (h[0] != kPhysicsVersion) return std::unexpected(Err::BadVersion{h[0]});
  const uint32_t parts_n = h[2], bodies_n = h[3], shapes_n = h[4], pack_len = h[8];
  if (48ull + pack_len > bytes.size()) return std::unexpected(Err::Truncated{48, pack_len});
  auto pack = read_packfile(bytes.subspan(48, pack_len));
  if (!pack) return std::unexpected(Err::Packfile{pack.error()});
  const Packfile& p = *pack;

  const uint64_t P = 48ull + pack_len;
  // The products are made in 64 bits and then clamped to 32. A clamped size still fails the test
  // below, because P is at least 48.
  const uint64_t parts_bytes = clamp_u32(uint64_t{kPartSize} * parts_n);
  const uint64_t bodies_bytes = clamp_u32(uint64_t{kBodySize} * bodies_n);
  const uint64_t shapes_bytes = clamp_u32(uint64_t{kShapeSize} * shapes_n);
  const uint64_t total = parts_bytes + bodies_bytes + shapes_bytes;
  // Once this holds, the three tables lie wholly in the buffer and their offsets fit 32 bits. The
  // record loops rely on it for their casts, their unchecked reads and their reserves.
  if (P + total > 0xFFFFFFFFu || P + total > bytes.size()) {
    return std::unexpected(Err::Truncated{static_cast<uint32_t>(P), clamp_u32(total)});
  }
  // The tables follow one another without gaps. With a 1000-byte packfile, 2 parts and 1 body,
  // parts start at 1048, bodies at 1184 and shapes at 1292.
  const uint64_t body_start = P + parts_bytes;
  const uint64_t shape_start = body_start + bodies_bytes;

  PhysicsData data;
  data.version = h[0];
  data.header_word1 = h[1];
  data.header_word5 = h[5];
  data.header_word6 = h[6];
  data.header_word7 = h[7];

  auto marker = [&](uint64_t at, uint32_t expected) -> std::optional<Err> {
    ByteCursor m(bytes, static_cast<uint32_t>(at));
    if (m.u32().value_or(0) != expected) {
      return Err::BadMarker{static_cast<uint32_t>(at), expected};
    }
    return std::nullopt;
  };

  data.parts.reserve(parts_n);
  for (uint32_t i = 0; i < parts_n; ++i) {
    const uint64_t r = P + uint64_t{kPartSize} * i;
    // Both markers are tested before the fields, so a misplaced record is reported as such and not
    // as a bad reference.
    if (auto e = marker(r, 0xAAAAAAAAu)) return std::unexpected(*e);
    if (auto e = marker(r + 64, 0xBBBBBBBBu)) return std::unexpected(*e);
    BlobReader rd{ByteCursor(bytes, static_cast<uint32_t>(r + 4))};
    PhysicsPart part;
    for (float& x : part.translation) x = rd.f32();
    for (float& x : part.rotation) x = rd.f32();
    part.word8 = rd.u32();
    part.node = rd.u32();
    struct RefField {
      std::optional<uint32_t>* dst;
      uint64_t start;
      uint32_t size, count;
      std::string_view kind;
    };
    // The entries stand in the order the fields are read. That order matters because `check` takes
    // the next word from the cursor and not from a stored offset.
    const RefField refs[5] = {
        {&part.body, body_start, kBodySize, bodies_n, "body"},
        {&part.shape, shape_start, kShapeSize, shapes_n, "shape"},
        {&part.first_part, P, kPartSize, parts_n, "part"},
        {&part.second_part, P, kPartSize, parts_n, "part"},
        {&part.third_part, P, kPartSize, parts_n, "part"},
    };
    auto check = [&](const RefField& f) -> std::optional<Err> {
      // The position is taken before the read moves the cursor, so an error points at the
      // reference itself.
      const uint32_t at = rd.c.position();
      const uint32_t value = rd.u32();
      const RefCheck rc = check_ref(value, f.start, f.size, f.count);
      if (!rc.valid) return Err::BadReference{at, value, f.kind};
      *f.dst = rc.index;
      return std::nullopt;
    };
    if (auto e = check(refs[0])) return std::unexpected(*e);
    if (auto e = check(refs[1])) return std::unexpected(*e);
    // This word lies between the shape reference and the three part references, so the checks are
    // split around it.
    part.word12 = rd.u32();
    for (int k = 2; k < 5; ++k) {
      if (auto e = check(refs[k])) return std::unexpected(*e);
    }
    data.parts.push_back(part);
  }

  data.bodies.reserve(bodies_n);
  for (uint32_t j = 0; j < bodies_n; ++j) {
    const uint64_t r = body_start + uint64_t{kBodySize} * j;
    if (auto e = marker(r, 0xCCCCCCCCu)) return std::unexpected(*e);
    if (auto e = marker(r + 104, 0xDDDDDDDDu)) return std::unexpected(*e);
    BlobReader rd{ByteCursor(bytes, static_cast<uint32_t>(r + 4))};
    PhysicsBody b;
    for (float& x : b.matrix) x = rd.f32();
    for (float& x : b.vector3) x = rd.f32();
    b.mass = rd.f32();
    for (float& x : b.vector4) x = rd.f32();
    for (uint32_t& w : b.words) w = rd.u32();
    data.bodies.push_back(b);
  }

  // The contents object lists the shape objects in shape-record order.
  auto cname = class_name_at(p, p.contents_section, p.contents_offset);
  if (!cname) return std::unexpected(Err::Packfile{cname.error()});
  // An object without a class is refused here as well.
  if (*cname != std::optional<std::string_view>("WpArray")) {
    return std::unexpected(Err::Malformed{"contents is not a WpArray"});
  }
  // The array header sits 8 bytes into the contents object, and its elements are 4-byte pointer
  // fields.
  auto list = resolve_array(p, p.contents_section, uint64_t{p.contents_offset} + 8, 4);
  if (!list) return std::unexpected(list.error());
  // Equal counts let the same index t address both the shape record and its pointer in the list.
  if (list->count != shapes_n) {
    return std::unexpected(Err::Malformed{"WpArray length differs from the header"});
  }

  data.shapes.reserve(shapes_n);
  for (uint32_t t = 0; t < shapes_n; ++t) {
    const uint64_t r = shape_start + uint64_t{kShapeSize} * t;
    if (auto e = marker(r, 0xEEEEEEEEu)) return std::unexpected(*e);
    BlobReader rd{ByteCursor(bytes, static_cast<uint32_t>(r + 4))};
    PhysicsShape shape;
    for (uint32_t& w : shape.raw) w = rd.u32();
    const uint32_t own = rd.u32();
    const uint32_t tail = rd.u32();
    // Each record repeats its own index, so the record at position 3 must store 3. This guards the
    // pairing by position with the packfile's list.
    if (own != t || tail != kNone) return std::unexpected(Err::BadShape{t, "record out of order"});

    std::optional<uint32_t> holder;
    // The parts must be read before this point. When several parts refer to the shape, the one
    // with the lowest index becomes its holder.
    for (uint32_t i = 0; i < data.parts.size(); ++i) {
      if (data.parts[i].shape == t) {
        holder = i;
        break;
      }
    }
    if (!holder) return std::unexpected(Err::BadShape{t, "no part holds it"});

    // The fixup is looked up in the section that holds the list's elements, which may differ from
    // the one holding the contents object.
    auto ptr = resolve_pointer(p, list->section, list->offset + 4 * t);
    if (!ptr) return std::unexpected(ptr.error());
    if (!*ptr) return std::unexpected(Err::BadShape{t, "null shape pointer"});
    const Ptr obj = **ptr;
    if (obj.section >= p.sections.size()) return std::unexpected(no_section(obj.section));
    auto klass = class_name_at(p, obj.section, obj.offset);
    if (!klass) return std::unexpected(Err::Packfile{klass.error()});
    if (!*klass) return std::unexpected(Err::BadShape{t, "shape has no class"});
    // Read at the same place for each class, before the class is examined; read_mopp later
    // replaces it with the child's radius.
    auto radius = sec_f32(p, obj.section, uint64_t{obj.offset} + 16);
    if (!radius) return std::unexpected(radius.error());
    shape.radius = *radius;

    const std::string_view name = **klass;
    if (name == "hkpBoxShape") {
      auto e = sec_floats<3>(p, obj.section, uint64_t{obj.offset} + 32);
      if (!e) return std::unexpected(e.error());
      shape.geometry = ShapeBox{*e};
    } else if (name == "hkpSphereShape") {
      // A sphere needs nothing beyond the radius already read.
      shape.geometry = ShapeSphere{};
    } else if (name == "hkpCapsuleShape") {
      // The two points start 16 bytes apart, and only three floats of each are taken.
      auto a = sec_floats<3>(p, obj.section, uint64_t{obj.offset} + 32);
      if (!a) return std::unexpected(a.error());
      auto b = sec_floats<3>(p, obj.section, uint64_t{obj.offset} + 48);
      if (!b) return std::unexpected(b.error());
      shape.geometry = ShapeCapsule{*a, *b};
    } else if (name == "hkpConvexVerticesShape") {
      auto g = read_convex(p, obj, t);
      if (!g) return std::unexpected(g.error());
      shape.geometry = std::move(*g);
    } else if (name == "hkpMoppBvTreeShape") {
      // The whole blob is passed, not the packfile, because the vertex pool's offset counts from
      // the blob's start.
      auto g = read_mopp(p, bytes, obj, t, static_cast<uint32_t>(r), shape.radius);
      if (!g) return std::unexpected(g.error());
      shape.geometry = std::move(*g);
    } else {
      // The name is copied into a string because `name` is only a view into the input buffer.
      return std::unexpected(Err::UnsupportedShape{t, std::string(name)});
    }
    shape.holder = *holder;
    shape.index = t;
    data.shapes.push_back(std::move(shape));
  }
  return data;
}

namespace {

// The first part with a body along the holder's chain of first part references.
std::optional<uint32_t> chain_body(const PhysicsData& data, uint32_t shape) {
  if (shape >= data.shapes.size()) return std::nullopt;
  std::optional<uint32_t> link = data.shapes[shape].holder;
  // A part may refer to itself or to an earlier link, so the walk is limited to as many steps as
  // there are parts; a longer chain must have repeated one. If part 5 has no body and its first
  // part reference is 2, part 2's body is the answer.
  for (size_t step = 0; step < data.parts.size(); ++step) {
    if (!link || *link >= data.parts.size()) return std::nullopt;
    const PhysicsPart& part = data.parts[*link];
    if (part.body) return part.body;
    link = part.first_part;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> resolve_body_shape_ref(const PhysicsData& data, uint32_t shape) {
  return chain_body(data, shape);
}

std::optional<uint32_t> resolve_body_shape(const PhysicsData& data, uint32_t shape) {
  auto body = chain_body(data, shape);
  if (!body) return std::nullopt;
  // Finds the first part in table order with that body, which need not be the part where the chain
  // ended. If the chain stops at part 4 with body 2 and part 1 also has body 2, part 1's node is
  // returned.
  for (const PhysicsPart& part : data.parts) {
    if (part.body == body) return part.node;
  }
  return std::nullopt;
}

}  // namespace kq::assets
