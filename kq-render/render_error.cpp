/*
 * Turns render errors and resource handles into text, as plain sentences for messages and as
 * structured debug output. An error's variant goes through std::visit to one of two visitors,
 * Display or Debug, and each has one overload per alternative. A new alternative in
 * RenderError::Kind therefore needs an overload in both, or the visit does not compile. Handles
 * take a shorter path, since handle_text formats them for both kinds of output.
 */
#include "kq-render/render_error.hpp"

namespace kq::render {

std::string handle_text(const SlotHandle& h) { return kq::format("{}v{}", h.index, h.generation); }
// Taking the base type lets one overload serve vertex, index and texture handles, whose text does
// not tell them apart.
void display_fmt(std::string& out, const SlotHandle& h) { out += handle_text(h); }
void debug_fmt(DebugFormatter& f, const VertexBufferHandle& h) { f.write(handle_text(h)); }
void debug_fmt(DebugFormatter& f, const IndexBufferHandle& h) { f.write(handle_text(h)); }
void debug_fmt(DebugFormatter& f, const TextureHandle& h) { f.write(handle_text(h)); }
// A material id has no generation, so it is written under its type name instead of in the slot
// form.
void debug_fmt(DebugFormatter& f, const MaterialId& id) { f.tuple("MaterialId").field(id.value).finish(); }

namespace {
// Appends to the caller's string and never clears it, so text already in `out` stays in front of
// the message.
struct Display {
  std::string& out;
  void operator()(const RenderError::InvalidHandle& e) {
    out += kq::format("handle {} is not a live buffer", e.handle);
  }
  // The length is printed before the offset, unlike the member order: offset 8, len 12, size 16
  // reads "write of 12 bytes at offset 8 overruns a 16-byte buffer".
  void operator()(const RenderError::WriteOutOfBounds& e) {
    out += kq::format("write of {} bytes at offset {} overruns a {}-byte buffer", e.len, e.offset,
                      e.size);
  }
  void operator()(const RenderError::InitialDataSize& e) {
    out += kq::format("initial data is {} bytes, buffer is {}", e.actual, e.expected);
  }
  void operator()(const RenderError::DrawOutOfBounds& e) {
    out += kq::format("draw reads elements {}..{} of a buffer holding {}", e.first, e.end,
                      e.available);
  }
  void operator()(const RenderError::StaleSkin& e) {
    out += kq::format("skin palette from frame {} used in frame {}", e.skin_frame, e.frame);
  }
  void operator()(const RenderError::NotInFrame& e) {
    out += kq::format("{} called outside begin_frame/end_frame", e.operation);
  }
  void operator()(const RenderError::FrameAlreadyOpen&) {
    out += "begin_frame called while a frame is already open";
  }
  void operator()(const RenderError::Texture& e) { out += kq::format("bad texture: {}", e.text); }
  void operator()(const RenderError::Unsupported& e) {
    out += kq::format("{} is not supported by this backend", e.feature);
  }
  void operator()(const RenderError::Device& e) { out += kq::format("device error: {}", e.text); }
  void operator()(const RenderError::SortBeforeKeys&) { out += "sort called before assign_keys"; }
  void operator()(const RenderError::SubmitBeforeSort&) { out += "submit called before sort"; }
};

// Alternatives without data are written as units, those with one value as tuples, and those with
// several as records with named fields.
struct Debug {
  DebugFormatter& f;
  // The handle was already turned into text when the error was built, so this field is a string
  // and the handle overloads above are not used.
  void operator()(const RenderError::InvalidHandle& e) {
    f.tuple("InvalidHandle").field(e.handle).finish();
  }
  void operator()(const RenderError::WriteOutOfBounds& e) {
    f.record("WriteOutOfBounds").field("offset", e.offset).field("len", e.len).field("size", e.size).finish();
  }
  void operator()(const RenderError::InitialDataSize& e) {
    f.record("InitialDataSize").field("expected", e.expected).field("actual", e.actual).finish();
  }
  void operator()(const RenderError::DrawOutOfBounds& e) {
    f.record("DrawOutOfBounds").field("first", e.first).field("end", e.end).field("available", e.available).finish();
  }
  void operator()(const RenderError::StaleSkin& e) {
    f.record("StaleSkin").field("skin_frame", e.skin_frame).field("frame", e.frame).finish();
  }
  void operator()(const RenderError::NotInFrame& e) {
    f.tuple("NotInFrame").field(e.operation).finish();
  }
  void operator()(const RenderError::FrameAlreadyOpen&) { f.unit("FrameAlreadyOpen"); }
  void operator()(const RenderError::Texture& e) { f.tuple("Texture").field(e.text).finish(); }
  void operator()(const RenderError::Unsupported& e) {
    f.tuple("Unsupported").field(e.feature).finish();
  }
  void operator()(const RenderError::Device& e) { f.tuple("Device").field(e.text).finish(); }
  void operator()(const RenderError::SortBeforeKeys&) { f.unit("SortBeforeKeys"); }
  void operator()(const RenderError::SubmitBeforeSort&) { f.unit("SubmitBeforeSort"); }
};
}  // namespace

void display_fmt(std::string& out, const RenderError& e) { std::visit(Display{out}, e.kind); }
void debug_fmt(DebugFormatter& f, const RenderError& e) { std::visit(Debug{f}, e.kind); }

}  // namespace kq::render
