/*
 * Checks how a GUI frame becomes a paint job and how that job reaches the painter. GuiContext runs
 * toolkit frames and returns texture changes and clipped primitives with premultiplied colours;
 * paint_overlay consumes a pending job as uploads, buffers, one pass and then frees. The painter
 * and the set of uploaded textures last from draw to draw, while a job is used once. The painter
 * tests record calls in place of drawing, and the context tests look at the frame's data, so
 * neither needs a graphics device.
 */
#include "kq-alpha/overlay/overlay_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>

#include "kq-core/testing/posix_env.hpp"

#include "kq-alpha/gamehud/hud_layer.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

// Records the painter's calls in order.
class RecordingGuiPainter final : public GuiPainter {
 public:
  // Holds a reference, so the list must outlive the painter. The fixture ensures this by declaring
  // calls before painter, as members are destroyed in reverse order.
  explicit RecordingGuiPainter(std::vector<std::string>& calls) : calls_(calls) {}
  void set_texture(const PaintTarget&, const GuiTextureUpdate& u) override {
    // An update with a position changes part of a texture, and one without replaces the whole.
    calls_.push_back("set " + std::to_string(u.id) + (u.position ? " part" : ""));
  }
  void free_texture(GuiTextureId id) override { calls_.push_back("free " + std::to_string(id)); }
  void update_buffers(const PaintTarget&, std::span<const ClippedPrimitive> p, const ScreenDescriptor& s) override {
    calls_.push_back("buffers " + std::to_string(p.size()) + " " + std::to_string(s.width) + "x" +
                     std::to_string(s.height));
  }
  void render(const PaintTarget&, std::span<const ClippedPrimitive> p, const ScreenDescriptor&) override {
    std::string line = "hud pass";
    for (const auto& q : p)
      line += std::holds_alternative<ClippedMesh>(q) ? " mesh" : " callback";
    calls_.push_back(line);
  }

 private:
  std::vector<std::string>& calls_;
};

struct Painter : ::testing::Test {
  // A value inherited from the shell would switch the log on and break the test that expects
  // silence. TearDown clears it again so that PaintLogLines doesn't affect later tests.
  void SetUp() override { unsetenv("KQ_PAINT_LOG"); }
  void TearDown() override { unsetenv("KQ_PAINT_LOG"); }

  std::vector<std::string> calls;
  std::unique_ptr<GuiPainter> painter;
  std::optional<PendingPaint> pending;
  std::unordered_set<GuiTextureId> uploaded;
  // Records its own call, which lets a test count how often a painter is made.
  GuiPainterFactory make = [this](const PaintTarget& t) {
    calls.push_back("make painter " + texture_format_name(t.format));
    return std::make_unique<RecordingGuiPainter>(calls);
  };
  // Hands out the fixture's own members, so the painter, the consumed job and the uploaded set
  // carry over between calls.
  OverlayPaintParts parts() { return {painter, pending, uploaded, make}; }
  // The device pointers can be null because the recording painter never touches the target. The
  // last two numbers are the size passed on to the buffers.
  PaintTarget target{0x18, nullptr, nullptr, nullptr, nullptr, 64, 32};
};

GuiTextureUpdate whole(GuiTextureId id) { return {id, std::nullopt, RgbaImage{{1, 2, 3, 4}, 1, 1}, {}}; }

TEST_F(Painter, OrderUploadsBuffersPassFrees) {
  PendingPaint job;
  // Grouped by id: both updates of 5 before the one of 6.
  job.textures.set = {whole(5), whole(6), {5, std::array<std::uint32_t, 2>{0, 0}, RgbaImage{{0, 0, 0, 0}, 1, 1}, {}}};
  // Texture 6 is set and freed in the same job. Its free has to come after the pass, since the
  // primitives may still sample it there.
  job.textures.free = {6};
  job.primitives = {ClippedMesh{{0, 0, 64, 32}, GuiMesh{{0, 1, 2}, std::vector<GuiVertex>(3), 5}},
                    ClippedCallback{{0, 0, 64, 32}, {0, 0, 64, 32}, std::make_shared<MultiplyBatch>()}};
  pending = std::move(job);
  paint_overlay(parts(), target);
  EXPECT_EQ(calls, (std::vector<std::string>{"make painter Bgra8UnormSrgb", "set 5", "set 5 part", "set 6",
                                             "buffers 2 64x32", "hud pass mesh callback", "free 6"}));
  EXPECT_FALSE(pending);
  // Set and freed in one job: uploaded, used, then outside the set.
  EXPECT_EQ(uploaded, (std::unordered_set<GuiTextureId>{5}));
}

// Of the four draws, the second and the fourth have a job. The others leave no trace, and even the
// painter isn't made until the first job arrives.
TEST_F(Painter, NoJobDrawsNothingAndThePainterIsMadeOnce) {
  paint_overlay(parts(), target);
  EXPECT_TRUE(calls.empty());
  pending = PendingPaint{};  // an empty job still records the pass
  paint_overlay(parts(), target);
  paint_overlay(parts(), target);  // a second draw without a new pass draws no overlay
  pending = PendingPaint{};
  target.format = 0x12;  // the painter is kept also for another format
  paint_overlay(parts(), target);
  EXPECT_EQ(calls, (std::vector<std::string>{"make painter Bgra8UnormSrgb", "buffers 0 64x32", "hud pass",
                                             "buffers 0 64x32", "hud pass"}));
}

TEST_F(Painter, PaintLogLines) {
#ifdef _WIN32
  setenv("KQ_PAINT_LOG", "1", 1);  // Windows keeps no empty variable
#else
  setenv("KQ_PAINT_LOG", "", 1);  // any value, also empty
#endif
  // Stands for a texture uploaded by an earlier job. Texture 7 comes with this job, while 9 is in
  // neither and must be marked in the log.
  uploaded = {1};
  PendingPaint job;
  job.textures.set = {whole(7)};
  // The corners (1, 2), (30, 4) and (5, 40) give bounds from [1, 2] to [30, 40]. The alphas 255,
  // 200 and 100 give 100..255, and two of the three colours count as dark.
  GuiMesh drawn{{0, 1, 2}, {{1, 2, 0, 0, {255, 255, 255, 255}}, {30, 4, 0, 0, {0, 0, 0, 200}}, {5, 40, 0, 0, {9, 9, 9, 100}}}, 1};
  job.primitives = {ClippedMesh{{0, 0, 64, 32}, drawn},
                    ClippedCallback{{0, 0, 64, 32}, {0, 0, 64, 32}, std::make_shared<MultiplyBatch>()},
                    ClippedMesh{{1, 2, 3, 4}, GuiMesh{{}, {}, 9}}};
  pending = std::move(job);
  kq::ScopedLogCapture log;
  paint_overlay(parts(), target);
  // The callback counts among the 3 primitives but gets no line. The mesh without vertices leaves
  // the bounds and the alpha range at their starting values, which is why both read backwards.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "paint: 3 primitives to Bgra8UnormSrgb [64, 32]; textures set [7]",
                             "paint: 1 3 verts 3 indices, bounds [1.0, 2.0]..[30.0, 40.0], clip [0.0, 0.0]..[64.0, "
                             "32.0], alpha 100..255, 2 dark",
                             "paint: 9 (NOT UPLOADED) 0 verts 0 indices, bounds [inf, inf]..[-inf, -inf], clip "
                             "[1.0, 2.0]..[3.0, 4.0], alpha 255..0, 0 dark",
                         }));
}

TEST_F(Painter, NoLogWithoutTheSwitch) {
  pending = PendingPaint{};
  kq::ScopedLogCapture log;
  paint_overlay(parts(), target);
  EXPECT_TRUE(log.lines().empty());
}

TEST(GuiContextFrames, FirstFrameUploadsDefaultAndFontTexturesThenLoadedOnes) {
  GuiContext gui;
  GuiInput input;
  input.screen = GuiRect{0, 0, 320, 200};
  auto window = [] {
    ImGui::Begin("w");
    ImGui::Text("hello");
    ImGui::End();
  };
  auto first = gui.run(input, window);
  // The default texture must come before the font's. The assertion stops the test here because the
  // next line reads the first entry.
  ASSERT_EQ(set_texture_ids(first.paint.textures), (std::vector<GuiTextureId>{default_gui_texture, font_gui_texture}));
  EXPECT_EQ(first.paint.textures.set[0].image.pixels, (std::vector<std::uint8_t>{255, 255, 255, 255}));
  // A new window shows from its second frame; the toolkit's own commands come premultiplied
  // and sample the font atlas.
  auto shown = gui.run(input, window);
  EXPECT_TRUE(shown.paint.textures.set.empty());
  ASSERT_FALSE(shown.paint.primitives.empty());
  bool font = false;
  for (const auto& p : shown.paint.primitives)
    if (const auto* m = std::get_if<ClippedMesh>(&p)) {
      font = font || m->mesh.texture == font_gui_texture;
      // A premultiplied colour can't exceed its alpha, so this holds for each vertex whatever the
      // toolkit drew.
      for (const GuiVertex& v : m->mesh.vertices)
        for (int c = 0; c < 3; ++c) ASSERT_LE(v.rgba[c], v.rgba[3]);
    }
  EXPECT_TRUE(font);

  // A loaded picture is premultiplied; later frames carry only new changes.
  const GuiTextureId id = gui.load_texture("loading 0000abcd", RgbaImage{{200, 100, 50, 128}, 1, 1}, {});
  EXPECT_EQ(gui.texture_name(id), "loading 0000abcd");
  auto second = gui.run(input, {});
  ASSERT_EQ(second.paint.textures.set.size(), 1u);
  // Each colour is scaled by 128/255: 200 becomes 100, 100 becomes 50 and 50 becomes 25. Alpha
  // stays as it was.
  EXPECT_EQ(second.paint.textures.set[0].image.pixels, (std::vector<std::uint8_t>{100, 50, 25, 128}));
  gui.free_texture(id);
  EXPECT_EQ(gui.run(input, {}).paint.textures.free, (std::vector<GuiTextureId>{id}));
}

TEST(GuiContextFrames, LayerShapesKeepTheirPlaceInTheDrawOrder) {
  GuiContext gui;
  GuiInput input;
  input.screen = GuiRect{0, 0, 100, 100};
  gamehud::HudPictures pictures;
  auto frame = gui.run(input, [&] {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), IM_COL32(255, 0, 0, 128));
    auto painter = gui.painter_for(list);
    std::vector<gamehud::HudQuad> quads = {gamehud::solid_quad(gamehud::rect_corners({20, 20, 30, 30}, 0), {1, 1, 1, 0.5f})};
    // The second quad is a copy with multiply set. It can't share the first one's mesh and becomes
    // a callback with its own batch.
    quads.push_back(quads[0]);
    quads.back().multiply = 1;
    gamehud::paint_hud_layer(*painter, pictures, quads);
    list->AddRectFilled(ImVec2(40, 40), ImVec2(50, 50), IM_COL32(0, 255, 0, 255));
  });
  // One toolkit rectangle, the plain quad, the multiplied quad and the second rectangle, in the
  // order they were added. Merging the two rectangles would draw one of them on the wrong side of
  // the HUD.
  ASSERT_EQ(frame.paint.primitives.size(), 4u);
  const auto& red = std::get<ClippedMesh>(frame.paint.primitives[0]);
  EXPECT_EQ(red.mesh.vertices[0].rgba, (std::array<std::uint8_t, 4>{128, 0, 0, 128}));
  const auto& hud = std::get<ClippedMesh>(frame.paint.primitives[1]);
  // The layer's colours are already premultiplied and pass unchanged.
  EXPECT_EQ(hud.mesh.vertices[0].rgba, (std::array<std::uint8_t, 4>{128, 128, 128, 128}));
  const auto& cb = std::get<ClippedCallback>(frame.paint.primitives[2]);
  EXPECT_EQ(cb.rect, (GuiRect{0, 0, 100, 100}));
  // One quad is two triangles of three vertices each.
  EXPECT_EQ(cb.batch->vertices.size(), 6u);
  EXPECT_TRUE(std::holds_alternative<ClippedMesh>(frame.paint.primitives[3]));
}

TEST(GuiContextFrames, CopiedTextIsTheFramesPlatformOutput) {
  GuiContext gui;
  EXPECT_EQ(gui.run({}, [] { ImGui::SetClipboardText("invite code"); }).platform.copied_text, "invite code");
  // The text belongs to the frame that copied it; the next frame must not report it again.
  EXPECT_FALSE(gui.run({}, {}).platform.copied_text);
}

TEST(GuiContextFrames, KeysAndTypedTextReachTheToolkitFields) {
  GuiContext gui;
  GuiInput input;
  input.screen = GuiRect{0, 0, 400, 300};
  char buffer[32] = "";
  auto body = [&] {
    ImGui::Begin("w");
    // Focus asked for in one frame takes effect in a later one, so the field isn't ready for
    // typing at once.
    ImGui::SetKeyboardFocusHere();
    ImGui::InputText("name", buffer, sizeof buffer);
    ImGui::End();
  };
  // Two frames without events let the window appear and the field take the focus before any text
  // arrives.
  gui.run(input, body);
  gui.run(input, body);
  input.events = {ToolkitTextEvent{"abc"}};
  gui.run(input, body);
  // Replaces the events, so "abc" isn't typed again. The Backspace then removes the "c".
  input.events = {ToolkitKeyEvent{"Backspace", true, false}};
  gui.run(input, body);
  EXPECT_STREQ(buffer, "ab");
}

TEST(PaintFormatNames, KnownAndUnknown) {
  EXPECT_EQ(texture_format_name(0x13), "Rgba8UnormSrgb");
  // An unknown format is named by its number in hex, so a log line can still be written for it.
  EXPECT_EQ(texture_format_name(0x99), "Format(0x99)");
}

}  // namespace
}  // namespace kq::alpha
