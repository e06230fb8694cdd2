#pragma once
// The passes of one frame as a list of steps, decided on the CPU from the frame's commands, the
// cascades rendered this frame and the tables; the device recorder replays the list into one
// command encoder. State changes that repeat are left out here.
#include <cstdint>
#include <span>
#include <vector>

#include "kq-render/draw_commands.hpp"
#include "kq-render/uniforms.hpp"

namespace kq::render {

struct PlanStep {
  enum class Kind : std::uint8_t {
    WriteShadowUniforms,  // cascade
    BeginShadowPass,      // cascade: its layer cleared to 1
    BeginWorldPass,       // first_pass: clear colour (sky) and depth (0) or load them
    EndPass,
    SetShadowPipeline,    // command
    SetStandardPipeline,  // command
    SetSkyPipeline,
    BindShadowFrame,      // cascade, group 0
    BindFrame,            // group 0
    BindClouds,           // group 1 of the sky
    DrawSky,
    BindDraw,             // the draw's block, at dynamic_offset in the frame's blocks (the device
                          // reads it from the draw table, through the draw's first instance)
    BindMaterial,         // group 2: material, or the default material when `use_default`
    BindScene,            // group 3
    SetVertexBuffer,      // command
    SetIndexBuffer,       // command
    Draw,                 // command
    DrawIndexed,          // command
    CopySceneTargets,     // depth -> scene depth, world -> scene colour
    PostChain,
  };
  Kind kind;
  std::uint32_t cascade = 0;
  bool first_pass = false;
  std::uint32_t command = 0;
  std::uint32_t dynamic_offset = 0;
  MaterialId material;
  bool use_default = false;
  std::uint32_t run = 1;  // Draw, DrawIndexed: the commands drawn as one instanced draw
  friend bool operator==(const PlanStep&, const PlanStep&) = default;
};

// The frame's steps, or `InvalidHandle` for the first command naming a dead buffer.
RenderResult<std::vector<PlanStep>> plan_frame(const ResourceLookup& lookup,
                                               std::span<const DrawCommand> commands,
                                               const CascadePlan& cascades);
// The same steps written over `out`, whose storage the renderer keeps from frame to frame.
RenderResult<void> plan_frame_into(const ResourceLookup& lookup,
                                   std::span<const DrawCommand> commands,
                                   const CascadePlan& cascades, std::vector<PlanStep>& out);

// The steps the device records, written over `out`: the plan without its BindDraw steps (the
// draw's entry is its first instance), and with each run of draws that nothing but BindDraw
// separates joined into one step when `merge` is set. Such neighbours share the pipeline,
// material and buffers (the plan leaves out unchanged state), so when they are consecutive
// commands of the same kind and range their table entries are consecutive too, and one
// instanced draw from the first one's entry draws them all in the same order. Commands left out
// of a pass between them (shadow casters outside the cascade) keep the runs apart.
void merge_draw_runs(std::span<const PlanStep> steps, std::span<const DrawCommand> commands,
                     bool merge, std::vector<PlanStep>& out);

// The steps the device records planned in one go, written over `out`: what `merge_draw_runs`
// makes of `plan_frame`'s steps, or the same error, without building the plan first.
RenderResult<void> plan_recorded_steps_into(const ResourceLookup& lookup,
                                            std::span<const DrawCommand> commands,
                                            const CascadePlan& cascades, bool merge,
                                            std::vector<PlanStep>& out);

// The table of draw blocks the world program reads in its vertex stage: one entry of
// `kDrawEntryWords` words per instance of each command (its 96-byte block, then the command's
// first entry), padded with zeros to whole rows of `kDrawEntriesPerRow` entries. A command is
// drawn with its first entry as its first instance, so the entry is found from instance_index
// alone and no binding changes from draw to draw. Kept from frame to frame by the renderer.
inline constexpr std::size_t kDrawEntryWords = 32;
inline constexpr std::size_t kDrawEntriesPerRow = 128;
struct DrawTable {
  std::vector<std::uint32_t> words;
  std::vector<std::uint32_t> first;  // per command
  std::uint32_t rows = 0;            // at least one
  // The instances of the `run` commands from `command` on, which are all drawn.
  std::uint32_t run_instances(std::span<const DrawCommand> commands, std::uint32_t command,
                              std::uint32_t run) const {
    std::uint32_t last = command + run - 1;
    return first[last] + commands[last].instance_count - first[command];
  }
};
// `blocks` holds one `kDrawUniformStride`-byte block per command.
void build_draw_table(std::span<const DrawCommand> commands, std::span<const std::uint8_t> blocks,
                      DrawTable& out);

// Short names of the steps ("begin world first", "draw 3", ...), for tests and diagnostics.
std::string describe_plan(std::span<const PlanStep> steps);

}  // namespace kq::render
