/*
 * Collects shape objects in one packfile section and joins them with part, body and shape records
 * into a physics blob. Each add call for a shape appends an entry to `shapes_`, whose position is
 * the index that parts use, and the calls that make an object also write it to the `objects`
 * section. build adds the contents section to a copy of the packfile, then writes a 48-byte
 * header, the packfile, parts, bodies, shape records and vertex pools in that order. Record
 * offsets count from the start of the blob.
 */
#include "kq-assets/testing/physics_builder.hpp"

namespace kq::assets::testing {

PhysicsBlobBuilder::PhysicsBlobBuilder() {
  objects = pack.add_section("__data__");
  // Creating the class-name section now means later set_class calls add no section, so writer
  // references held by the add methods stay valid.
  pack.class_section();
}

uint32_t PhysicsBlobBuilder::add_object(const std::string& class_name, uint32_t size,
                                        float radius) {
  LeWriter& d = pack.data(objects);
  d.align(16);
  const uint32_t at = d.zeros(size);
  // The radius field ends at +20, so an object with a smaller `size` is grown by this patch: a
  // size of 8 ends up taking 20 bytes.
  d.patch_f32(at + 16, radius);
  if (!class_name.empty()) pack.set_class(objects, at, class_name);
  shapes_.push_back({at, {}, false});
  return at;
}

// The entry still takes a shape index and gets a shape record, but build leaves its list slot zero
// with no fixup.
void PhysicsBlobBuilder::add_null_shape() { shapes_.push_back({std::nullopt, {}, false}); }

uint32_t PhysicsBlobBuilder::add_box(Vec3 half, float radius) {
  const uint32_t at = add_object("hkpBoxShape", 48, radius);
  for (int i = 0; i < 3; ++i) pack.data(objects).patch_f32(at + 32 + 4 * i, half[i]);
  return at;
}

uint32_t PhysicsBlobBuilder::add_sphere(float radius) {
  return add_object("hkpSphereShape", 32, radius);
}

uint32_t PhysicsBlobBuilder::add_capsule(Vec3 a, Vec3 b, float radius) {
  const uint32_t at = add_object("hkpCapsuleShape", 64, radius);
  for (int i = 0; i < 3; ++i) {
    pack.data(objects).patch_f32(at + 32 + 4 * i, a[i]);
    pack.data(objects).patch_f32(at + 48 + 4 * i, b[i]);
  }
  return at;
}

uint32_t PhysicsBlobBuilder::add_convex(const std::vector<Vec3>& vertices,
                                        const std::vector<Vec4>& planes, float radius,
                                        std::optional<uint32_t> vertex_count) {
  const uint32_t at = add_object("hkpConvexVerticesShape", 96, radius);
  LeWriter& d = pack.data(objects);
  // Rounds up to blocks of four vertices, so 5 vertices need 2 blocks. A given `vertex_count`
  // changes only the count field, not the blocks.
  const uint32_t nblocks = static_cast<uint32_t>((vertices.size() + 3) / 4);
  d.patch_u32(at + 68, nblocks);
  d.patch_u32(at + 76, vertex_count.value_or(static_cast<uint32_t>(vertices.size())));
  d.patch_u32(at + 84, static_cast<uint32_t>(planes.size()));
  d.align(16);
  const uint32_t blocks = d.size();
  // Each 48-byte block holds four x values, then four y, then four z. Lanes past the last vertex
  // are zero, so with 5 vertices the second block has one used lane and three empty ones.
  for (uint32_t b = 0; b < nblocks; ++b) {
    for (int k = 0; k < 3; ++k) {
      for (uint32_t lane = 0; lane < 4; ++lane) {
        const uint32_t i = 4 * b + lane;
        d.f32(i < vertices.size() ? vertices[i][k] : 0.0f);
      }
    }
  }
  const uint32_t plane_data = d.size();
  for (const auto& p : planes) {
    for (float v : p) d.f32(v);
  }
  // The pointers are set only for lists with entries; otherwise the fixup would point at whatever
  // is appended next.
  if (nblocks) pack.local_fixup(objects, at + 64, blocks);
  if (!planes.empty()) pack.local_fixup(objects, at + 80, plane_data);
  return at;
}

uint32_t PhysicsBlobBuilder::add_mopp_mesh(const std::vector<Subpart>& subparts,
                                           const std::vector<Pool>& pool, float radius_slot,
                                           std::string child_class) {
  const uint32_t at = add_object("hkpMoppBvTreeShape", 64, 0.05f);
  // add_object has just pushed this shape's entry, so back() is the right one. The child below is
  // placed directly in the data and gets no entry, so it takes no shape index.
  shapes_.back().pool = pool;
  shapes_.back().mesh = true;
  LeWriter& d = pack.data(objects);
  d.align(16);
  const uint32_t child = d.zeros(48);
  d.patch_f32(child + 24, radius_slot);
  d.patch_u32(child + 32, static_cast<uint32_t>(subparts.size()));
  if (!child_class.empty()) pack.set_class(objects, child, child_class);
  LeWriter& w = pack.data(objects);
  pack.local_fixup(objects, at + 52, child);
  w.align(16);
  const uint32_t table = w.zeros(48 * static_cast<uint32_t>(subparts.size()));
  if (!subparts.empty()) pack.local_fixup(objects, child + 28, table);
  // Triangles go after the whole 48-byte record table, 8 bytes each. With 3 and 1 triangles in two
  // subparts, the table takes 96 bytes and the runs start at table + 96 and table + 120.
  for (size_t s = 0; s < subparts.size(); ++s) {
    const uint32_t sp = table + 48 * static_cast<uint32_t>(s);
    for (int k = 0; k < 4; ++k) {
      w.patch_f32(sp + 4 * k, subparts[s].offset[k]);
      w.patch_f32(sp + 16 + 4 * k, subparts[s].scale[k]);
    }
    w.patch_u32(sp + 36, static_cast<uint32_t>(subparts[s].triangles.size()));
    const uint32_t tris = w.size();
    for (const auto& t : subparts[s].triangles) {
      w.u16(t.a);
      w.u16(t.b);
      w.u16(t.c);
      w.u16(t.value);
    }
    if (!subparts[s].triangles.empty()) pack.local_fixup(objects, sp + 32, tris);
  }
  return at;
}

PhysicsBlobBuilder::Built PhysicsBlobBuilder::build() const {
  // The contents object: a WpArray in its own section, its list pointing at the shapes
  // through global fixups.
  PackfileBuilder pf = pack;
  // The section goes into the copy, so build can be called again without piling up contents
  // sections.
  const uint32_t cs = pf.add_section("__contents__");
  LeWriter& d = pf.data(cs);
  const uint32_t obj = d.zeros(32);
  d.patch_u32(obj + 12, static_cast<uint32_t>(shapes_.size()));
  d.patch_u32(obj + 16, static_cast<uint32_t>(shapes_.size()));
  const uint32_t list = d.zeros(4 * static_cast<uint32_t>(shapes_.size()));
  if (!shapes_.empty()) pf.local_fixup(cs, obj + 8, list);
  for (size_t t = 0; t < shapes_.size(); ++t) {
    if (shapes_[t].object) {
      pf.global_fixup(cs, list + 4 * static_cast<uint32_t>(t), objects, *shapes_[t].object);
    }
  }
  if (!contents_class.empty()) pf.set_class(cs, obj, contents_class);
  // Must follow set_class, whose virtual fixup supplies the contents class written in the packfile
  // header.
  pf.set_contents(cs, obj);
  const std::vector<uint8_t> packfile = pf.build();

  const auto A = static_cast<uint32_t>(parts.size());
  const auto B = static_cast<uint32_t>(bodies.size());
  const auto C = static_cast<uint32_t>(shapes_.size());
  Built out;
  // With a 1000-byte packfile, 2 parts, 1 body and 1 shape, the parts start at 1048, bodies at
  // 1184, shapes at 1292 and pools at 1400. The factors 68 and 108 must match the words written
  // per record below and the helpers in Built.
  out.parts_start = 48 + static_cast<uint32_t>(packfile.size());
  out.bodies_start = out.parts_start + 68 * A;
  out.shapes_start = out.bodies_start + 108 * B;
  uint32_t pools = out.shapes_start + 108 * C;

  LeWriter w;
  for (uint32_t v : {57u, header_word1, A, B, shape_count.value_or(C), header_word5,
                     header_word6, header_word7, static_cast<uint32_t>(packfile.size()), 0u, 0u,
                     0u}) {
    w.u32(v);
  }
  w.raw(packfile);
  // Turns a list index into a blob offset. The index is not checked against the list, so a test
  // can point past the end.
  auto ref = [](std::optional<uint32_t> idx, uint32_t start, uint32_t size) {
    return idx ? start + size * *idx : 0xFFFFFFFFu;
  };
  for (const Part& p : parts) {
    w.u32(0xAAAAAAAAu);
    for (float v : p.translation) w.f32(v);
    for (float v : p.rotation) w.f32(v);
    w.u32(p.word8);
    w.u32(p.node);
    w.u32(ref(p.body, out.bodies_start, 108));
    w.u32(ref(p.shape, out.shapes_start, 108));
    w.u32(p.word12);
    w.u32(ref(p.first_part, out.parts_start, 68));
    w.u32(ref(p.second_part, out.parts_start, 68));
    w.u32(ref(p.third_part, out.parts_start, 68));
    w.u32(0xBBBBBBBBu);
  }
  for (const Body& b : bodies) {
    w.u32(0xCCCCCCCCu);
    for (float v : b.matrix) w.f32(v);
    for (float v : b.vector3) w.f32(v);
    w.f32(b.mass);
    for (float v : b.vector4) w.f32(v);
    for (uint32_t v : b.words) w.u32(v);
    w.u32(0xDDDDDDDDu);
  }
  std::vector<uint32_t> pool_at;
  for (uint32_t t = 0; t < C; ++t) {
    pool_at.push_back(pools);
    // Moves on by 6 bytes per pool entry, so a pool is only sure to start at a multiple of 2 from
    // the first, and an empty pool shares its offset with the next one.
    pools += 6 * static_cast<uint32_t>(shapes_[t].pool.size());
    w.u32(0xEEEEEEEEu);
    std::array<uint32_t, 24> raw{};
    for (uint32_t k = 0; k < 24; ++k) raw[k] = 0x100 * t + k;  // recognisable filler
    // Field offsets count from the record start, while `raw` begins after the 4-byte marker, hence
    // the subtraction: +68 is raw[16] and +76 is raw[18]. These must come after the filler loop,
    // which would overwrite them.
    raw[(68 - 4) / 4] = static_cast<uint32_t>(shapes_[t].pool.size());
    raw[(76 - 4) / 4] = pool_at.back();
    for (uint32_t v : raw) w.u32(v);
    w.u32(t);
    w.u32(0xFFFFFFFFu);
  }
  // The pools must be written in the same shape order as the offsets handed out above.
  for (uint32_t t = 0; t < C; ++t) {
    for (const Pool& p : shapes_[t].pool) {
      for (uint16_t q : p.q) w.u16(q);
    }
  }
  out.bytes = std::move(w.bytes);
  return out;
}

}  // namespace kq::assets::testing
