// Small scenes on the real device, read back and checked at chosen pixels: flat colours,
// interpolated vertex colours, textures (sRGB and linear), depth order, blending, the water
// run, instances and skinning. The view and projection are the identity, so positions are
// clip coordinates and the pixel centres are known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "kq-render/tests/fixtures.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/picture.hpp"
#include "kq-render/texture.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {
namespace {

constexpr std::uint32_t W = 32, H = 16;

int srgb_byte(float linear) {
  float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<int>(std::lround(std::clamp(s, 0.0f, 1.0f) * 255.0f));
}
float srgb_to_linear(int byte) {
  float s = byte / 255.0f;
  return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

struct Rgb8 {
  int r, g, b;
};
::testing::AssertionResult near(const std::vector<std::uint8_t>& img, std::uint32_t x,
                                std::uint32_t y, Rgb8 want) {
  const std::uint8_t* p = img.data() + (static_cast<std::size_t>(y) * W + x) * 4;
  if (std::abs(p[0] - want.r) <= 1 && std::abs(p[1] - want.g) <= 1 &&
      std::abs(p[2] - want.b) <= 1 && p[3] == 255)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel " << x << "," << y << " is (" << int(p[0]) << ", " << int(p[1]) << ", "
         << int(p[2]) << ", " << int(p[3]) << "), want (" << want.r << ", " << want.g << ", "
         << want.b << ")";
}
Rgb8 linear(float r, float g, float b) { return {srgb_byte(r), srgb_byte(g), srgb_byte(b)}; }

// Clip-space x of a pixel's centre.
float cx(std::uint32_t x) { return (x + 0.5f) / W * 2.0f - 1.0f; }

struct Vertex {
  float x, y, z;
  std::uint8_t c[4];
  float u, v;
};
static_assert(sizeof(Vertex) == 24);

// A cascade set covering the whole scene (light looking straight down the z axis).
ShadowCascades whole_scene_cascades() {
  ShadowCascades c;
  for (int i = 0; i < 4; ++i) {
    c.boxes[i] = {-10, 10, -10, 10, -10, 10};
    c.texels[i] = 0.001f;
    c.splits[i] = 10.0f * (i + 1);
    c.cascades[i] = identity_matrix();
  }
  return c;
}

VertexLayout colour_layout(VertexFormat colour) {
  return vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3},
                                      {Semantic::color(), colour},
                                      {Semantic::tex_coord(0), VertexFormat::Float2}})
      .value();
}

class Scene : public testing::OffscreenSuite<W, H> {
 protected:
  VertexBufferHandle buffer(const std::vector<Vertex>& v,
                            VertexFormat colour = VertexFormat::UByte4N) {
    std::vector<std::uint8_t> bytes(v.size() * sizeof(Vertex));
    std::memcpy(bytes.data(), v.data(), bytes.size());
    auto h = gpu().create_vertex_buffer({colour_layout(colour), static_cast<std::uint32_t>(v.size()), 0},
                                        std::span<const std::uint8_t>(bytes));
    EXPECT_TRUE(h);
    buffers_.push_back(*h);
    return *h;
  }

  TextureHandle texture(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool linear_values) {
    return texel_texture({r, g, b, 255}, linear_values);
  }

  static FrameDescription clip_space_frame() {
    FrameDescription d;
    d.view = identity_matrix();
    d.projection = identity_matrix();
    d.near = 0.0f;
    d.far = 1.0f;
    d.sky = {0, 0, 0, 0};
    return d;
  }

  std::vector<std::uint8_t> render(const std::vector<DrawRecord>& draws,
                                   const std::vector<std::vector<Mat4>>& skins = {}) {
    return render_frame(frame_, draws, skins);
  }

  static DrawRecord record(VertexBufferHandle vb, std::uint32_t count, std::uint32_t material) {
    DrawRecord r;
    r.vertex_buffer = vb;
    r.count = count;
    r.material = MaterialId{material};
    return r;
  }

  FrameDescription frame_ = clip_space_frame();
};

// A counter-clockwise quad as two triangles from (x0, y0) to (x1, y1) in clip space.
std::vector<Vertex> quad(float x0, float y0, float x1, float y1, float z,
                         std::array<std::uint8_t, 4> c = {255, 255, 255, 255}) {
  auto v = [&](float x, float y, float u, float t) {
    return Vertex{x, y, z, {c[0], c[1], c[2], c[3]}, u, t};
  };
  return {v(x0, y0, 0, 1), v(x1, y0, 1, 1), v(x1, y1, 1, 0),
          v(x0, y0, 0, 1), v(x1, y1, 1, 0), v(x0, y1, 0, 0)};
}

TEST_F(Scene, FlatColoursTexturesAndRowOrder) {
  MaterialDesc red;
  red.color = {1, 0, 0, 1};
  ASSERT_TRUE(gpu().create_material(MaterialId{1}, red));
  MaterialDesc srgb_tex;
  srgb_tex.texture = texture(0, 128, 255, false);
  ASSERT_TRUE(gpu().create_material(MaterialId{2}, srgb_tex));
  MaterialDesc linear_tex;
  linear_tex.texture = texture(0, 128, 255, true);
  linear_tex.color = {1, 1, 1, 1};
  ASSERT_TRUE(gpu().create_material(MaterialId{3}, linear_tex));

  // Top half red; bottom left the sRGB texture; bottom right the linear one.
  auto top = buffer(quad(-1, 0, 1, 1, 0.5f));
  auto bottom_left = buffer(quad(-1, -1, 0, 0, 0.5f));
  auto bottom_right = buffer(quad(0, -1, 1, 0, 0.5f));
  auto img = render({record(top, 6, 1), record(bottom_left, 6, 2), record(bottom_right, 6, 3)});
  EXPECT_TRUE(near(img, 3, 0, {255, 0, 0}));  // row 0 is the top of the picture
  EXPECT_TRUE(near(img, 30, 7, {255, 0, 0}));
  EXPECT_TRUE(near(img, 3, 15, {0, 128, 255}));  // sRGB texel decoded then encoded again
  EXPECT_TRUE(near(img, 20, 12, linear(0, 128.0f / 255, 1)));  // linear texel encoded
}

TEST_F(Scene, PictureIsTheFrameAsBinaryPpmTopRowFirst) {
  MaterialDesc red;
  red.color = {1, 0, 0, 1};
  ASSERT_TRUE(gpu().create_material(MaterialId{1}, red));
  MaterialDesc blue;
  blue.color = {0, 0, 1, 1};
  ASSERT_TRUE(gpu().create_material(MaterialId{5}, blue));
  auto top = buffer(quad(-1, 0, 1, 1, 0.5f));
  auto bottom = buffer(quad(-1, -1, 1, 0, 0.5f));
  render({record(top, 6, 1), record(bottom, 6, 5)});

  auto dir = std::filesystem::path(::testing::TempDir()) / "kq-picture";
  std::filesystem::create_directories(dir);
  auto path = dir / "shot.ppm";
  auto failed = write_picture(gpu(), path);
  ASSERT_FALSE(failed) << kq::display(*failed);
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string header = kq::format("P6\n{} {}\n255\n", W, H);
  ASSERT_EQ(bytes.size(), header.size() + W * H * 3);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  auto rgb = [&](std::uint32_t x, std::uint32_t y) {
    const char* p = bytes.data() + header.size() + (std::size_t{y} * W + x) * 3;
    return std::array<int, 3>{std::uint8_t(p[0]), std::uint8_t(p[1]), std::uint8_t(p[2])};
  };
  EXPECT_EQ(rgb(0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgb(W - 1, H - 1), (std::array<int, 3>{0, 0, 255}));

  // A folder that does not exist: the system's complaint under "writing <path>".
  auto missing = dir / "no-such-folder" / "shot.ppm";
  auto err = write_picture(gpu(), missing);
  ASSERT_TRUE(err);
  EXPECT_EQ(kq::format("{:#}", *err),
            kq::format("writing {}: No such file or directory", missing.string()));
  std::filesystem::remove_all(dir);
}

TEST_F(Scene, VertexColoursInterpolateAndSwizzle) {
  MaterialDesc vc;
  vc.vertex_color = true;
  ASSERT_TRUE(gpu().create_material(MaterialId{4}, vc));
  // A quad over the whole target whose colour runs from black at x = -1 to white at x = 1.
  std::vector<Vertex> v = quad(-1, -1, 1, 1, 0.5f);
  for (auto& p : v) {
    std::uint8_t k = p.x > 0 ? 255 : 0;
    p.c[0] = p.c[1] = p.c[2] = k;
  }
  auto ramp = buffer(v);
  // The same quad shape on the left half, stored blue-green-red-alpha: (0, 0, 255) in memory
  // is red once swizzled back.
  auto bgr = buffer(quad(-1, -1, -0.5f, 1, 0.75f, {0, 0, 255, 255}), VertexFormat::D3dColor);
  auto img = render({record(ramp, 6, 4), record(bgr, 6, 4)});
  for (std::uint32_t x : {10u, 16u, 21u, 31u}) {
    float t = (cx(x) + 1.0f) / 2.0f;
    float value = srgb_to_linear(static_cast<int>(std::lround(0.0f))) * (1 - t) + 1.0f * t;
    EXPECT_TRUE(near(img, x, 8, linear(value, value, value))) << x;
  }
  EXPECT_TRUE(near(img, 2, 3, {255, 0, 0}));
}

TEST_F(Scene, DepthOrderAndBlending) {
  MaterialDesc green;
  green.color = {0, 1, 0, 1};
  MaterialDesc blue;
  blue.color = {0, 0, 1, 1};
  MaterialDesc glass;
  glass.color = {1, 1, 1, 0.5f};
  glass.blend = BlendMode::translucent();
  MaterialDesc glow;
  glow.color = {1, 0, 0, 0.5f};
  glow.blend = BlendMode::additive();
  ASSERT_TRUE(gpu().create_material(MaterialId{5}, green));
  ASSERT_TRUE(gpu().create_material(MaterialId{6}, blue));
  ASSERT_TRUE(gpu().create_material(MaterialId{7}, glass));
  ASSERT_TRUE(gpu().create_material(MaterialId{8}, glow));
  // Reversed depth: larger z is nearer. The far green quad comes second and stays hidden.
  auto near_blue = buffer(quad(-1, -1, 0, 1, 0.8f));
  auto far_green = buffer(quad(-1, -1, 1, 1, 0.2f));
  auto glass_quad = buffer(quad(0.5f, -1, 1, 1, 0.9f));
  auto glow_quad = buffer(quad(-1, -1, -0.5f, 0, 0.9f));
  auto img = render({record(near_blue, 6, 6), record(far_green, 6, 5), record(glass_quad, 6, 7),
                     record(glow_quad, 6, 8)});
  EXPECT_TRUE(near(img, 12, 3, {0, 0, 255}));
  EXPECT_TRUE(near(img, 20, 3, {0, 255, 0}));
  EXPECT_TRUE(near(img, 28, 3, linear(0.5f, 1.0f, 0.5f)));  // half white over green
  EXPECT_TRUE(near(img, 2, 12, linear(0.5f, 0, 1)));        // half red added to blue
}

TEST_F(Scene, WaterIsDrawnInItsOwnPass) {
  MaterialDesc ground;
  ground.color = {1, 1, 0, 1};
  // Water lit by the ambient cube alone, with no reflection and no glint, so its colour follows
  // from the bed beneath it.
  MaterialDesc water;
  water.color = {0, 0.5f, 1, 1};
  water.water = true;
  water.lit = true;
  water.direct = {0, 0, 0};
  water.water_sky = 0.0f;
  ASSERT_TRUE(gpu().create_material(MaterialId{9}, ground));
  ASSERT_TRUE(gpu().create_material(MaterialId{10}, water));
  frame_.sun_color = {0, 0, 0};
  for (auto& face : frame_.ambient_cube) face = {0.5f, 0.5f, 0.5f};
  auto g = buffer(quad(-1, -1, 1, 1, 0.5f));
  auto w = buffer(quad(0, -1, 1, 1, 0.6f));
  auto img = render({record(g, 6, 9), record(w, 6, 10)});
  EXPECT_TRUE(near(img, 4, 4, {255, 255, 0}));
  // A bed 0.1 m beneath: shallow-water colour, and shore foam of 2 x 0.1 of the white map in
  // the ambient light.
  auto shallow = [](float deep) { return (deep * 0.5f) * 0.8f + 0.5f * 0.2f; };
  EXPECT_TRUE(near(img, 28, 4, linear(shallow(0.09f), shallow(0.30f), shallow(0.34f))));
  // Water only: the first pass draws the sky alone, then the water pass; with nothing beneath,
  // the water is deep and opaque in its own colour.
  auto only = render({record(w, 6, 10)});
  EXPECT_TRUE(near(only, 4, 4, {0, 0, 0}));
  EXPECT_TRUE(near(only, 28, 4, linear(0, 0.25f, 0.5f)));
}

TEST_F(Scene, InstancesAndSkinsMoveVertices) {
  MaterialDesc white;
  ASSERT_TRUE(gpu().create_material(MaterialId{11}, white));
  // A small quad in the top-left quarter, drawn twice: as is and moved right by 1.
  auto q = buffer(quad(-1, 0, -0.5f, 1, 0.5f));
  Mat4 moved = identity_matrix();
  moved[12] = 1.0f;
  DrawRecord inst = record(q, 6, 11);
  inst.instances = SkinRange{gpu().frame_number(), 0, 2};
  auto img = render({inst}, {{identity_matrix(), moved}});
  EXPECT_TRUE(near(img, 2, 2, {255, 255, 255}));
  EXPECT_TRUE(near(img, 18, 2, {255, 255, 255}));
  EXPECT_TRUE(near(img, 10, 2, {0, 0, 0}));
  EXPECT_TRUE(near(img, 2, 12, {0, 0, 0}));

  // Skinned: every vertex bound to bone 1 (of two), which moves it down by 1.
  VertexLayout skinned =
      vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3},
                                   {Semantic::blend_weight(), VertexFormat::UByte4N},
                                   {Semantic::blend_indices(), VertexFormat::UByte4}})
          .value();
  struct SkinVertex {
    float x, y, z;
    std::uint8_t w[4];
    std::uint8_t i[4];
  };
  std::vector<SkinVertex> sv;
  for (const Vertex& v : quad(-1, 0, -0.5f, 1, 0.5f)) sv.push_back({v.x, v.y, v.z, {255, 0, 0, 0}, {1, 0, 0, 0}});
  std::vector<std::uint8_t> bytes(sv.size() * sizeof(SkinVertex));
  std::memcpy(bytes.data(), sv.data(), bytes.size());
  auto sb = gpu().create_vertex_buffer({skinned, 6, 0}, std::span<const std::uint8_t>(bytes)).value();
  buffers_.push_back(sb);
  Mat4 down = identity_matrix();
  down[13] = -1.0f;
  DrawRecord skin = record(sb, 6, 11);
  FrameDescription d = clip_space_frame();
  ASSERT_TRUE(gpu().begin_frame(d));
  std::vector<Mat4> bones{identity_matrix(), down};
  auto range = gpu().set_skin(bones).value();
  skin.skin = range;
  ASSERT_TRUE(gpu().draw(skin));
  ASSERT_TRUE(gpu().end_frame());
  auto img2 = gpu().read_back_frame().value();
  EXPECT_TRUE(near(img2, 2, 12, {255, 255, 255}));
  EXPECT_TRUE(near(img2, 2, 2, {0, 0, 0}));
}

TEST_F(Scene, EachDrawKeepsItsOwnMatricesAroundAnInstancedDraw) {
  // Three draws in one frame: a plain quad, the same quad as two instances from a palette range
  // that does not start at 0, and an indexed quad with its own world matrix; each is placed by
  // its own block, and the instanced one counts its instances from 0.
  MaterialDesc white;
  ASSERT_TRUE(gpu().create_material(MaterialId{11}, white));
  auto top = buffer(quad(-1, 0, -0.5f, 1, 0.5f));
  auto bottom = buffer(quad(-1, -1, -0.5f, -0.5f, 0.5f));
  Mat4 moved = identity_matrix();
  moved[12] = 1.0f;
  Mat4 far_right = identity_matrix();
  far_right[12] = 1.5f;
  DrawRecord plain = record(bottom, 6, 11);
  DrawRecord inst = record(top, 6, 11);
  inst.instances = SkinRange{gpu().frame_number(), 1, 2};
  const std::uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
  std::vector<std::uint8_t> ibytes(sizeof idx);
  std::memcpy(ibytes.data(), idx, sizeof idx);
  auto ib = gpu().create_index_buffer(6, IndexFormat::U16, std::span<const std::uint8_t>(ibytes));
  ASSERT_TRUE(ib);
  DrawRecord own = record(bottom, 6, 11);
  own.indexed = 1;
  own.index_buffer = *ib;
  own.world = far_right;
  auto img = render({plain, inst, own}, {{far_right}, {identity_matrix(), moved}});
  EXPECT_TRUE(gpu().release_index_buffer(*ib));
  EXPECT_TRUE(near(img, 2, 2, {255, 255, 255}));
  EXPECT_TRUE(near(img, 18, 2, {255, 255, 255}));
  EXPECT_TRUE(near(img, 10, 2, {0, 0, 0}));
  EXPECT_TRUE(near(img, 28, 2, {0, 0, 0}));
  EXPECT_TRUE(near(img, 2, 14, {255, 255, 255}));
  EXPECT_TRUE(near(img, 28, 14, {255, 255, 255}));
  EXPECT_TRUE(near(img, 12, 14, {0, 0, 0}));
}

TEST_F(Scene, MergedRunsDrawTheSamePictureAsSingleDraws) {
  // Neighbours that merge (one buffer and range, plain, instanced and indexed) and neighbours
  // that do not (other ranges, buffers, materials, base vertices, masked and translucent ones)
  // over a lit plane that takes their shadows. Overlaps at one depth and blended overlaps show
  // any change of order: the picture must be the same to the byte.
  const std::uint8_t two_texels[] = {255, 0, 0, 255, 0, 255, 0, 255};
  std::span<const std::uint8_t> mips[] = {two_texels};
  auto tex = gpu().create_texture({2, 1, false}, mips);
  ASSERT_TRUE(tex);
  textures_.push_back(*tex);
  MaterialDesc lit;
  lit.lit = true;
  lit.color = {0.8f, 0.8f, 0.8f, 1};
  lit.texture = *tex;
  MaterialDesc other = lit;
  other.color = {0.3f, 0.6f, 0.9f, 1};
  MaterialDesc masked = lit;
  masked.blend = BlendMode::masked(0.5f);
  MaterialDesc glass = lit;
  glass.blend = BlendMode::translucent();
  glass.color[3] = 0.5f;
  MaterialDesc plane_material;
  plane_material.lit = true;
  plane_material.color = {0.9f, 0.9f, 0.9f, 1};
  ASSERT_TRUE(gpu().create_material(MaterialId{31}, lit));
  ASSERT_TRUE(gpu().create_material(MaterialId{32}, other));
  ASSERT_TRUE(gpu().create_material(MaterialId{33}, masked));
  ASSERT_TRUE(gpu().create_material(MaterialId{34}, glass));
  ASSERT_TRUE(gpu().create_material(MaterialId{35}, plane_material));

  // Quads of one texture coordinate, so each draw's uv offset picks its texel.
  auto flat = [](float x0, float y0, float x1, float y1, float z) {
    auto q = quad(x0, y0, x1, y1, z);
    for (Vertex& v : q) v.u = 0.25f, v.v = 0.5f;
    return q;
  };
  // The plane in front (the view keeps the greater depth); the light keeps the smaller, so the
  // casters behind the plane shadow it.
  auto plane = buffer(quad(-1, -1, 1, 1, 0.5f));
  std::vector<Vertex> two = flat(-1, -1, -0.75f, -0.5f, 0.2f);
  for (const Vertex& v : flat(-1, 0.5f, -0.75f, 1, 0.2f)) two.push_back(v);
  auto casters = buffer(two);
  auto other_casters = buffer(flat(-1, -1, -0.75f, -0.5f, 0.3f));
  auto front = buffer(flat(-0.5f, -0.5f, 0.0f, 0.5f, 0.7f));
  const std::uint16_t idx[] = {0, 1, 2, 3, 4, 5, 0, 1, 2};
  std::vector<std::uint8_t> ibytes(sizeof idx);
  std::memcpy(ibytes.data(), idx, sizeof idx);
  auto ib = gpu().create_index_buffer(9, IndexFormat::U16, std::span<const std::uint8_t>(ibytes));
  ASSERT_TRUE(ib);

  auto at = [](DrawRecord r, float dx, float dy, float u = 0.0f) {
    r.world[12] = dx;
    r.world[13] = dy;
    r.uv_offset = {u, 0};
    return r;
  };
  DrawRecord caster = record(casters, 6, 31);
  DrawRecord upper = caster;
  upper.first = 6;
  DrawRecord instanced = caster;
  instanced.instances = SkinRange{gpu().frame_number(), 0, 2};
  DrawRecord indexed = record(front, 6, 32);
  indexed.indexed = 1;
  indexed.index_buffer = *ib;
  DrawRecord shifted = indexed;  // the same indices one vertex on: another range
  shifted.base_vertex = 0;
  shifted.first = 3;
  const std::vector<DrawRecord> draws = {
      record(plane, 6, 35),
      // Casters: a run of four (one instanced), another range, another buffer, masked ones.
      at(caster, 0.25f, 0), at(caster, 0.5f, 0), instanced, at(caster, 1.0f, 0),
      at(upper, 0.25f, 0), at(upper, 0.5f, 0), record(other_casters, 6, 31),
      at(record(other_casters, 6, 33), 0.25f, 0.25f), at(record(other_casters, 6, 33), 0.5f, 0.25f),
      // In front: overlapping runs at one depth, in two materials, then indexed ones.
      at(record(front, 6, 31), 0, 0, 0.5f), at(record(front, 6, 31), 0.125f, 0),
      at(record(front, 6, 31), 0.25f, 0, 0.5f), at(record(front, 6, 32), 0.375f, 0),
      at(indexed, 1.0f, 0), at(indexed, 1.125f, 0, 0.5f), at(shifted, 1.25f, 0),
      // Blended over them, overlapping, alternating texels.
      at(record(front, 6, 34), 0.0625f, -0.25f), at(record(front, 6, 34), 0.1875f, -0.25f, 0.5f),
      at(record(front, 6, 34), 0.3125f, -0.25f), at(record(front, 6, 34), 0.4375f, -0.25f, 0.5f)};
  const std::vector<std::vector<Mat4>> skins = {
      {at(DrawRecord{}, 0.0f, 0.5f).world, at(DrawRecord{}, 0.25f, 0.5f).world}};

  gpu().use_cascades(whole_scene_cascades());
  FrameDescription d = clip_space_frame();
  d.sun_direction = {0.0f, -1.0f, -1.0f};
  d.sun_color = {0.5f, 0.5f, 0.5f};
  for (auto& face : d.ambient_cube) face = {0.1f, 0.1f, 0.1f};
  auto frame = [&] {
    std::vector<DrawRecord> now = draws;
    for (DrawRecord& r : now)
      if (r.instances) r.instances->frame = gpu().frame_number();
    return render_frame(d, now, skins);
  };
  auto merged = frame();
  gpu().set_merge_draws(false);
  auto single = frame();
  gpu().set_merge_draws(true);
  auto again = frame();
  gpu().use_cascades(std::nullopt);
  EXPECT_TRUE(gpu().release_index_buffer(*ib));

  EXPECT_TRUE(merged == single);
  EXPECT_TRUE(merged == again);
  // The picture has what the comparison is about: shadows, both texels and blends.
  std::set<std::array<std::uint8_t, 4>> colours;
  for (std::size_t i = 0; i + 4 <= merged.size(); i += 4)
    colours.insert({merged[i], merged[i + 1], merged[i + 2], merged[i + 3]});
  EXPECT_GE(colours.size(), 6u);
}

TEST_F(Scene, StaleBufferFailsTheFrameAndTheNextOpens) {
  auto q = buffer(quad(-1, -1, 1, 1, 0.5f));
  ASSERT_TRUE(gpu().begin_frame(clip_space_frame()));
  ASSERT_TRUE(gpu().draw(record(q, 6, 0)));
  ASSERT_TRUE(gpu().release_vertex_buffer(q));
  buffers_.clear();
  auto end = gpu().end_frame();
  ASSERT_FALSE(end);
  EXPECT_EQ(kq::display(end.error()), kq::format("handle {} is not a live buffer", handle_text(q)));
  EXPECT_TRUE(gpu().begin_frame(clip_space_frame()));
  EXPECT_TRUE(gpu().end_frame());
}

TEST_F(Scene, WrittenBuffersAndMipChainsDraw) {
  auto before = gpu().resource_counts();
  // A 4 x 4 texture with its full chain, the finest level green.
  std::vector<std::uint8_t> level0;
  for (int i = 0; i < 16; ++i) level0.insert(level0.end(), {0, 255, 0, 255});
  auto chain = generate_mips(4, 4, level0);
  std::vector<std::span<const std::uint8_t>> mips(chain.begin(), chain.end());
  auto tex = gpu().create_texture({4, 4, false}, mips);
  ASSERT_TRUE(tex);
  textures_.push_back(*tex);
  MaterialDesc textured;
  textured.texture = *tex;
  ASSERT_TRUE(gpu().create_material(MaterialId{14}, textured));

  // Vertices and indices created empty, then written.
  std::vector<Vertex> corners = {{-1, -1, 0.5f, {255, 255, 255, 255}, 0, 1},
                                 {1, -1, 0.5f, {255, 255, 255, 255}, 1, 1},
                                 {1, 1, 0.5f, {255, 255, 255, 255}, 1, 0},
                                 {-1, 1, 0.5f, {255, 255, 255, 255}, 0, 0}};
  auto vb = gpu().create_vertex_buffer({colour_layout(VertexFormat::UByte4N), 4, 0}, std::nullopt);
  ASSERT_TRUE(vb);
  buffers_.push_back(*vb);
  std::vector<std::uint8_t> vbytes(corners.size() * sizeof(Vertex));
  std::memcpy(vbytes.data(), corners.data(), vbytes.size());
  ASSERT_TRUE(gpu().write_vertices(*vb, 0, vbytes));
  auto ib = gpu().create_index_buffer(6, IndexFormat::U16, std::nullopt);
  ASSERT_TRUE(ib);
  const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  std::vector<std::uint8_t> ibytes(12);
  std::memcpy(ibytes.data(), idx, 12);
  // The first triangle whole, the second index by index (2-byte writes widened to words).
  ASSERT_TRUE(gpu().write_indices(*ib, 0, std::span<const std::uint8_t>(ibytes).first(6)));
  for (std::uint64_t at = 6; at < 12; at += 2)
    ASSERT_TRUE(gpu().write_indices(*ib, at, std::span<const std::uint8_t>(ibytes).subspan(at, 2)));
  DrawRecord r = record(*vb, 6, 14);
  r.indexed = 1;
  r.index_buffer = *ib;
  auto img = render({r});
  EXPECT_TRUE(near(img, 1, 1, {0, 255, 0}));    // second triangle (top left)
  EXPECT_TRUE(near(img, 30, 14, {0, 255, 0}));  // first triangle (bottom right)
  auto during = gpu().resource_counts();
  EXPECT_EQ(during.vertex_buffers, before.vertex_buffers + 1);
  EXPECT_EQ(during.index_buffers, before.index_buffers + 1);
  EXPECT_EQ(during.textures, before.textures + 1);
  ASSERT_TRUE(gpu().release_index_buffer(*ib));
  EXPECT_EQ(gpu().resource_counts().index_buffers, before.index_buffers);
}

TEST_F(Scene, ShadowPassesRecordOnTheDevice) {
  MaterialDesc lit;
  lit.lit = true;
  lit.color = {0, 1, 1, 1};
  MaterialDesc masked = lit;
  masked.blend = BlendMode::masked(0.5f);
  masked.texture = texture(255, 255, 255, false);
  ASSERT_TRUE(gpu().create_material(MaterialId{12}, lit));
  ASSERT_TRUE(gpu().create_material(MaterialId{13}, masked));
  gpu().use_cascades(whole_scene_cascades());
  auto a = buffer(quad(-1, -1, 0, 1, 0.5f));
  auto b = buffer(quad(0, -1, 1, 1, 0.5f));
  auto img = render({record(a, 6, 12), record(b, 6, 13)});
  gpu().use_cascades(std::nullopt);
  // The lit casters saturate under the default sun; what matters here is that the shadow
  // passes record and submit cleanly (the shadows themselves are checked in the shading tests).
  EXPECT_TRUE(near(img, 4, 4, {0, 255, 255}));
  EXPECT_TRUE(near(img, 28, 4, {0, 255, 255}));
}

}  // namespace
}  // namespace kq::render
