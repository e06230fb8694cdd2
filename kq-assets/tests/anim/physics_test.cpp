/*
 * Builds physics blobs with PhysicsBlobBuilder, reads them with read_physics_shapes and compares
 * either the decoded records or the exact error. A blob is a 48-byte header, a packfile holding
 * the shape objects, and then the part, body and shape records that refer to one another by byte
 * offset. Most fault tests start from a valid blob and damage one field, because the reader
 * returns the first fault it meets. The last tests follow decoded parts from a shape to its body
 * and check the error texts.
 */
#include "kq-assets/anim/physics.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/physics_builder.hpp"

namespace kq::assets {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PhysicsError. Inside the unnamed namespace below it would not be found.
inline void PrintTo(const PhysicsError& e, std::ostream* os) { *os << kq::debug(e); }

namespace {

using testing::PhysicsBlobBuilder;
using E = PhysicsError;
using Part = PhysicsBlobBuilder::Part;

// One body and one part holding each shape added.
PhysicsBlobBuilder with_parts(PhysicsBlobBuilder b, uint32_t shapes) {
  b.bodies.push_back({.mass = 12.5f});
  // The reader rejects a shape that no part holds, so each shape needs a part before a test can
  // reach any other result. Nodes start at 10 to keep them distinct from part indices.
  for (uint32_t t = 0; t < shapes; ++t) {
    b.parts.push_back(Part{.node = 10 + t, .body = 0, .shape = t});
  }
  return b;
}

TEST(PhysicsShapes, EmptyBlobReads) {
  PhysicsBlobBuilder b;
  auto r = read_physics_shapes(b.build().bytes);
  ASSERT_TRUE(r) << kq::display(r.error());
  EXPECT_TRUE(r->parts.empty());
  EXPECT_TRUE(r->bodies.empty());
  EXPECT_TRUE(r->shapes.empty());
  EXPECT_EQ(r->version, 57u);
}

TEST(PhysicsShapes, HeaderFaults) {
  PhysicsBlobBuilder b;
  auto bytes = b.build().bytes;
  auto v56 = bytes;
  // The version is the first little-endian word, so changing its low byte turns 57 into 56.
  v56[0] = 56;
  auto r = read_physics_shapes(v56);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), E::BadVersion{56});

  auto short_header = bytes;
  // 46 bytes cut the header's last word, which starts at 44. The error names that word's offset
  // and width, not the whole header.
  short_header.resize(46);
  r = read_physics_shapes(short_header);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::Truncated{44, 4}));

  auto short_pack = bytes;
  // The header is complete here, so the error covers the whole packfile: it starts at 48 and needs
  // the remaining bytes of the full blob.
  short_pack.resize(60);
  r = read_physics_shapes(short_pack);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::Truncated{48, static_cast<uint32_t>(bytes.size() - 48)}));

  auto bad_pack = bytes;
  // Damages the first byte of the packfile. Its own error is wrapped in E::Packfile and its text
  // gets a "packfile: " prefix.
  bad_pack[48] = 0;
  r = read_physics_shapes(bad_pack);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().as<E::Packfile>());
  EXPECT_EQ(kq::display(r.error()).rfind("packfile: not a packfile", 0), 0u);

  // Counts beyond the data fail before any record is read.
  auto counts = bytes;
  // This many records need more bytes than 32 bits can express, so the reported length stops at
  // 0xFFFFFFFF instead of wrapping to a small number that might fit. The offset is the end of the
  // blob, where the records of an empty blob would start.
  testing::patch_u32(counts, 8, 0x40000000u);
  r = read_physics_shapes(counts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::Truncated{static_cast<uint32_t>(bytes.size()), 0xFFFFFFFFu}));
}

TEST(PhysicsShapes, EveryShapeKindDecodes) {
  PhysicsBlobBuilder b;
  b.add_box({1, 2, 3}, 0.05f);
  b.add_sphere(0.75f);
  b.add_capsule({0, 0, 0}, {0, 2, 0}, 0.5f);
  // 5 vertices: the fifth sits in lane 0 of the second block.
  b.add_convex({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 6, 7}},
               {{1, 0, 0, -1}, {0, 0, -1, 0}}, 0.1f);
  // A triangle is three pool indices followed by its value. The second subpart keeps the default
  // offset and scale, and entry 1 is chosen so that it decodes to (2, 4, 6) under both subparts.
  b.add_mopp_mesh({{.offset = {1, 2, 3, 0},
                    .scale = {0.5f, 0.5f, 0.5f, 0},
                    .triangles = {{0, 1, 2, 7}, {2, 1, 0, 8}}},
                   {.triangles = {{1, 1, 1, 9}}}},
                  {{{0, 65535, 1}}, {{2, 4, 6}}, {{10, 20, 30}}}, 0.25f);
  b = with_parts(std::move(b), 5);
  b.parts[0].translation = {1, 2, 3};
  // Deliberately not of unit length: the reader has to hand the rotation back as stored.
  b.parts[0].rotation = {0, 0, 0, 2};
  b.parts[0].word8 = 8;
  b.parts[0].word12 = 12;
  b.header_word1 = 1;
  b.header_word7 = 7;
  auto built = b.build();
  auto r = read_physics_shapes(built.bytes);
  ASSERT_TRUE(r) << kq::display(r.error());
  ASSERT_EQ(r->shapes.size(), 5u);
  EXPECT_EQ(r->header_word1, 1u);
  EXPECT_EQ(r->header_word7, 7u);
  EXPECT_EQ(r->bodies.at(0).mass, 12.5f);
  const PhysicsPart& p0 = r->parts.at(0);
  EXPECT_EQ(p0.translation, (PhysVec3{1, 2, 3}));
  EXPECT_EQ(p0.rotation, (PhysVec4{0, 0, 0, 2}));
  EXPECT_EQ(p0.word8, 8u);
  EXPECT_EQ(p0.word12, 12u);
  EXPECT_EQ(p0.node, 10u);
  EXPECT_EQ(p0.body, std::optional<uint32_t>(0));
  EXPECT_EQ(p0.shape, std::optional<uint32_t>(0));
  EXPECT_EQ(p0.first_part, std::nullopt);

  EXPECT_EQ(r->shapes[0].geometry, ShapeGeometryKind(ShapeBox{{1, 2, 3}}));
  EXPECT_EQ(r->shapes[0].radius, 0.05f);
  EXPECT_EQ(r->shapes[1].geometry, ShapeGeometryKind(ShapeSphere{}));
  EXPECT_EQ(r->shapes[1].radius, 0.75f);
  EXPECT_EQ(r->shapes[2].geometry, ShapeGeometryKind(ShapeCapsule{{0, 0, 0}, {0, 2, 0}}));
  const auto* convex = std::get_if<ShapeConvexVertices>(&r->shapes[3].geometry);
  ASSERT_TRUE(convex);
  ASSERT_EQ(convex->vertices.size(), 5u);
  EXPECT_EQ(convex->vertices[1], (PhysVec3{1, 0, 0}));
  // Vertices are stored four to a block, so index 4 is the first one to come from the second
  // block.
  EXPECT_EQ(convex->vertices[4], (PhysVec3{5, 6, 7}));
  EXPECT_EQ(convex->planes, (std::vector<PhysVec4>{{1, 0, 0, -1}, {0, 0, -1, 0}}));

  const auto* mesh = std::get_if<ShapeMesh>(&r->shapes[4].geometry);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(r->shapes[4].radius, 0.25f);
  EXPECT_EQ(r->shapes[4].holder, 4u);
  EXPECT_EQ(r->shapes[4].index, 4u);
  // Pool index 0 decodes to (1, 32769.5, 3.5); one vertex per pool entry within a subpart,
  // and the second subpart decodes its own copy of entry 1.
  ASSERT_EQ(mesh->vertices.size(), 4u);
  // Decoding is offset + scale * entry for each axis: 1 + 0.5 * 0, 2 + 0.5 * 65535 and 3 + 0.5 *
  // 1. The entries have to be read as unsigned, or 65535 would become -1.
  EXPECT_EQ(mesh->vertices[0], (PhysVec3{1, 32769.5f, 3.5f}));
  EXPECT_EQ(mesh->vertices[1], (PhysVec3{2, 4, 6}));
  EXPECT_EQ(mesh->vertices[3], mesh->vertices[1]);
  // The second subpart's triangle names pool entry 1 three times. That subpart's copy is the
  // fourth vertex, so the indices become 3, 3, 3.
  EXPECT_EQ(mesh->triangles, (std::vector<std::array<uint32_t, 3>>{{0, 1, 2}, {2, 1, 0}, {3, 3, 3}}));
  EXPECT_EQ(mesh->triangle_values, (std::vector<uint16_t>{7, 8, 9}));
  EXPECT_EQ(r->shapes[4].raw[0], 0x400u);
  // raw starts after the 4-byte marker, so raw[16] is the word at record offset 4 + 16 * 4 = 68,
  // the field that MeshPoolLimits patches.
  EXPECT_EQ(r->shapes[4].raw[16], 3u);  // the pool count
}

TEST(PhysicsShapes, HolderIsTheFirstPartNamingTheShape) {
  PhysicsBlobBuilder b;
  b.add_sphere(1);
  b.parts.push_back(Part{.node = 1});
  b.parts.push_back(Part{.node = 2, .shape = 0});
  b.parts.push_back(Part{.node = 3, .shape = 0});
  auto r = read_physics_shapes(b.build().bytes);
  ASSERT_TRUE(r) << kq::display(r.error());
  // The holder is a part index, not a node: part 0 has no shape, and part 1 comes before part 2.
  EXPECT_EQ(r->shapes[0].holder, 1u);
}

TEST(PhysicsShapes, RecordFaults) {
  using Built = PhysicsBlobBuilder::Built;
  // Offsets are known only after the build, so both the change and the expected error are
  // functions of Built.
  struct Case {
    const char* what;
    void (*change)(std::vector<uint8_t>&, const Built&);
    E (*want)(const Built&);
  };
  // The lambdas for the expected error spell out their return type. Without it they would return
  // the error's own struct and would not convert to a pointer to a function returning E.
  const Case cases[] = {
      {"part marker", [](auto& b, auto& m) { testing::patch_u32(b, m.part(0), 1); },
       [](const Built& m) -> E { return E::BadMarker{m.part(0), 0xAAAAAAAAu}; }},
      {"part end marker", [](auto& b, auto& m) { testing::patch_u32(b, m.part(0) + 64, 1); },
       [](const Built& m) -> E { return E::BadMarker{m.part(0) + 64, 0xBBBBBBBBu}; }},
      {"body end marker", [](auto& b, auto& m) { testing::patch_u32(b, m.body(0) + 104, 1); },
       [](const Built& m) -> E { return E::BadMarker{m.body(0) + 104, 0xDDDDDDDDu}; }},
      {"shape marker", [](auto& b, auto& m) { testing::patch_u32(b, m.shape(1), 1); },
       [](const Built& m) -> E { return E::BadMarker{m.shape(1), 0xEEEEEEEEu}; }},
      {"shape reference inside a record",
       [](auto& b, auto& m) { testing::patch_u32(b, m.part(0) + 44, m.shape(0) + 4); },
       [](const Built& m) -> E { return E::BadReference{m.part(0) + 44, m.shape(0) + 4, "shape"}; }},
      {"body reference past the bodies",
       [](auto& b, auto& m) { testing::patch_u32(b, m.part(1) + 40, m.body(1)); },
       [](const Built& m) -> E { return E::BadReference{m.part(1) + 40, m.body(1), "body"}; }},
      {"part reference before the parts",
       [](auto& b, auto& m) { testing::patch_u32(b, m.part(1) + 56, 12); },
       [](const Built& m) -> E { return E::BadReference{m.part(1) + 56, 12, "part"}; }},
      {"shape out of order", [](auto& b, auto& m) { testing::patch_u32(b, m.shape(1) + 100, 3); },
       [](const Built&) -> E { return E::BadShape{1, "record out of order"}; }},
      {"shape record tail", [](auto& b, auto& m) { testing::patch_u32(b, m.shape(0) + 104, 0); },
       [](const Built&) -> E { return E::BadShape{0, "record out of order"}; }},
      {"no holder", [](auto& b, auto& m) { testing::patch_u32(b, m.part(1) + 44, 0xFFFFFFFFu); },
       [](const Built&) -> E { return E::BadShape{1, "no part holds it"}; }},
  };
  for (const auto& c : cases) {
    PhysicsBlobBuilder b;
    // Two shapes and two parts let a case damage record 1 while record 0 stays valid. There is one
    // body, so body(1) is the first offset past the bodies.
    b.add_sphere(1);
    b.add_sphere(2);
    b = with_parts(std::move(b), 2);
    auto built = b.build();
    c.change(built.bytes, built);
    auto r = read_physics_shapes(built.bytes);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.want(built)) << c.what;
  }
}

TEST(PhysicsShapes, ContentsAndShapeObjectFaults) {
  {
    PhysicsBlobBuilder b;
    b.contents_class = "hkRootLevelContainer";
    auto r = read_physics_shapes(b.build().bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), E::Malformed{"contents is not a WpArray"});
    // An empty class name must give the same error as a wrong one.
    b.contents_class = "";
    r = read_physics_shapes(b.build().bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), E::Malformed{"contents is not a WpArray"});
    // A contents section index past the packfile's sections (the packfile starts at 48).
    b.contents_class = "WpArray";
    auto bytes = b.build().bytes;
    testing::patch_u32(bytes, 48 + 24, 9);
    r = read_physics_shapes(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), E::Packfile{PackfileError::NoSection{9}});
  }
  {
    // A WpArray of 5 pointers with a header shape count of 4.
    PhysicsBlobBuilder b;
    for (int i = 0; i < 5; ++i) b.add_sphere(1);
    // Overrides the count the builder would write. With four parts each shape counted by the
    // header has a holder, so the array length is the one thing that disagrees.
    b.shape_count = 4;
    b = with_parts(std::move(b), 4);
    auto r = read_physics_shapes(b.build().bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), E::Malformed{"WpArray length differs from the header"});
    EXPECT_EQ(kq::display(r.error()), "WpArray length differs from the header");
  }
  struct Case {
    const char* what;
    void (*add)(PhysicsBlobBuilder&);
    E want;
  };
  // Each case adds a single faulty shape object, so the errors name shape 0. Truncated offsets
  // here count from the start of the objects' section, not from the start of the blob.
  const Case cases[] = {
      {"null pointer", [](PhysicsBlobBuilder& b) { b.add_null_shape(); },
       E::BadShape{0, "null shape pointer"}},
      {"no class", [](PhysicsBlobBuilder& b) { b.add_object("", 32); },
       E::BadShape{0, "shape has no class"}},
      {"unsupported", [](PhysicsBlobBuilder& b) { b.add_object("hkpCylinderShape", 64); },
       E::UnsupportedShape{0, "hkpCylinderShape"}},
      {"convex with too few blocks",
       [](PhysicsBlobBuilder& b) {
         // Eight vertices fill two blocks of four, and the last argument claims nine.
         b.add_convex({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, {}, 0, 9);
       },
       E::BadShape{0, "more vertices than blocks hold"}},
      {"mopp without child",
       [](PhysicsBlobBuilder& b) {
         b.add_mopp_mesh({}, {}, 0);
         // With no subparts and no pool, the last local entry is the link from the MOPP to its
         // child, so removing it leaves the MOPP without one.
         b.pack.section(b.objects).local.pop_back();
       },
       E::BadShape{0, "MOPP without a child"}},
      {"mopp child of another class",
       [](PhysicsBlobBuilder& b) { b.add_mopp_mesh({}, {}, 0, "WpMeshShape32"); },
       E::BadShape{0, "MOPP child is not a WpMeshShape16"}},
      {"mopp child without class", [](PhysicsBlobBuilder& b) { b.add_mopp_mesh({}, {}, 0, ""); },
       E::BadShape{0, "MOPP child is not a WpMeshShape16"}},
      {"triangle past the pool",
       [](PhysicsBlobBuilder& b) {
         // The pool has entries 0 and 1, so index 2 is the first one out of range.
         b.add_mopp_mesh({{.triangles = {{0, 1, 2, 7}}}}, {{{0, 0, 0}}, {{1, 1, 1}}}, 0);
       },
       E::BadShape{0, "triangle index past the vertex pool"}},
      {"array without data",
       [](PhysicsBlobBuilder& b) {
         b.add_mopp_mesh({{.triangles = {{0, 0, 0, 7}}}}, {{{0, 0, 0}}}, 0);
         // Here the mesh has arrays, so the last local entry is an array's data pointer. The count
         // stays above 0 with nothing to point at.
         b.pack.section(b.objects).local.pop_back();
       },
       E::Malformed{"array without data"}},
      // The object is the section's first, so its vertex blocks follow it at 96.
      {"array longer than 32 bits",
       [](PhysicsBlobBuilder& b) {
         const uint32_t at = b.add_convex({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, 0);
         // The word at 68 is the block count. 0x05555556 blocks of 48 bytes are 2^32 + 32 bytes;
         // in 32 bits that would wrap to 32 and pass a bounds check.
         b.pack.data(b.objects).patch_u32(at + 68, 0x05555556u);
       },
       E::Malformed{"array too long"}},
      {"array past its section",
       [](PhysicsBlobBuilder& b) {
         const uint32_t at = b.add_convex({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, 0);
         // 1000 blocks fit in 32 bits, so this gets past the length check and fails on the
         // section's end, 48000 bytes being needed from 96.
         b.pack.data(b.objects).patch_u32(at + 68, 1000);
       },
       E::Truncated{96, 48 * 1000}},
      {"array field past the object's section",
       [](PhysicsBlobBuilder& b) { b.add_object("hkpConvexVerticesShape", 64); },
       E::Truncated{68, 4}},
  };
  for (const auto& c : cases) {
    PhysicsBlobBuilder b;
    c.add(b);
    // The part is added after the faulty object so that shape 0 has a holder and the object itself
    // is what gets reported.
    b = with_parts(std::move(b), 1);
    auto r = read_physics_shapes(b.build().bytes);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what;
  }
}

TEST(PhysicsShapes, ConvexOfEightVerticesUsesBothBlocks) {
  PhysicsBlobBuilder b;
  std::vector<PhysicsBlobBuilder::Vec3> v;
  // Each axis has its own range of values, so swapped axes or lanes show up. Vertex 7 sits in lane
  // 3 of block 1, the last lane in use.
  for (int i = 0; i < 8; ++i) v.push_back({float(i), float(10 + i), float(20 + i)});
  b.add_convex(v, {}, 0);
  b = with_parts(std::move(b), 1);
  auto r = read_physics_shapes(b.build().bytes);
  ASSERT_TRUE(r) << kq::display(r.error());
  const auto& c = std::get<ShapeConvexVertices>(r->shapes[0].geometry);
  ASSERT_EQ(c.vertices.size(), 8u);
  EXPECT_EQ(c.vertices[7], (PhysVec3{7, 17, 27}));
  EXPECT_EQ(c.vertices[4], (PhysVec3{4, 14, 24}));
}

TEST(PhysicsShapes, MeshPoolLimits) {
  PhysicsBlobBuilder b;
  b.add_mopp_mesh({}, {{{0, 0, 0}}}, 0);
  b = with_parts(std::move(b), 1);
  auto built = b.build();
  auto big = built.bytes;
  // One more than 2^20, the largest pool accepted. The limit is checked before the bounds,
  // otherwise this would come back as Truncated.
  testing::patch_u32(big, built.shape(0) + 68, 1048577);
  auto r = read_physics_shapes(big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::BadShape{0, "vertex pool too large"}));
  EXPECT_EQ(kq::display(r.error()), "shape 0: vertex pool too large");
  auto past = built.bytes;
  // Exactly 2^20 passes the limit and then fails on the data: three 16-bit values per entry need 6
  // * 1048576 bytes from the pool's offset.
  testing::patch_u32(past, built.shape(0) + 68, 1048576);
  const uint32_t pool = testing::peek_u32(past, built.shape(0) + 76);
  r = read_physics_shapes(past);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::Truncated{pool, 6 * 1048576}));
}

TEST(PhysicsShapes, BodyChains) {
  PhysicsBlobBuilder b;
  b.add_sphere(1);
  b.add_sphere(1);
  b.add_sphere(1);
  b.bodies.resize(2);
  // Part 0 carries body 1; part 1 (holding shape 0) links to part 2, which links to part 3
  // with body 1. Parts 4 and 5 (holding shape 1) link to each other without a body.
  b.parts = {
      Part{.node = 100, .body = 1},
      Part{.node = 101, .shape = 0, .first_part = 2},
      Part{.node = 102, .first_part = 3},
      Part{.node = 103, .body = 1},
      Part{.node = 104, .shape = 1, .first_part = 5},
      Part{.node = 105, .first_part = 4},
      Part{.node = 106, .shape = 2},
  };
  auto r = read_physics_shapes(b.build().bytes);
  ASSERT_TRUE(r) << kq::display(r.error());
  // The walk goes from holder part 1 over part 2 to part 3, the first one with a body, and returns
  // that body's index.
  EXPECT_EQ(resolve_body_shape_ref(*r, 0), std::optional<uint32_t>(1));
  // Returns the node of the first part that carries body 1. That is part 0 with node 100, although
  // the walk itself ended at part 3 with node 103.
  EXPECT_EQ(resolve_body_shape(*r, 0), std::optional<uint32_t>(100));
  EXPECT_EQ(resolve_body_shape_ref(*r, 1), std::nullopt);  // a loop without a body
  EXPECT_EQ(resolve_body_shape(*r, 1), std::nullopt);
  EXPECT_EQ(resolve_body_shape_ref(*r, 2), std::nullopt);  // the chain ends
  EXPECT_EQ(resolve_body_shape(*r, 3), std::nullopt);      // no such shape
}

TEST(PhysicsShapes, ErrorTexts) {
  struct Case {
    E e;
    const char* text;
  };
  // Offsets and markers print in hexadecimal, while lengths, versions and shape indices print in
  // decimal.
  const Case cases[] = {
      {E::Truncated{0x30, 8}, "physics data truncated: needed 8 bytes at offset 0x30"},
      {E::BadVersion{56}, "unsupported physics data version 56, expected 57"},
      {E::BadMarker{0x40, 0xAAAAAAAAu}, "record marker at 0x40 is not 0xaaaaaaaa"},
      {E::BadReference{0x6c, 0x70, "shape"}, "shape reference at 0x6c (0x70) is not a shape record"},
      {E::UnsupportedShape{2, "hkpCylinderShape"},
       "shape 2 has the unsupported class \"hkpCylinderShape\""},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::display(c.e), c.text);
}

}  // namespace
}  // namespace kq::assets
