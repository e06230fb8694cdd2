/*
 * Turns co-op messages into bytes and back, and gives them and their decoding errors a printable
 * form. A message is one tag byte followed by its fields, with numbers stored low byte first and
 * text stored as a length byte and UTF-8. encode_message and decode_message must agree on each
 * offset, so a change to one needs the same change in the other. encode_frame puts a length in
 * front of an encoded message, while decode_message expects the message without that length.
 * Decoding checks sizes and values and reports the first problem as a DecodeError.
 */
#include "kq-net/coop_message.hpp"

#include <bit>
#include <cmath>

#include "kq-core/utf8.hpp"

namespace kq::net {
namespace {

// These values go out as the first byte of a message, so changing one breaks the exchange with a
// peer that uses the old value.
enum Tag : uint8_t { kHello = 1, kWelcome = 2, kBye = 3, kHero = 4 };

// Low byte first whatever the machine's own order: 0x1234 is written as 34 12.
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The bits are copied as they are, so 1.0 goes out as 00 00 80 3F and nothing is rounded.
void put_f32(std::vector<uint8_t>& out, float v) { put_u32(out, std::bit_cast<uint32_t>(v)); }

// Does no length check: the caller must already know that four bytes exist from `at` on.
uint32_t get_u32(std::span<const uint8_t> b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
  return v;
}
uint64_t get_u64(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint64_t>(get_u32(b, at)) | static_cast<uint64_t>(get_u32(b, at + 4)) << 32;
}
float get_f32(std::span<const uint8_t> b, size_t at) {
  return std::bit_cast<float>(get_u32(b, at));
}

// The text is cut before its length is written, so the two always agree. The single length byte
// holds only while kMaxTextBytes is at most 255.
void put_text(std::vector<uint8_t>& out, std::string_view text) {
  std::string_view cut = cut_text(text);
  out.push_back(static_cast<uint8_t>(cut.size()));
  out.insert(out.end(), cut.begin(), cut.end());
}

// A length byte and that many UTF-8 bytes at `at`, filling the whole rest of the input.
std::expected<std::string, DecodeError> get_text(std::span<const uint8_t> b, size_t at) {
  if (at >= b.size()) return std::unexpected(DecodeError{DecodeError::Short{}});
  size_t n = b[at];
  // The subtraction cannot wrap, because `at` is known to be below the size. A length of 3 with
  // two bytes behind it is Short, and so is a length above kMaxTextBytes.
  if (n > kMaxTextBytes || b.size() - at - 1 < n)
    return std::unexpected(DecodeError{DecodeError::Short{}});
  std::string text(reinterpret_cast<const char*>(b.data() + at + 1), n);
  // Checked before the leftover bytes, so bad UTF-8 with extra bytes behind it is reported as a
  // bad string.
  if (!is_valid_utf8(text)) return std::unexpected(DecodeError{DecodeError::Bad{"string"}});
  size_t left = b.size() - at - 1 - n;
  if (left > 0) return std::unexpected(DecodeError{DecodeError::LeftOver{left}});
  return text;
}

// A 3-vector's debug form, as the system prints vectors.
struct Vec3Form {
  // Only a reference, so the form must not outlive the array it prints.
  const std::array<float, 3>& v;
};
void debug_fmt(DebugFormatter& f, const Vec3Form& p) {
  f.tuple("Vec3").field(p.v[0]).field(p.v[1]).field(p.v[2]).finish();
}

}  // namespace

std::string_view gait_name(Gait g) {
  switch (g) {
    case Gait::Idle:
      return "Idle";
    case Gait::Walk:
      return "Walk";
    case Gait::Run:
      return "Run";
    case Gait::Sprint:
      return "Sprint";
  }
  // Reached only by a value outside the enum, which a cast can produce; decode_message refuses
  // such a gait.
  return "Idle";
}

void debug_fmt(DebugFormatter& f, Gait g) { f.unit(gait_name(g)); }

void debug_fmt(DebugFormatter& f, const Hello& h) {
  f.record("Hello")
      .field("version", h.version)
      .field("hero", h.hero)
      .field("name", h.name)
      .finish();
}

void debug_fmt(DebugFormatter& f, const HeroState& s) {
  f.record("HeroState")
      .field("seq", s.seq)
      .field("time", s.time)
      .field("position", Vec3Form{s.position})
      .field("velocity", Vec3Form{s.velocity})
      .field("facing", s.facing)
      .field("gait", s.gait)
      .field("flags", s.flags)
      .finish();
}

void debug_fmt(DebugFormatter& f, const CoopMessage& m) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The final branch takes whatever alternative is not named above it, so a new kind of
        // message needs its own branch before it.
        if constexpr (std::is_same_v<T, CoopMessage::Hello>)
          f.tuple("Hello").field(v.hello).finish();
        else if constexpr (std::is_same_v<T, CoopMessage::Welcome>)
          f.tuple("Welcome").field(v.hello).finish();
        else if constexpr (std::is_same_v<T, CoopMessage::Bye>)
          f.tuple("Bye").field(v.text).finish();
        else
          f.tuple("Hero").field(v.state).finish();
      },
      m.v);
}

// Appends to `out` without clearing it. The field of a Bad error completes the sentence, as in
// "bad gait".
void display_fmt(std::string& out, const DecodeError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, DecodeError::Short>)
          out += "message ends early";
        else if constexpr (std::is_same_v<T, DecodeError::UnknownTag>)
          out += kq::format("unknown message tag {}", v.tag);
        else if constexpr (std::is_same_v<T, DecodeError::Bad>)
          out += kq::format("bad {}", v.field);
        else
          out += kq::format("{} bytes left over", v.count);
      },
      e.v);
}

void debug_fmt(DebugFormatter& f, const DecodeError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, DecodeError::Short>)
          f.unit("Short");
        else if constexpr (std::is_same_v<T, DecodeError::UnknownTag>)
          f.tuple("UnknownTag").field(v.tag).finish();
        else if constexpr (std::is_same_v<T, DecodeError::Bad>)
          f.tuple("Bad").field(v.field).finish();
        else
          f.tuple("LeftOver").field(v.count).finish();
      },
      e.v);
}

// Returns a view into the caller's text, so it is valid only as long as that text is.
std::string_view cut_text(std::string_view text) {
  if (text.size() <= kMaxTextBytes) return text;
  // Steps back while the first byte to be dropped is a UTF-8 continuation byte, so no character is
  // split. If a two-byte character straddles the limit, both its bytes go and the result is one
  // byte shorter than the limit.
  size_t n = kMaxTextBytes;
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::vector<uint8_t> encode_message(const CoopMessage& m) {
  std::vector<uint8_t> out;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, CoopMessage::Hello> ||
                      std::is_same_v<T, CoopMessage::Welcome>) {
          // Hello and Welcome have the same body, and only this tag tells them apart.
          out.push_back(std::is_same_v<T, CoopMessage::Hello> ? kHello : kWelcome);
          put_u16(out, v.hello.version);
          out.push_back(v.hello.hero);
          put_text(out, v.hello.name);
        } else if constexpr (std::is_same_v<T, CoopMessage::Bye>) {
          out.push_back(kBye);
          put_text(out, v.text);
        } else {
          // The offsets that decode_message reads follow from this order: seq at 1, time at 5,
          // position at 13, velocity at 25, facing at 37, gait at 41 and flags at 42, 43 bytes in
          // all. Values that are not finite are written without complaint but refused on decoding.
          const HeroState& s = v.state;
          out.reserve(kHeroMessageSize);
          out.push_back(kHero);
          put_u32(out, s.seq);
          put_u64(out, std::bit_cast<uint64_t>(s.time));
          for (float c : s.position) put_f32(out, c);
          for (float c : s.velocity) put_f32(out, c);
          put_f32(out, s.facing);
          out.push_back(static_cast<uint8_t>(s.gait));
          out.push_back(s.flags);
        }
      },
      m.v);
  return out;
}

std::expected<CoopMessage, DecodeError> decode_message(std::span<const uint8_t> b) {
  using E = DecodeError;
  if (b.empty()) return std::unexpected(E{E::Short{}});
  const uint8_t tag = b[0];
  if (tag == kHello || tag == kWelcome) {
    // Covers the tag, the two version bytes and the hero; get_text itself checks that the length
    // byte at 4 exists.
    if (b.size() < 4) return std::unexpected(E{E::Short{}});
    Hello h;
    h.version = static_cast<uint16_t>(b[1] | b[2] << 8);
    h.hero = b[3];
    auto name = get_text(b, 4);
    if (!name) return std::unexpected(name.error());
    h.name = std::move(*name);
    if (tag == kHello) return CoopMessage{CoopMessage::Hello{std::move(h)}};
    return CoopMessage{CoopMessage::Welcome{std::move(h)}};
  }
  if (tag == kBye) {
    auto text = get_text(b, 1);
    if (!text) return std::unexpected(text.error());
    return CoopMessage{CoopMessage::Bye{std::move(*text)}};
  }
  if (tag == kHero) {
    // The order of the checks is part of the protocol: gait before the missing flags byte, and
    // both before the count of bytes left over.
    if (b.size() < kHeroMessageSize - 1) return std::unexpected(E{E::Short{}});
    // Index 41 exists because at least 42 bytes were required above. A 42-byte message with gait 9
    // is therefore a bad gait, while one with gait 2 is Short.
    if (b[41] > 3) return std::unexpected(E{E::Bad{"gait"}});
    if (b.size() == kHeroMessageSize - 1) return std::unexpected(E{E::Short{}});
    HeroState s;
    s.seq = get_u32(b, 1);
    s.time = std::bit_cast<double>(get_u64(b, 5));
    for (size_t i = 0; i < 3; ++i) s.position[i] = get_f32(b, 13 + 4 * i);
    for (size_t i = 0; i < 3; ++i) s.velocity[i] = get_f32(b, 25 + 4 * i);
    s.facing = get_f32(b, 37);
    // Any bit pattern can arrive as a float, so infinities and NaN are stopped here before they
    // reach the game.
    bool finite = std::isfinite(s.time) && std::isfinite(s.facing);
    for (size_t i = 0; i < 3; ++i)
      finite = finite && std::isfinite(s.position[i]) && std::isfinite(s.velocity[i]);
    if (!finite) return std::unexpected(E{E::Bad{"number"}});
    // Comes after the number check: 45 sound bytes give two left over, but 45 bytes with a NaN in
    // them give a bad number.
    if (b.size() > kHeroMessageSize)
      return std::unexpected(E{E::LeftOver{b.size() - kHeroMessageSize}});
    // The cast stays within the four gaits because larger values were refused earlier.
    s.gait = static_cast<Gait>(b[41]);
    s.flags = b[42];
    return CoopMessage{CoopMessage::Hero{s}};
  }
  return std::unexpected(E{E::UnknownTag{tag}});
}

// The two-byte length counts the body only. A hero message of 43 bytes becomes 2B 00 and the body,
// 45 bytes in all. Bodies are either that size or at most five bytes plus a cut text, so the
// length fits.
std::vector<uint8_t> encode_frame(const CoopMessage& m) {
  std::vector<uint8_t> body = encode_message(m);
  std::vector<uint8_t> frame;
  frame.reserve(body.size() + 2);
  put_u16(frame, static_cast<uint16_t>(body.size()));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

}  // namespace kq::net
