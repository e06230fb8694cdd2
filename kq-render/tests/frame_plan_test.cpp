// The passes a frame records, decided from its commands: sky first, the opaque run, the scene
// copies and the water run, shadow cascades, and the state changes that are left out.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "kq-render/gpu/frame_plan.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::render {
namespace {

using testing::make_triangle_buffer;
using testing::triangle_record;

// Checks the ordered steps a frame's commands are planned into, and the recorded form where
// neighbouring draws become one. Records go through a RecordingGpu, the commands it kept go to
// plan_frame, and describe_plan turns the steps into text compared whole, so a missing or
// misplaced step shows. MergeFixture adds merge_draw_runs over that plan and holds
// plan_recorded_steps_into, which plans and merges in one go, to the same steps. The DrawTable
// tests work on hand-made commands and blocks instead. Buffers are looked up while planning, so
// they must still be live then, not just when the draws were recorded.
struct Fixture {
  RecordingGpu gpu;
  // Both buffers hold the same vertices and differ in handle alone, so a second vertices step in a
  // plan comes from the handle changing. They must be declared after gpu, which makes them.
  VertexBufferHandle vb = make_triangle_buffer(gpu);
  VertexBufferHandle vb2 = make_triangle_buffer(gpu);

  // EXPECT rather than ASSERT, which returns from the function and so cannot be used in a
  // constructor. Materials 1 and 2 get the same description: going from one to the other changes
  // the material and keeps the pipeline. 3 is masked, 4 is water.
  Fixture() {
    MaterialDesc lit;
    lit.lit = true;
    MaterialDesc masked = lit;
    masked.blend = BlendMode::masked(0.5f);
    MaterialDesc water;
    water.water = true;
    EXPECT_TRUE(gpu.create_material(MaterialId{1}, lit));
    EXPECT_TRUE(gpu.create_material(MaterialId{2}, lit));
    EXPECT_TRUE(gpu.create_material(MaterialId{3}, masked));
    EXPECT_TRUE(gpu.create_material(MaterialId{4}, water));
  }

  // Records one frame of the draws and returns a copy of its commands, which can still be planned
  // after later frames are recorded or a buffer is released.
  std::vector<DrawCommand> commands(const std::vector<DrawRecord>& records) {
    EXPECT_TRUE(gpu.begin_frame({}));
    for (const auto& r : records) EXPECT_TRUE(gpu.draw(r));
    EXPECT_TRUE(gpu.end_frame());
    return gpu.frames().back().commands;
  }

  // A failed plan fails the test and yields the error's text, so the caller's comparison shows
  // what went wrong. In the text, draw, pipeline, vertices and indices steps carry the index of
  // the command they come from, and "draw at" is that index times 256: command 2 sits at 512. A
  // material step carries the material's id.
  std::string plan(const std::vector<DrawRecord>& records, const CascadePlan& cascades = {}) {
    auto cmds = commands(records);
    auto p = plan_frame(gpu, cmds, cascades);
    EXPECT_TRUE(p);
    return p ? describe_plan(*p) : kq::display(p.error());
  }
};

TEST(FramePlan, EmptyFrameDrawsTheSkyAndRunsThePost) {
  Fixture f;
  EXPECT_EQ(f.plan({}), "begin world first; frame; sky pipeline; clouds; sky; scene; end; post");
}

// Command 1 repeats command 0's state, so just its offset is set before the draw. Command 2 brings
// another material and buffer but no pipeline step, as materials 1 and 2 are described alike.
TEST(FramePlan, StateChangesAreSkippedWhenUnchanged) {
  Fixture f;
  EXPECT_EQ(f.plan({triangle_record(f.vb, 1), triangle_record(f.vb, 1), triangle_record(f.vb2, 2)}),
            "begin world first; frame; sky pipeline; clouds; sky; scene; "
            "pipeline 0; draw at 0; material 1; vertices 0; draw 0; "
            "draw at 256; draw 1; "
            "draw at 512; material 2; vertices 2; draw 2; end; post");
}

// No material 77 was created: the draw is kept with the default material instead of failing the
// plan.
TEST(FramePlan, UnknownMaterialsBindTheDefault) {
  Fixture f;
  EXPECT_EQ(f.plan({triangle_record(f.vb, 77)}),
            "begin world first; frame; sky pipeline; clouds; sky; scene; "
            "pipeline 0; draw at 0; default material; vertices 0; draw 0; end; post");
}

// The first water command splits the frame: the world pass ends, the scene is copied and a second
// world pass begins. Draw 2 is opaque but comes after the water, so it stays in the second pass.
// Bound state does not carry over between passes, which is why command 1 sets the vertices again
// though the buffer is the same.
TEST(FramePlan, WaterRunsAfterTheSceneCopies) {
  Fixture f;
  EXPECT_EQ(f.plan({triangle_record(f.vb, 1), triangle_record(f.vb, 4), triangle_record(f.vb, 1)}),
            "begin world first; frame; sky pipeline; clouds; sky; scene; "
            "pipeline 0; draw at 0; material 1; vertices 0; draw 0; end; "
            "copy scene; begin world; frame; scene; "
            "pipeline 1; draw at 256; material 4; vertices 1; draw 1; "
            "draw at 512; material 1; draw 2; end; post");
  // With nothing opaque before the water, the first pass holds the sky alone and still ends ahead
  // of the copy.
  EXPECT_EQ(f.plan({triangle_record(f.vb, 4)}),
            "begin world first; frame; sky pipeline; clouds; sky; scene; end; "
            "copy scene; begin world; frame; scene; "
            "pipeline 0; draw at 0; material 4; vertices 0; draw 0; end; post");
}

TEST(FramePlan, IndexedDrawsSetTheirIndexBuffer) {
  Fixture f;
  auto ib = f.gpu.create_index_buffer(3, IndexFormat::U16, std::nullopt).value();
  DrawRecord r = triangle_record(f.vb, 1);
  r.indexed = 1;
  r.index_buffer = ib;
  EXPECT_EQ(f.plan({r, r}),
            "begin world first; frame; sky pipeline; clouds; sky; scene; "
            "pipeline 0; draw at 0; material 1; vertices 0; indices 0; draw indexed 0; "
            "draw at 256; draw indexed 1; end; post");
}

// The four cascades get equal boxes and texel sizes, but the first alone is marked as rendered, so
// a plan holds one shadow pass. A box is low and high x, then y, then z. With half_size 100 the
// triangles, between x = 0 and 2, lie well inside, and a texel of 0 keeps the size test from
// dropping them.
CascadePlan one_cascade(float texel, float half_size) {
  ShadowCascades c;
  for (int i = 0; i < 4; ++i) {
    c.boxes[i] = {-half_size, half_size, -half_size, half_size, -1000, 1000};
    c.texels[i] = texel;
  }
  CascadePlan p;
  p.set = c;
  p.rendered = {true, false, false, false};
  return p;
}

TEST(FramePlan, ShadowCastersBindTheirMaterialOnlyWhenMasked) {
  Fixture f;
  // opaque (1), opaque (2), masked (3), opaque (1): the default material once, the masked
  // caster's own, then the default again.
  std::string p = f.plan({triangle_record(f.vb, 1), triangle_record(f.vb, 2),
                          triangle_record(f.vb, 3), triangle_record(f.vb, 1)},
                         one_cascade(0.0f, 100));
  // Shadow passes are planned ahead of the world pass, so what precedes its begin step is the
  // shadow part.
  std::string shadow = p.substr(0, p.find("begin world first"));
  // Materials 1 and 2 cast through the same default material, so command 1 needs just its offset.
  // Going to the masked caster and back changes the pipeline at commands 2 and 3, while the vertex
  // buffer, shared by the four, is bound once.
  EXPECT_EQ(shadow,
            "shadow uniforms 0; begin shadow 0; shadow frame 0; "
            "shadow pipeline 0; draw at 0; default material; vertices 0; draw 0; "
            "draw at 256; draw 1; "
            "shadow pipeline 2; draw at 512; material 3; draw 2; "
            "shadow pipeline 3; draw at 768; default material; draw 3; end; ");
}

TEST(FramePlan, SmallOrDistantCastersAreLeftOutOfACascade) {
  Fixture f;
  // The triangle's sphere: centre (1, 0, 0), radius 1.
  auto outside = one_cascade(0.0f, 100);
  // The x range of 50 to 60 lies clear of the sphere, which reaches from 0 to 2. The caster is
  // dropped, but its pass is still opened and closed.
  outside.set->boxes[0] = {50, 60, -1, 1, -1000, 1000};
  std::string p = f.plan({triangle_record(f.vb, 1)}, outside);
  EXPECT_EQ(p.substr(0, p.find("begin world first")),
            "shadow uniforms 0; begin shadow 0; shadow frame 0; end; ");
  // The sphere is now well inside the box and the texel size decides. At 0.6 a radius of 1 is too
  // small to draw, at 0.4 it is drawn, so the cut lies between the two.
  std::string coarse = f.plan({triangle_record(f.vb, 1)}, one_cascade(0.6f, 100));
  EXPECT_EQ(coarse.substr(0, coarse.find("begin world first")),
            "shadow uniforms 0; begin shadow 0; shadow frame 0; end; ");
  std::string fine = f.plan({triangle_record(f.vb, 1)}, one_cascade(0.4f, 100));
  EXPECT_NE(fine.find("shadow pipeline 0"), std::string::npos);
}

TEST(FramePlan, StaleBufferIsAnError) {
  Fixture f;
  // Recorded while the buffer is live, planned once it is gone. vb is the first buffer the fixture
  // makes, the 0v0 of the message.
  auto cmds = f.commands({triangle_record(f.vb, 1)});
  ASSERT_TRUE(f.gpu.release_vertex_buffer(f.vb));
  auto p = plan_frame(f.gpu, cmds, {});
  ASSERT_FALSE(p);
  EXPECT_EQ(kq::display(p.error()), "handle 0v0 is not a live buffer");
}

TEST(FramePlan, KeptStorageGivesTheFreshPlan) {
  // The renderer plans each frame over the last frame's vector: a longer plan before, or a
  // failed one, leaves nothing behind.
  Fixture f;
  // The water draw gives big a second world pass, so its plan is much longer than small's, and a
  // tail left in kept would make it differ from the fresh plan.
  auto big = f.commands({triangle_record(f.vb, 1), triangle_record(f.vb2, 2), triangle_record(f.vb, 4),
                         triangle_record(f.vb2, 3)});
  auto small = f.commands({triangle_record(f.vb2, 2)});
  std::vector<PlanStep> kept;
  ASSERT_TRUE(plan_frame_into(f.gpu, big, {}, kept));
  ASSERT_TRUE(plan_frame_into(f.gpu, small, {}, kept));
  EXPECT_EQ(kept, *plan_frame(f.gpu, small, {}));
  // Command 0 of big names vb, so planning big now fails. small names vb2 alone and must still
  // plan, over whatever the failure left in kept.
  ASSERT_TRUE(f.gpu.release_vertex_buffer(f.vb));
  EXPECT_FALSE(plan_frame_into(f.gpu, big, {}, kept));
  ASSERT_TRUE(plan_frame_into(f.gpu, small, {}, kept));
  EXPECT_EQ(kept, *plan_frame(f.gpu, small, {}));
}

// A step left in kept storage, to be written over.
PlanStep filler(PlanStep::Kind kind) {
  PlanStep s{};
  s.kind = kind;
  return s;
}

// What the device records of a frame: each draw, or each run of draws joined into one.
struct MergeFixture : Fixture {
  // Six indices and six vertices make room for two ranges of three, at first 0 and first 3, within
  // the same buffers.
  IndexBufferHandle ib = gpu.create_index_buffer(6, IndexFormat::U16, std::nullopt).value();
  VertexBufferHandle six = make_triangle_buffer(gpu, 6);

  // The base constructor has already made materials 1 to 4. Material 5 is translucent: drawn in
  // the world pass, but no shadow caster.
  MergeFixture() {
    MaterialDesc glass;
    glass.blend = BlendMode::translucent();
    EXPECT_TRUE(gpu.create_material(MaterialId{5}, glass));
  }

  // The records drawn after a palette of four matrices, which instanced records name.
  std::string recorded(const std::vector<DrawRecord>& records, const CascadePlan& cascades = {},
                       bool merge = true) {
    EXPECT_TRUE(gpu.begin_frame({}));
    // Four matrices cover the largest instance count used below, 3. The palette is set after
    // begin_frame because the range it returns names the frame.
    std::vector<Mat4> palette(4, identity_matrix());
    auto range = gpu.set_skin(palette);
    EXPECT_TRUE(range);
    for (DrawRecord r : records) {
      // The records were built before the frame began, so a copy of each instanced one is given
      // the frame of the palette just set.
      if (r.instances && range) r.instances->frame = range->frame;
      EXPECT_TRUE(gpu.draw(r));
    }
    EXPECT_TRUE(gpu.end_frame());
    const auto& cmds = gpu.frames().back().commands;
    auto p = plan_frame(gpu, cmds, cascades);
    EXPECT_TRUE(p);
    if (!p) return kq::display(p.error());
    std::vector<PlanStep> out;
    // The longer route: the full plan first, then its runs joined. With merge false the draws stay
    // apart, but the "draw at" steps are gone either way.
    merge_draw_runs(*p, cmds, merge, out);
    std::vector<PlanStep> direct(1, filler(PlanStep::Kind::PostChain));  // written over
    EXPECT_TRUE(plan_recorded_steps_into(gpu, cmds, cascades, merge, direct));
    EXPECT_EQ(describe_plan(direct), describe_plan(out)) << "planned in one go";
    // Compared as steps too, since equal text could hide a difference in a field it does not
    // print.
    EXPECT_EQ(direct, out);
    std::string text = describe_plan(out);
    // The world pass's draws alone, or the shadow pass's when there is one.
    std::size_t from = text.find(cascades.set ? "shadow frame 0; " : "scene; ");
    // The first end closes the pass picked above, as shadow passes come before the world pass. In
    // a frame with water, the second world pass is therefore not in the result.
    std::size_t to = text.find("; end");
    return text.substr(from, to - from);
  }
  DrawRecord instanced(VertexBufferHandle vb, std::uint32_t material, std::uint32_t count) {
    DrawRecord r = triangle_record(vb, material);
    // recorded() fills in the frame. The count must stay within its palette of four matrices.
    r.instances = SkinRange{0, 0, count};  // in the frame's palette
    return r;
  }
  DrawRecord indexed(std::uint32_t material, std::uint32_t first, std::int32_t base) {
    DrawRecord r = triangle_record(six, material);
    r.indexed = 1;
    r.index_buffer = ib;
    r.first = first;
    r.base_vertex = base;
    return r;
  }
  DrawRecord from(VertexBufferHandle vb, std::uint32_t material, std::uint32_t first) {
    DrawRecord r = triangle_record(vb, material);
    r.first = first;
    return r;
  }
};

TEST(MergeDrawRuns, NeighboursOfOneStateAndRangeAreOneDraw) {
  MergeFixture f;
  struct Case {
    const char* what;
    std::vector<DrawRecord> records;
    const char* steps;
  };
  // "draw 0-2" is commands 0 to 2 as one draw. A state step between two draws ends a run, and so
  // does a change of range without one: the indexed case splits on first at command 2 and on
  // base_vertex at command 3. Instance counts may differ within a run, as 1, 3 and 1 do in the
  // instanced case.
  const Case cases[] = {
      {"one state", {f.from(f.vb, 1, 0), f.from(f.vb, 1, 0), f.from(f.vb, 1, 0)},
       "scene; pipeline 0; material 1; vertices 0; draw 0-2"},
      {"materials apart", {f.from(f.vb, 1, 0), f.from(f.vb, 1, 0), f.from(f.vb, 2, 0)},
       "scene; pipeline 0; material 1; vertices 0; draw 0-1; material 2; draw 2"},
      {"buffers apart", {f.from(f.vb, 1, 0), f.from(f.vb2, 1, 0), f.from(f.vb2, 1, 0)},
       "scene; pipeline 0; material 1; vertices 0; draw 0; vertices 1; draw 1-2"},
      {"ranges apart", {f.from(f.six, 1, 0), f.from(f.six, 1, 3), f.from(f.six, 1, 3)},
       "scene; pipeline 0; material 1; vertices 0; draw 0; draw 1-2"},
      {"instanced among plain ones",
       {f.from(f.vb, 1, 0), f.instanced(f.vb, 1, 3), f.from(f.vb, 1, 0)},
       "scene; pipeline 0; material 1; vertices 0; draw 0-2"},
      {"translucent after opaque",
       {f.from(f.vb, 1, 0), f.from(f.vb, 5, 0), f.from(f.vb, 5, 0)},
       "scene; pipeline 0; material 1; vertices 0; draw 0; pipeline 1; material 5; draw 1-2"},
      {"indexed", {f.indexed(1, 0, 0), f.indexed(1, 0, 0), f.indexed(1, 3, 0), f.indexed(1, 3, 2)},
       "scene; pipeline 0; material 1; vertices 0; indices 0; draw indexed 0-1; "
       "draw indexed 2; draw indexed 3"},
      {"indexed after plain", {f.from(f.six, 1, 0), f.indexed(1, 0, 0)},
       "scene; pipeline 0; material 1; vertices 0; draw 0; indices 1; draw indexed 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.recorded(c.records), c.steps) << c.what;
}

TEST(MergeDrawRuns, PlannedInOneGoTheStepsAreTheMergedPlans) {
  // Whole frames (shadow passes, water, unknown materials, indexed and instanced draws), merged
  // or not, planned over the storage of a longer frame.
  MergeFixture f;
  auto outside = one_cascade(0.0f, 100);
  outside.set->boxes[0] = {50, 60, -1, 1, -1000, 1000};
  // No shadows, a cascade that takes the casters, and one whose box misses them, which gives a
  // shadow pass without draws.
  const std::vector<CascadePlan> cascades = {{}, one_cascade(0.0f, 100), outside};
  const std::vector<std::vector<DrawRecord>> frames = {
      {},
      {f.from(f.vb, 1, 0), f.from(f.vb, 2, 0), f.from(f.vb, 3, 0), f.from(f.vb, 3, 0),
       f.from(f.vb, 1, 0), f.from(f.vb, 5, 0), f.from(f.vb, 5, 0)},
      {f.from(f.vb, 1, 0), f.from(f.vb, 4, 0), f.from(f.vb, 4, 0), f.from(f.vb, 77, 0),
       f.from(f.vb2, 77, 0)},
      {f.indexed(1, 0, 0), f.indexed(1, 0, 0), f.from(f.six, 1, 0), f.indexed(1, 3, 2),
       f.instanced(f.vb, 3, 2), f.instanced(f.vb, 3, 3), f.from(f.vb, 3, 0)},
  };
  std::vector<PlanStep> kept;
  // Stands in for a longer frame's leftovers. kept is reset to it before each plan, so steps past
  // the new plan's end have to be cut off.
  std::vector<PlanStep> longest(64, filler(PlanStep::Kind::DrawSky));
  for (std::size_t fi = 0; fi < frames.size(); ++fi)
    for (std::size_t ci = 0; ci < cascades.size(); ++ci)
      for (bool merge : {true, false}) {
        // The returned text is not needed. The call records the frame whose commands the next line
        // refers to, and they are read before another frame is recorded.
        f.recorded(frames[fi], cascades[ci], merge);  // also compares the two
        const auto& cmds = f.gpu.frames().back().commands;
        auto plan = plan_frame(f.gpu, cmds, cascades[ci]);
        ASSERT_TRUE(plan);
        std::vector<PlanStep> merged;
        merge_draw_runs(*plan, cmds, merge, merged);
        kept = longest;
        ASSERT_TRUE(plan_recorded_steps_into(f.gpu, cmds, cascades[ci], merge, kept));
        EXPECT_EQ(describe_plan(kept), describe_plan(merged))
            << "frame " << fi << ", cascades " << ci << ", merge " << merge;
        EXPECT_EQ(kept, merged);
      }
}

TEST(MergeDrawRuns, PlannedInOneGoAStaleBufferIsThePlansError) {
  // A dead vertex buffer named after a live one and again after it, or a dead index buffer
  // named twice, in a shadow pass and the world pass: the first command naming it is the
  // error, as the plan gives it.
  for (bool vertices : {true, false}) {
    // A new fixture for each kind of buffer, so that the one released below is the only dead
    // handle.
    MergeFixture f;
    // Command 1 is the first to name vb2 and command 4 the first to name ib, so in both cases live
    // commands come before the error.
    f.recorded({f.from(f.vb, 1, 0), f.from(f.vb2, 1, 0), f.from(f.vb, 1, 0), f.from(f.vb2, 1, 0),
                f.indexed(1, 0, 0), f.indexed(1, 3, 0)},
               one_cascade(0.0f, 100));
    auto cmds = f.gpu.frames().back().commands;
    if (vertices) ASSERT_TRUE(f.gpu.release_vertex_buffer(f.vb2));
    else ASSERT_TRUE(f.gpu.release_index_buffer(f.ib));
    // The same commands are planned without and with a shadow pass, and both routes must word the
    // error alike.
    for (const CascadePlan& cascades : {CascadePlan{}, one_cascade(0.0f, 100)}) {
      auto plan = plan_frame(f.gpu, cmds, cascades);
      ASSERT_FALSE(plan);
      std::vector<PlanStep> direct;
      auto ok = plan_recorded_steps_into(f.gpu, cmds, cascades, true, direct);
      ASSERT_FALSE(ok);
      EXPECT_EQ(kq::display(ok.error()), kq::display(plan.error()));
    }
  }
}

TEST(MergeDrawRuns, TurnedOffEachCommandIsDrawnAlone) {
  MergeFixture f;
  // These three would merge into draw 0-2. With merging off the draws stay apart, yet unchanged
  // state is still set just once.
  EXPECT_EQ(f.recorded({f.from(f.vb, 1, 0), f.instanced(f.vb, 1, 2), f.from(f.vb, 1, 0)}, {}, false),
            "scene; pipeline 0; material 1; vertices 0; draw 0; draw 1; draw 2");
}

// A run is a span of command indices. In the second frame draws 0 and 2 share their state and
// range, but 0-2 would take the translucent command 1 into the shadow pass.
TEST(MergeDrawRuns, ShadowRunsBreakAtMaskedCastersAndCastersLeftOut) {
  MergeFixture f;
  // Unmasked casters of two materials share the default material; the masked one binds its
  // own and its own pipeline.
  EXPECT_EQ(f.recorded({f.from(f.vb, 1, 0), f.from(f.vb, 2, 0), f.from(f.vb, 3, 0),
                        f.from(f.vb, 3, 0), f.from(f.vb, 1, 0)},
                       one_cascade(0.0f, 100)),
            "shadow frame 0; shadow pipeline 0; default material; vertices 0; draw 0-1; "
            "shadow pipeline 2; material 3; draw 2-3; shadow pipeline 4; default material; "
            "draw 4");
  // The translucent record casts no shadow, so its neighbours are not consecutive commands.
  EXPECT_EQ(f.recorded({f.from(f.vb, 1, 0), f.from(f.vb, 5, 0), f.from(f.vb, 1, 0)},
                       one_cascade(0.0f, 100)),
            "shadow frame 0; shadow pipeline 0; default material; vertices 0; draw 0; draw 2");
}

// Commands with the given instance counts, and their blocks: block i is filled with byte i + 1.
struct TableCase {
  std::vector<DrawCommand> commands;
  std::vector<std::uint8_t> blocks;
  explicit TableCase(const std::vector<std::uint32_t>& instances) {
    for (std::size_t i = 0; i < instances.size(); ++i) {
      DrawCommand c;
      c.instance_count = instances[i];
      commands.push_back(c);
      // resize fills just the bytes it adds, so earlier blocks keep theirs. The value is one byte
      // and would wrap past 255 commands.
      blocks.resize(blocks.size() + kDrawUniformStride, static_cast<std::uint8_t>(i + 1));
    }
  }
};

TEST(DrawTable, OneEntryPerInstanceHoldingTheBlockAndTheFirstEntry) {
  struct Case {
    std::vector<std::uint32_t> instances;
    std::vector<std::uint32_t> first;
    std::uint32_t rows;
  };
  // first is the running sum of the instance counts: 1, 3, 0, 1 give 0, 1, 4, 4, where the command
  // without instances gets no entry and shares its number with the next. A row holds 128 entries,
  // so 127 + 1 fill one. An empty frame still has one row.
  const Case cases[] = {
      {{}, {}, 1},
      {{1, 3, 0, 1}, {0, 1, 4, 4}, 1},
      {{127, 1}, {0, 127}, 1},
      {{127, 2}, {0, 127}, 2},  // the 129th entry starts a second row
  };
  for (const Case& c : cases) {
    TableCase t(c.instances);
    DrawTable table;
    build_draw_table(t.commands, t.blocks, table);
    EXPECT_EQ(table.first, c.first);
    EXPECT_EQ(table.rows, c.rows);
    // Whole rows are allocated, so 129 entries take the words of 256. ASSERT, because the loops
    // below read words by position and rely on this size.
    ASSERT_EQ(table.words.size(), c.rows * kDrawEntriesPerRow * kDrawEntryWords);
    std::size_t entry = 0;
    for (std::size_t i = 0; i < c.instances.size(); ++i)
      for (std::uint32_t k = 0; k < c.instances[i]; ++k, ++entry) {
        const std::uint32_t* w = table.words.data() + entry * kDrawEntryWords;
        // Four equal bytes read the same in either byte order: the block of command 1 holds bytes
        // of 2, so its words are 0x02020202.
        std::uint32_t fill = 0x01010101u * static_cast<std::uint32_t>(i + 1);
        for (std::size_t j = 0; j < kDrawUniformSize / 4; ++j) ASSERT_EQ(w[j], fill) << i << " " << j;
        // The word after the block is the command's first entry, repeated for each of its
        // instances: the three of command 1 in the second case hold 1. The rest of the entry is
        // zero.
        EXPECT_EQ(w[kDrawUniformSize / 4], c.first[i]);
        for (std::size_t j = kDrawUniformSize / 4 + 1; j < kDrawEntryWords; ++j) EXPECT_EQ(w[j], 0u);
      }
    for (std::size_t j = entry * kDrawEntryWords; j < table.words.size(); ++j)
      ASSERT_EQ(table.words[j], 0u) << "padding word " << j;
  }
}

TEST(DrawTable, ReusedTableHoldsOnlyTheNewFrame) {
  DrawTable table;
  // 200 + 5 entries take two rows and the 2 that follow take one, so neither the second row nor
  // old entries in the first row's padding may remain.
  TableCase big({200, 5});
  build_draw_table(big.commands, big.blocks, table);
  TableCase small({2});
  build_draw_table(small.commands, small.blocks, table);
  DrawTable fresh;
  build_draw_table(small.commands, small.blocks, fresh);
  EXPECT_EQ(table.first, fresh.first);
  EXPECT_EQ(table.rows, fresh.rows);
  EXPECT_EQ(table.words, fresh.words);
}

}  // namespace
}  // namespace kq::render
