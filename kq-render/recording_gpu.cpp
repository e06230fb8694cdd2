/*
 * Stands in for the device by keeping buffers, textures, materials and finished frames in memory,
 * along with a text log of the calls. Resources live in slot tables reached by handle, and a
 * handle that is no longer live gives an error or a null pointer. Draws and skins gather in the
 * open frame between begin_frame and end_frame, which moves them to the list of finished frames. A
 * call that fails adds nothing to the log, so the log shows only what took effect.
 */
#include "kq-render/recording_gpu.hpp"

#include <algorithm>

#include "kq-render/settings.hpp"

namespace kq::render {

// An explicit `skip` replaces the switches from skip_draws(), which makes the recording
// independent of them.
RecordingGpu::RecordingGpu(std::uint32_t max_texture_dimension,
                           std::optional<std::array<bool, 4>> skip)
    : max_texture_dimension_(max_texture_dimension), skip_(skip.value_or(skip_draws())) {}

RenderResult<VertexBufferHandle> RecordingGpu::create_vertex_buffer(
    const VertexBufferDesc& desc, std::optional<std::span<const std::uint8_t>> data) {
  // Contents are built and checked before a slot is inserted, so a refused description leaves no
  // resource behind.
  auto contents = vertex_buffer_contents(desc, data);
  if (!contents) return std::unexpected(contents.error());
  VertexSlot slot;
  slot.info = new_vertex_buffer_info(desc, data);
  slot.bytes = std::move(*contents);
  VertexBufferHandle h{vertices_.insert(std::move(slot))};
  calls_.push_back(kq::format("create_vertex_buffer {}", handle_text(h)));
  return h;
}

RenderResult<IndexBufferHandle> RecordingGpu::create_index_buffer(
    std::uint32_t count, IndexFormat format, std::optional<std::span<const std::uint8_t>> data) {
  auto cpu = index_buffer_cpu_copy(count, format, data);
  if (!cpu) return std::unexpected(cpu.error());
  IndexSlot slot;
  // The padded copy must be made before the next line moves cpu away. Two copies remain: the
  // padded bytes, and the unpadded ones in info.
  slot.bytes = padded_to_4(*cpu);
  slot.info = IndexBufferInfo{count, format, std::move(*cpu)};
  IndexBufferHandle h{indices_.insert(std::move(slot))};
  calls_.push_back(kq::format("create_index_buffer {}", handle_text(h)));
  return h;
}

RenderResult<void> RecordingGpu::write_vertices(VertexBufferHandle h, std::uint64_t offset,
                                                std::span<const std::uint8_t> bytes) {
  VertexSlot* slot = vertices_.get(h);
  if (!slot) return std::unexpected(RenderError::invalid(h));
  if (auto ok = check_vertex_write(slot->info, offset, bytes.size()); !ok) return ok;
  // The sphere may no longer fit the changed vertices, so it is forgotten. This happens only after
  // the range check, so a refused write leaves the slot as it was.
  slot->info.sphere.reset();
  std::copy(bytes.begin(), bytes.end(), slot->bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  calls_.push_back(kq::format("write_vertices {} {} {}", handle_text(h), offset, bytes.size()));
  return {};
}

RenderResult<void> RecordingGpu::write_indices(IndexBufferHandle h, std::uint64_t offset,
                                               std::span<const std::uint8_t> bytes) {
  IndexSlot* slot = indices_.get(h);
  if (!slot) return std::unexpected(RenderError::invalid(h));
  auto up = apply_index_write(slot->info.cpu, offset, bytes);
  if (!up) return std::unexpected(up.error());
  // The block and start returned by apply_index_write are what gets copied and logged, not the
  // caller's offset and bytes.
  std::copy(up->block.begin(), up->block.end(),
            slot->bytes.begin() + static_cast<std::ptrdiff_t>(up->start));
  calls_.push_back(kq::format("write_indices {} {} {}", handle_text(h), up->start, up->block.size()));
  return {};
}

RenderResult<void> RecordingGpu::release_vertex_buffer(VertexBufferHandle h) {
  if (!vertices_.remove(h)) return std::unexpected(RenderError::invalid(h));
  calls_.push_back(kq::format("release_vertex_buffer {}", handle_text(h)));
  return {};
}

RenderResult<void> RecordingGpu::release_index_buffer(IndexBufferHandle h) {
  if (!indices_.remove(h)) return std::unexpected(RenderError::invalid(h));
  calls_.push_back(kq::format("release_index_buffer {}", handle_text(h)));
  return {};
}

RenderResult<TextureHandle> RecordingGpu::create_texture(
    const TextureDesc& desc, std::span<const std::span<const std::uint8_t>> mips) {
  // The texture limit given to the constructor takes the place of a device's limit here.
  if (auto ok = check_texture(desc, mips, max_texture_dimension_); !ok)
    return std::unexpected(ok.error());
  TextureSlot slot{desc, {}};
  // The mips are copied, so the caller's spans need not outlive the call.
  for (auto m : mips) slot.mips.emplace_back(m.begin(), m.end());
  TextureHandle h{textures_.insert(std::move(slot))};
  calls_.push_back(kq::format("create_texture {}", handle_text(h)));
  return h;
}

RenderResult<void> RecordingGpu::release_texture(TextureHandle h) {
  if (!textures_.remove(h)) return std::unexpected(RenderError::invalid(h));
  calls_.push_back(kq::format("release_texture {}", handle_text(h)));
  return {};
}

RenderResult<void> RecordingGpu::create_material(MaterialId id, const MaterialDesc& desc) {
  // Textures are checked only at this moment; the material keeps plain handles, and releasing a
  // texture later does not touch it.
  for (const auto& t : material_textures(desc))
    if (t && !textures_.get(*t)) return std::unexpected(RenderError::invalid(*t));
  // An id used before gets the new description in place of the old one.
  materials_.insert_or_assign(id.value, desc);
  calls_.push_back(kq::format("create_material {}", id.value));
  return {};
}

ResourceCounts RecordingGpu::resource_counts() const {
  return {vertices_.live(), indices_.live(), textures_.live()};
}

RenderResult<void> RecordingGpu::begin_frame(const FrameDescription& desc) {
  // A second begin_frame is refused and the frame already open keeps its contents.
  if (open_) return std::unexpected(RenderError::FrameAlreadyOpen{});
  open_.emplace();
  open_->description = desc;
  calls_.push_back("begin_frame");
  return {};
}

RenderResult<SkinRange> RecordingGpu::set_skin(std::span<const Mat4> matrices) {
  // A null frame tells append_skin that none is open; the error it returns is passed on unlogged.
  auto r = append_skin(open_ ? &*open_ : nullptr, frame_number_, matrices);
  if (r) calls_.push_back(kq::format("set_skin {} {}", r->first, r->count));
  return r;
}

RenderResult<void> RecordingGpu::draw(const DrawRecord& record) {
  // There are three outcomes: an error, an empty optional for a draw that is left out, or a
  // command to queue. A skipped draw counts as success and is logged as such. Dereferencing open_
  // below relies on prepare_draw never yielding a command without an open frame.
  auto cmd = prepare_draw(*this, open_ ? &*open_ : nullptr, frame_number_, record, skip_);
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd) append_draw(*open_, record, std::move(**cmd));
  calls_.push_back(kq::format("draw {}", *cmd ? "queued" : "skipped"));
  return {};
}

RenderResult<void> RecordingGpu::end_frame() {
  if (!open_) return std::unexpected(RenderError::NotInFrame{"end_frame"});
  // The frame is taken out and closed before its commands are checked. A failing end_frame
  // therefore still ends the frame and uses up its number, and the next begin_frame works. The
  // failed frame is not stored, so the stored numbers can have gaps.
  OpenFrame f = std::move(*open_);
  open_.reset();
  ++frame_number_;
  // A command naming a buffer released during the frame fails the frame, as on the device.
  for (const DrawCommand& c : f.commands) {
    if (!vertices_.get(c.vertex_buffer))
      return std::unexpected(RenderError::invalid(c.vertex_buffer));
    // The index buffer handle matters only for indexed commands, so others are not checked for it.
    if (c.indexed && !indices_.get(c.index_buffer))
      return std::unexpected(RenderError::invalid(c.index_buffer));
  }
  frames_.push_back(Frame{frame_number_, std::move(f.description), std::move(f.commands),
                          std::move(f.uniform_bytes), std::move(f.palette)});
  calls_.push_back("end_frame");
  return {};
}

// Points at the stored bytes, not a copy: later writes show through it, and it must not be used
// after the buffer is released.
const std::vector<std::uint8_t>* RecordingGpu::vertex_bytes(VertexBufferHandle h) const {
  const VertexSlot* s = vertices_.get(h);
  return s ? &s->bytes : nullptr;
}
// These are the padded bytes, so they can be longer than the index data; index_buffer gives the
// unpadded copy through its info.
const std::vector<std::uint8_t>* RecordingGpu::index_bytes(IndexBufferHandle h) const {
  const IndexSlot* s = indices_.get(h);
  return s ? &s->bytes : nullptr;
}
const std::vector<std::vector<std::uint8_t>>* RecordingGpu::texture_mips(TextureHandle h) const {
  const TextureSlot* s = textures_.get(h);
  return s ? &s->mips : nullptr;
}
// Null for an id that was never created; creating the same id again changes what the pointer
// shows.
const MaterialDesc* RecordingGpu::material(MaterialId id) const {
  auto it = materials_.find(id.value);
  return it == materials_.end() ? nullptr : &it->second;
}
const VertexBufferInfo* RecordingGpu::vertex_buffer(VertexBufferHandle h) const {
  const VertexSlot* s = vertices_.get(h);
  return s ? &s->info : nullptr;
}
const IndexBufferInfo* RecordingGpu::index_buffer(IndexBufferHandle h) const {
  const IndexSlot* s = indices_.get(h);
  return s ? &s->info : nullptr;
}

}  // namespace kq::render
