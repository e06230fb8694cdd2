#pragma once
// The renderer's error and the handles that name its resources.
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "kq-core/text.hpp"

namespace kq::render {

// A slot index and the generation of the slot's current life; a handle kept after its
// resource was released no longer matches the slot's generation.
struct SlotHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const SlotHandle&, const SlotHandle&) = default;
  friend auto operator<=>(const SlotHandle&, const SlotHandle&) = default;
};

struct VertexBufferHandle : SlotHandle {};
struct IndexBufferHandle : SlotHandle {};
struct TextureHandle : SlotHandle {};

// "3v1": slot 3 in its second life.
std::string handle_text(const SlotHandle& h);
void display_fmt(std::string& out, const SlotHandle& h);
void debug_fmt(DebugFormatter& f, const VertexBufferHandle& h);
void debug_fmt(DebugFormatter& f, const IndexBufferHandle& h);
void debug_fmt(DebugFormatter& f, const TextureHandle& h);

struct MaterialId {
  std::uint32_t value = 0;
  friend bool operator==(const MaterialId&, const MaterialId&) = default;
  friend auto operator<=>(const MaterialId&, const MaterialId&) = default;
};
void debug_fmt(DebugFormatter& f, const MaterialId& id);

struct RenderError {
  struct InvalidHandle {
    std::string handle;
    friend bool operator==(const InvalidHandle&, const InvalidHandle&) = default;
  };
  struct WriteOutOfBounds {
    std::uint64_t offset, len, size;
    friend bool operator==(const WriteOutOfBounds&, const WriteOutOfBounds&) = default;
  };
  struct InitialDataSize {
    std::uint64_t expected, actual;
    friend bool operator==(const InitialDataSize&, const InitialDataSize&) = default;
  };
  struct DrawOutOfBounds {
    std::uint64_t first, end, available;
    friend bool operator==(const DrawOutOfBounds&, const DrawOutOfBounds&) = default;
  };
  struct StaleSkin {
    std::uint64_t skin_frame, frame;
    friend bool operator==(const StaleSkin&, const StaleSkin&) = default;
  };
  struct NotInFrame {
    std::string operation;
    friend bool operator==(const NotInFrame&, const NotInFrame&) = default;
  };
  struct FrameAlreadyOpen {
    friend bool operator==(const FrameAlreadyOpen&, const FrameAlreadyOpen&) = default;
  };
  struct Texture {
    std::string text;
    friend bool operator==(const Texture&, const Texture&) = default;
  };
  struct Unsupported {
    std::string feature;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  struct Device {
    std::string text;
    friend bool operator==(const Device&, const Device&) = default;
  };
  // The draw list's two ordering errors.
  struct SortBeforeKeys {
    friend bool operator==(const SortBeforeKeys&, const SortBeforeKeys&) = default;
  };
  struct SubmitBeforeSort {
    friend bool operator==(const SubmitBeforeSort&, const SubmitBeforeSort&) = default;
  };
  using Kind = std::variant<InvalidHandle, WriteOutOfBounds, InitialDataSize, DrawOutOfBounds,
                            StaleSkin, NotInFrame, FrameAlreadyOpen, Texture, Unsupported, Device,
                            SortBeforeKeys, SubmitBeforeSort>;
  Kind kind;

  // Only the variants convert: an unconstrained converting constructor also matches
  // std::expected's own checks, which some compilers then find depending on themselves.
  template <class T>
    requires std::is_constructible_v<Kind, T>
  RenderError(T v) : kind(std::move(v)) {}
  template <class T>
  const T* get() const {
    return std::get_if<T>(&kind);
  }
  static RenderError invalid(const SlotHandle& h) { return InvalidHandle{handle_text(h)}; }
  friend bool operator==(const RenderError&, const RenderError&) = default;
};

void display_fmt(std::string& out, const RenderError& e);
void debug_fmt(DebugFormatter& f, const RenderError& e);

}  // namespace kq::render
