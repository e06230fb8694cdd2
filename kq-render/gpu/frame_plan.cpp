/*
 * Turns a frame's draw commands into a flat list of steps, without touching the device, and packs
 * the per-instance table those draws read. Planning writes the shadow passes first, then a world
 * pass with the sky, then, if there is water, a scene copy and a second world pass, and last the
 * post chain. The steps pass through a StepSink, which either keeps the full plan or writes the
 * shorter form with joined draws. State already set in a pass is not set again. A dead buffer
 * handle stops planning with an error and leaves the list incomplete.
 */
#include "kq-render/gpu/frame_plan.hpp"

#include <algorithm>
#include <cstring>

#include "kq-core/text.hpp"

namespace kq::render {

namespace {
using K = PlanStep::Kind;

PlanStep step(K kind) {
  PlanStep s{};
  s.kind = kind;
  return s;
}

// A step about the command at `i`.
PlanStep command_step(K kind, std::uint32_t i) {
  PlanStep s = step(kind);
  s.command = i;
  return s;
}

PlanStep cascade_step(K kind, std::uint32_t cascade) {
  PlanStep s = step(kind);
  s.cascade = cascade;
  return s;
}

// Binds the material, or the default one when it is not defined.
PlanStep bind_material(const ResourceLookup& lookup, MaterialId material) {
  PlanStep s = step(K::BindMaterial);
  s.material = material;
  // The id is kept even when the default is used, so the step still tells which material was asked
  // for.
  s.use_default = lookup.material(material) == nullptr;
  return s;
}

// The buffers bound so far in one pass. Each pass starts with an empty one, since a new render
// pass inherits no bindings.
struct BufferState {
  std::optional<VertexBufferHandle> vertex;
  std::optional<IndexBufferHandle> index;
};

bool is_draw(const PlanStep& s) { return s.kind == K::Draw || s.kind == K::DrawIndexed; }

// Whether `b` draws the same vertices as `a`; the base vertex counts only when indexed.
bool same_range(const DrawCommand& a, const DrawCommand& b) {
  // Instance counts are not compared: the table entries of neighbouring commands are contiguous,
  // so runs of unequal counts can still be one draw.
  return a.indexed == b.indexed && a.first == b.first && a.count == b.count &&
         (!a.indexed || a.base_vertex == b.base_vertex);
}

// Where the planned steps go: the plan itself, or (`recorded`) straight into the steps the
// device records, without BindDraw steps and with each draw joining the draw step just before
// it when `merge_draw_runs` would join them.
struct StepSink {
  std::vector<PlanStep>& out;
  std::span<const DrawCommand> cmds;
  bool recorded = false;
  bool merge = false;

  void push(const PlanStep& s) { out.push_back(s); }
  void bind_draw(std::uint32_t i) {
    // Recorded steps find their data by first instance. A step here would also stand between two
    // draws and keep them from joining.
    if (recorded) return;
    PlanStep s{};
    s.kind = K::BindDraw;
    // The same stride at which build_draw_table reads the uniform blocks.
    s.dynamic_offset = static_cast<std::uint32_t>(i * kDrawUniformStride);
    out.push_back(s);
  }
  void draw(K kind, std::uint32_t i) {
    if (recorded && merge && !out.empty()) {
      PlanStep& d = out.back();
      // Commands 4, 5 and 6 with one range become a step with command 4 and run 3: 5 equals 4 + 1,
      // then 6 equals 4 + 2. A command left out, such as a culled shadow caster, breaks the run
      // because its table entries lie in between. So does any pipeline, material or buffer change,
      // as the last step is then no draw.
      if (is_draw(d) && d.kind == kind && i == d.command + d.run &&
          same_range(cmds[d.command], cmds[i])) {
        ++d.run;
        return;
      }
    }
    out.push_back(command_step(kind, i));
  }
};

// Buffers and the draw call of one command, with liveness checks.
// A buffer bound earlier in the pass was looked up live then, and nothing is released while a
// frame is planned, so only a change of buffer is looked up.
RenderResult<void> emit_draw(const ResourceLookup& lookup, const DrawCommand& c, std::uint32_t i,
                             BufferState& bufs, StepSink& out) {
  // An empty optional differs from every handle, so the first draw of a pass always binds its
  // buffer.
  if (bufs.vertex != c.vertex_buffer) {
    if (!lookup.vertex_buffer(c.vertex_buffer))
      return std::unexpected(RenderError::invalid(c.vertex_buffer));
    out.push(command_step(K::SetVertexBuffer, i));
    bufs.vertex = c.vertex_buffer;
  }
  // A draw without indices leaves the noted index buffer alone; it is still bound for the next
  // indexed draw.
  if (c.indexed) {
    if (bufs.index != c.index_buffer) {
      if (!lookup.index_buffer(c.index_buffer))
        return std::unexpected(RenderError::invalid(c.index_buffer));
      out.push(command_step(K::SetIndexBuffer, i));
      bufs.index = c.index_buffer;
    }
  }
  out.draw(c.indexed ? K::DrawIndexed : K::Draw, i);
  return {};
}

// Plans one world pass over the commands from `first` up to but not including `end`. An empty
// range still gives a pass, which matters for the first one because it clears the targets and
// draws the sky.
RenderResult<void> world_pass(const ResourceLookup& lookup, std::span<const DrawCommand> cmds,
                              std::uint32_t first, std::uint32_t end, bool first_pass,
                              StepSink& out) {
  PlanStep begin = step(K::BeginWorldPass);
  begin.first_pass = first_pass;
  out.push(begin);
  out.push(step(K::BindFrame));
  if (first_pass) {
    out.push(step(K::SetSkyPipeline));
    out.push(step(K::BindClouds));
    out.push(step(K::DrawSky));
  }
  out.push(step(K::BindScene));
  const PipelineKey* key = nullptr;
  std::optional<MaterialId> material;
  BufferState bufs;
  for (std::uint32_t i = first; i < end; ++i) {
    const DrawCommand& c = cmds[i];
    // The null test makes the first command set its pipeline, needed since the sky's may still be
    // active.
    if (!key || !(*key == c.key)) {
      out.push(command_step(K::SetStandardPipeline, i));
      key = &c.key;
    }
    out.bind_draw(i);
    if (material != c.material) {
      out.push(bind_material(lookup, c.material));
      material = c.material;
    }
    if (auto ok = emit_draw(lookup, c, i, bufs, out); !ok) return ok;
  }
  out.push(step(K::EndPass));
  return {};
}

// Shared by both public planners; the sink alone decides the form of the output.
RenderResult<void> plan_into(const ResourceLookup& lookup, std::span<const DrawCommand> cmds,
                             const CascadePlan& cascades, StepSink& out) {
  out.out.clear();
  auto n = static_cast<std::uint32_t>(cmds.size());
  if (cascades.set) {
    for (std::uint32_t ci = 0; ci < 4; ++ci) {
      // A cascade that is not rendered gets no pass, so its layer is not cleared and keeps the
      // depth stored earlier.
      if (!cascades.rendered[ci]) continue;
      out.push(cascade_step(K::WriteShadowUniforms, ci));
      out.push(cascade_step(K::BeginShadowPass, ci));
      out.push(cascade_step(K::BindShadowFrame, ci));
      const ShadowKey* key = nullptr;
      // Tells apart nothing bound, the shared default, and the material of a particular masked
      // draw. It is reset for each cascade along with the pipeline and buffers.
      enum class Bound { None, Default, Material } bound = Bound::None;
      MaterialId bound_id;
      BufferState bufs;
      for (std::uint32_t i = 0; i < n; ++i) {
        const DrawCommand& c = cmds[i];
        if (!c.shadow_key || std::holds_alternative<NoShadow>(c.shadow)) continue;
        if (auto* s = std::get_if<ShadowSphere>(&c.shadow)) {
          // Drops casters whose radius is under two texels of this cascade. With texels of 0.5, a
          // radius of 0.8 is skipped and one of exactly 1.0 stays. Shadows that are not spheres
          // skip both tests and are drawn in each rendered cascade.
          if (2.0f * cascades.set->texels[ci] > s->sphere.radius) continue;
          if (!sphere_in_cascade(*cascades.set, static_cast<int>(ci), s->sphere.center,
                                 s->sphere.radius))
            continue;
        }
        if (!key || !(*key == *c.shadow_key)) {
          out.push(command_step(K::SetShadowPipeline, i));
          key = &*c.shadow_key;
        }
        out.bind_draw(i);
        // Only masked draws need their own material here. The others share the default, so a
        // change of material between them adds no step and does not keep them from joining.
        if (c.shadow_key->masked) {
          if (bound != Bound::Material || bound_id != c.material) {
            out.push(bind_material(lookup, c.material));
            bound = Bound::Material;
            bound_id = c.material;
          }
        } else if (bound != Bound::Default) {
          PlanStep m = step(K::BindMaterial);
          m.use_default = true;
          out.push(m);
          bound = Bound::Default;
        }
        if (auto ok = emit_draw(lookup, c, i, bufs, out); !ok) return std::unexpected(ok.error());
      }
      out.push(step(K::EndPass));
    }
  }
  // Index of the first water command, or n when there is none. With 10 commands and the first
  // water at 7, the first pass draws 0 to 6 and the second 7 to 9, including commands after 7 that
  // are not water.
  std::uint32_t water = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    // A run of one material is looked up once: its first command was not water.
    if (i > 0 && cmds[i].material == cmds[i - 1].material) continue;
    const MaterialDesc* m = lookup.material(cmds[i].material);
    // An undefined material is not water and draws in the first pass with the default.
    if (m && m->water) {
      water = i;
      break;
    }
  }
  if (auto ok = world_pass(lookup, cmds, 0, water, true, out); !ok)
    return std::unexpected(ok.error());
  if (water < n) {
    out.push(step(K::CopySceneTargets));
    if (auto ok = world_pass(lookup, cmds, water, n, false, out); !ok)
      return std::unexpected(ok.error());
  }
  out.push(step(K::PostChain));
  return {};
}
}  // namespace

RenderResult<std::vector<PlanStep>> plan_frame(const ResourceLookup& lookup,
                                               std::span<const DrawCommand> cmds,
                                               const CascadePlan& cascades) {
  std::vector<PlanStep> out;
  if (auto ok = plan_frame_into(lookup, cmds, cascades, out); !ok) return std::unexpected(ok.error());
  return out;
}

RenderResult<void> plan_frame_into(const ResourceLookup& lookup, std::span<const DrawCommand> cmds,
                                   const CascadePlan& cascades, std::vector<PlanStep>& out) {
  StepSink sink{out, cmds};
  return plan_into(lookup, cmds, cascades, sink);
}

RenderResult<void> plan_recorded_steps_into(const ResourceLookup& lookup,
                                            std::span<const DrawCommand> cmds,
                                            const CascadePlan& cascades, bool merge,
                                            std::vector<PlanStep>& out) {
  // The recorded form: no BindDraw steps, and draws joined when `merge` is set.
  StepSink sink{out, cmds, true, merge};
  return plan_into(lookup, cmds, cascades, sink);
}

// Derives the recorded form from a finished full plan, by the same joining rule as StepSink::draw.
void merge_draw_runs(std::span<const PlanStep> steps, std::span<const DrawCommand> cmds,
                     bool merge, std::vector<PlanStep>& out) {
  out.clear();
  // The draw step at the end of `out` that the next one may join.
  bool open = false;
  for (const PlanStep& s : steps) {
    // Dropped before the join test, so a BindDraw between two draws does not separate them.
    if (s.kind == K::BindDraw) continue;
    if (open && is_draw(s)) {
      PlanStep& d = out.back();
      if (s.kind == d.kind && s.command == d.command + d.run &&
          same_range(cmds[d.command], cmds[s.command])) {
        ++d.run;
        continue;
      }
    }
    out.push_back(s);
    // With `merge` false this stays false and every draw keeps its own step.
    open = merge && is_draw(s);
  }
}

// Lays out one entry per instance, command after command. Instance counts of 2, 1 and 3 give
// firsts of 0, 2 and 3 and six entries in all. `blocks` must hold a uniform block at every stride
// for each command.
void build_draw_table(std::span<const DrawCommand> cmds, std::span<const std::uint8_t> blocks,
                      DrawTable& out) {
  out.first.clear();
  std::size_t entries = 0;
  for (const DrawCommand& c : cmds) {
    out.first.push_back(static_cast<std::uint32_t>(entries));
    entries += c.instance_count;
  }
  // Rounds up to whole rows. A frame without instances still gets one row, so the table never has
  // a height of zero.
  std::size_t rows = std::max<std::size_t>((entries + kDrawEntriesPerRow - 1) / kDrawEntriesPerRow, 1);
  out.rows = static_cast<std::uint32_t>(rows);
  // Every word is written once: the entries whole, then the padding (the kept storage still
  // holds the last frame's table).
  out.words.resize(rows * kDrawEntriesPerRow * kDrawEntryWords);
  std::uint32_t* w = out.words.data();
  // Words left in an entry after the uniform block and the one word that holds the first index.
  constexpr std::size_t tail = kDrawEntryWords - kDrawUniformSize / 4 - 1;
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    const std::uint8_t* block = blocks.data() + i * kDrawUniformStride;
    for (std::uint32_t k = 0; k < cmds[i].instance_count; ++k, w += kDrawEntryWords) {
      std::memcpy(w, block, kDrawUniformSize);
      // Each instance stores its command's first entry, so a shader can subtract it to get the
      // instance's number within the command: in the example above, entry 5 stores 3 and is number
      // 2. This also holds inside a merged run.
      w[kDrawUniformSize / 4] = out.first[i];
      std::memset(w + kDrawUniformSize / 4 + 1, 0, tail * 4);
    }
  }
  // `w` now points just past the last entry, so this clears the unused end of the last row.
  std::fill(w, out.words.data() + out.words.size(), 0u);
}

// Writes the plan as one line of text, with steps separated by semicolons.
std::string describe_plan(std::span<const PlanStep> steps) {
  std::string out;
  for (const PlanStep& s : steps) {
    if (!out.empty()) out += "; ";
    switch (s.kind) {
      case K::WriteShadowUniforms: out += kq::format("shadow uniforms {}", s.cascade); break;
      case K::BeginShadowPass: out += kq::format("begin shadow {}", s.cascade); break;
      case K::BeginWorldPass: out += s.first_pass ? "begin world first" : "begin world"; break;
      case K::EndPass: out += "end"; break;
      case K::SetShadowPipeline: out += kq::format("shadow pipeline {}", s.command); break;
      case K::SetStandardPipeline: out += kq::format("pipeline {}", s.command); break;
      case K::SetSkyPipeline: out += "sky pipeline"; break;
      case K::BindShadowFrame: out += kq::format("shadow frame {}", s.cascade); break;
      case K::BindFrame: out += "frame"; break;
      case K::BindClouds: out += "clouds"; break;
      case K::DrawSky: out += "sky"; break;
      case K::BindDraw: out += kq::format("draw at {}", s.dynamic_offset); break;
      case K::BindMaterial:
        out += s.use_default ? std::string("default material")
                             : kq::format("material {}", s.material.value);
        break;
      case K::BindScene: out += "scene"; break;
      case K::SetVertexBuffer: out += kq::format("vertices {}", s.command); break;
      case K::SetIndexBuffer: out += kq::format("indices {}", s.command); break;
      case K::Draw:
      case K::DrawIndexed:
        out += s.kind == K::Draw ? "draw " : "draw indexed ";
        // The range is inclusive: command 4 with a run of 3 reads 4-6.
        out += s.run > 1 ? kq::format("{}-{}", s.command, s.command + s.run - 1)
                         : kq::format("{}", s.command);
        break;
      case K::CopySceneTargets: out += "copy scene"; break;
      case K::PostChain: out += "post"; break;
    }
  }
  return out;
}

}  // namespace kq::render
