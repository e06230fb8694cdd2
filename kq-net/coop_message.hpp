#pragma once
// The co-op wire messages: Hello, Welcome and Bye as frames with a 16-bit little-endian length on
// the reliable stream, and Hero as one 43-byte unreliable datagram. Everything decoded here came
// from the other player's game, so every length is checked before it is used.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::net {

enum class Gait : uint8_t { Idle = 0, Walk = 1, Run = 2, Sprint = 3 };
std::string_view gait_name(Gait g);
void debug_fmt(DebugFormatter& f, Gait g);

// HeroState flag bits.
inline constexpr uint8_t kFlagAirborne = 0x01;
inline constexpr uint8_t kFlagAiming = 0x04;
inline constexpr uint8_t kFlagHidden = 0x08;  // free camera or seated: not shown on foot
inline constexpr uint8_t kFlagSwimming = 0x10;

struct Hello {
  uint16_t version = 0;
  uint8_t hero = 0;  // 0 torben, 1 rosalyn, 2 dario; any value travels
  std::string name;
  friend bool operator==(const Hello&, const Hello&) = default;
};
void debug_fmt(DebugFormatter& f, const Hello& h);

struct HeroState {
  uint32_t seq = 0;
  double time = 0;  // seconds on the sender's session clock
  std::array<float, 3> position{};
  std::array<float, 3> velocity{};
  float facing = 0;
  Gait gait = Gait::Idle;
  uint8_t flags = 0;
  friend bool operator==(const HeroState&, const HeroState&) = default;
};
void debug_fmt(DebugFormatter& f, const HeroState& s);

struct CoopMessage {
  struct Hello {
    net::Hello hello;
  };
  struct Welcome {
    net::Hello hello;
  };
  struct Bye {
    std::string text;
  };
  struct Hero {
    HeroState state;
  };
  std::variant<Hello, Welcome, Bye, Hero> v;
};
void debug_fmt(DebugFormatter& f, const CoopMessage& m);

inline constexpr size_t kHeroMessageSize = 43;
inline constexpr size_t kMaxTextBytes = 64;

struct DecodeError {
  struct Short {};
  struct UnknownTag {
    uint8_t tag;
  };
  struct Bad {
    std::string_view field;  // "number", "gait" or "string"
  };
  struct LeftOver {
    size_t count;
  };
  std::variant<Short, UnknownTag, Bad, LeftOver> v;
};
void display_fmt(std::string& out, const DecodeError& e);
void debug_fmt(DebugFormatter& f, const DecodeError& e);

// The longest prefix of at most 64 bytes that ends on a character boundary.
std::string_view cut_text(std::string_view text);

std::vector<uint8_t> encode_message(const CoopMessage& m);
std::expected<CoopMessage, DecodeError> decode_message(std::span<const uint8_t> bytes);
// The length as a 16-bit little-endian number followed by the message, in one buffer so that
// one write-all hands the whole frame over.
std::vector<uint8_t> encode_frame(const CoopMessage& m);

}  // namespace kq::net
