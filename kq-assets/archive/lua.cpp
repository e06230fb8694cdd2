/*
 * Decodes Lua 5.0 and 5.1 binary chunks into a tree of LuaPrototype and writes a 5.1 tree back
 * out. parse_lua_chunk takes the header byte by byte, because it holds the byte order and widths
 * that ChunkReader needs; read_function then fills the main prototype and recurses through
 * read_protos. The read helpers share one ChunkReader and advance its position, so they must be
 * called in stored order. The first error ends the parse. Lua51Writer goes the other way, in a
 * fixed little-endian layout.
 */
#include "kq-assets/archive/lua.hpp"

#include <bit>
#include <cstring>

namespace kq::assets {

namespace {

using E = ChunkError;

template <class T>
using R = std::expected<T, ChunkError>;

std::unexpected<E> fail(E::Kind k) { return std::unexpected(E{std::move(k)}); }

// Reads integers in the chunk's byte order.
class ChunkReader {
 public:
  ChunkReader(Bytes bytes, bool big_endian, std::uint8_t size_t_size, std::uint8_t number_size,
              std::uint32_t pos)
      : b_(bytes), big_(big_endian), size_t_size_(size_t_size), number_size_(number_size), pos_(pos) {}

  // The comparison comes first because the unsigned subtraction would wrap for a position past the
  // end.
  std::uint64_t remaining() const { return pos_ >= b_.size() ? 0 : b_.size() - pos_; }

  R<std::uint8_t> byte() {
    if (remaining() < 1) return fail(Truncated{pos(), 1});
    return b_[pos_++];
  }
  R<std::uint32_t> int32() {
    auto v = uint(4);
    if (!v) return std::unexpected(v.error());
    return static_cast<std::uint32_t>(*v);
  }
  // A list count: its sign bit set, or more elements than bytes left, fails.
  R<std::uint32_t> count() {
    auto n = int32();
    if (!n) return n;
    if (*n & 0x80000000u) return fail(Truncated{pos(), 0xFFFFFFFFu});
    // The count itself is already consumed, so only the elements' bytes remain. Each element takes
    // at least one byte, so this also bounds the callers' loops.
    if (*n > remaining()) return fail(Truncated{pos(), *n});
    return n;
  }
  // A string: no string for length 0, else the bytes without their terminator.
  R<std::optional<std::string>> string() {
    const std::uint32_t at = pos();
    auto len = uint(size_t_size_);
    if (!len) return fail(Truncated{at, size_t_size_});
    // Possible with an 8-byte size_t; the cast below would drop the high half.
    if (*len > 0xFFFFFFFFu) return fail(Truncated{pos(), 0xFFFFFFFFu});
    if (*len == 0) return std::optional<std::string>();
    const auto n = static_cast<std::uint32_t>(*len);
    if (remaining() < n) return fail(Truncated{pos(), n});
    // The stored length counts the terminator: 6 means five characters and a NUL. A length of 1
    // gives an empty string, unlike 0, and n - 1 cannot wrap because 0 has already returned.
    Bytes text = b_.subspan(pos_, n - 1);
    pos_ += n;
    return std::optional<std::string>(utf8_lossy(text));
  }
  R<double> number() {
    const std::uint32_t at = pos();
    auto v = uint(number_size_);
    if (!v) return fail(Truncated{at, number_size_});
    // A 4-byte number is a float, widened so that constants are doubles whatever the chunk's
    // layout.
    if (number_size_ == 4) return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(*v)));
    return std::bit_cast<double>(*v);
  }

 private:
  std::uint32_t pos() const { return static_cast<std::uint32_t>(pos_); }
  R<std::uint64_t> uint(std::uint8_t width) {
    // Checked before anything is consumed, so a failed read leaves the position where it was.
    if (remaining() < width) return fail(Truncated{pos(), width});
    std::uint64_t v = 0;
    for (std::uint8_t i = 0; i < width; ++i) {
      const std::uint64_t byte = b_[pos_ + i];
      // Big-endian bytes are placed from the top down: for 00 00 00 2A the last byte shifts by 8 *
      // (4 - 1 - 3) = 0, giving 42. Widths stay at 8 or less, which keeps the shift below 64.
      v |= byte << (8 * (big_ ? width - 1 - i : i));
    }
    pos_ += width;
    return v;
  }

  Bytes b_;
  bool big_;
  std::uint8_t size_t_size_;
  std::uint8_t number_size_;
  std::size_t pos_;
};

// Reserving for a list never asks for more elements than the bytes left could hold.
std::size_t reserve_for(std::uint32_t count, const ChunkReader& r, std::uint32_t min_bytes) {
  // A count of 1000 with 40 bytes left and min_bytes 4 reserves 10. Only the reservation is
  // capped; the caller's loop keeps the full count and fails on the read that runs out.
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, r.remaining() / min_bytes));
}

// Expands to two statements and declares var in the current scope, so it needs braces under an if
// or a case, and a new name for each use within a block.
#define KQ_TRY_READ(var, expr)                     \
  auto var = (expr);                               \
  if (!var) return std::unexpected(var.error())

R<void> read_code(ChunkReader& r, LuaPrototype& p) {
  KQ_TRY_READ(n, r.count());
  p.code.reserve(reserve_for(*n, r, 4));
  for (std::uint32_t i = 0; i < *n; ++i) {
    KQ_TRY_READ(v, r.int32());
    p.code.push_back(*v);
  }
  return {};
}

R<void> read_constants(ChunkReader& r, LuaPrototype& p) {
  KQ_TRY_READ(n, r.count());
  p.constants.reserve(reserve_for(*n, r, 1));
  for (std::uint32_t i = 0; i < *n; ++i) {
    KQ_TRY_READ(type, r.byte());
    // These are Lua's own type numbers. An unknown one has to end the parse, because the length of
    // its value is unknown and the next constant cannot be found.
    switch (*type) {
      case 0:
        p.constants.push_back(LuaConstant{LuaNil{}});
        break;
      case 1: {
        KQ_TRY_READ(b, r.byte());
        p.constants.push_back(LuaConstant{*b != 0});
        break;
      }
      case 3: {
        KQ_TRY_READ(d, r.number());
        p.constants.push_back(LuaConstant{*d});
        break;
      }
      case 4: {
        KQ_TRY_READ(s, r.string());
        p.constants.push_back(LuaConstant{s->value_or(std::string())});
        break;
      }
      default:
        return fail(E::UnknownConstant{*type});
    }
  }
  return {};
}

R<void> read_lineinfo(ChunkReader& r, LuaPrototype& p) {
  KQ_TRY_READ(n, r.count());
  p.lineinfo.reserve(reserve_for(*n, r, 4));
  for (std::uint32_t i = 0; i < *n; ++i) {
    KQ_TRY_READ(v, r.int32());
    p.lineinfo.push_back(*v);
  }
  return {};
}

R<void> read_locvars(ChunkReader& r, LuaPrototype& p) {
  KQ_TRY_READ(n, r.count());
  p.locvars.reserve(reserve_for(*n, r, 12));
  for (std::uint32_t i = 0; i < *n; ++i) {
    KQ_TRY_READ(name, r.string());
    // The two positions are read only to move past them; just the name is kept.
    KQ_TRY_READ(startpc, r.int32());
    KQ_TRY_READ(endpc, r.int32());
    p.locvars.push_back(std::move(*name));
  }
  return {};
}

R<void> read_upvalues(ChunkReader& r, LuaPrototype& p) {
  KQ_TRY_READ(n, r.count());
  p.upvalues.reserve(reserve_for(*n, r, 4));
  for (std::uint32_t i = 0; i < *n; ++i) {
    KQ_TRY_READ(name, r.string());
    // A missing name still takes a slot, so the list keeps its positions and its size can match
    // nups, which Lua51Writer compares.
    p.upvalues.push_back(name->value_or(std::string()));
  }
  return {};
}

R<void> read_function(ChunkReader& r, LuaVersion version, std::uint32_t depth, LuaPrototype& p);

R<void> read_protos(ChunkReader& r, LuaVersion version, std::uint32_t depth, LuaPrototype& p) {
  KQ_TRY_READ(n, r.count());
  p.protos.reserve(reserve_for(*n, r, 32));
  for (std::uint32_t i = 0; i < *n; ++i) {
    LuaPrototype child;
    // Children keep their stored order, since instructions refer to nested functions by index.
    KQ_TRY_READ(ok, read_function(r, version, depth + 1, child));
    p.protos.push_back(std::move(child));
  }
  return {};
}

R<void> read_function(ChunkReader& r, LuaVersion version, std::uint32_t depth, LuaPrototype& p) {
  // Bounds the recursion so a deeply nested chunk cannot exhaust the stack. The main function is
  // depth 0, and a depth equal to the limit is still accepted.
  if (depth > kLuaMaxNesting) return fail(E::TooDeep{});
  KQ_TRY_READ(source, r.string());
  p.source = std::move(*source);
  KQ_TRY_READ(linedefined, r.int32());
  p.linedefined = *linedefined;
  if (version == LuaVersion::Lua51) {
    KQ_TRY_READ(last, r.int32());
    p.lastlinedefined = *last;
  }
  for (std::uint8_t* field : {&p.nups, &p.numparams, &p.is_vararg, &p.maxstacksize}) {
    KQ_TRY_READ(b, r.byte());
    *field = *b;
  }
  // Both versions store the same six lists, but 5.1 starts with the code and ends with debug data,
  // while 5.0 starts with debug data and ends with the code. Nothing in the stream marks a list,
  // so a swapped call would read one list as another.
  if (version == LuaVersion::Lua51) {
    KQ_TRY_READ(code, read_code(r, p));
    KQ_TRY_READ(constants, read_constants(r, p));
    KQ_TRY_READ(protos, read_protos(r, version, depth, p));
    KQ_TRY_READ(lineinfo, read_lineinfo(r, p));
    KQ_TRY_READ(locvars, read_locvars(r, p));
    KQ_TRY_READ(upvalues, read_upvalues(r, p));
  } else {
    KQ_TRY_READ(lineinfo, read_lineinfo(r, p));
    KQ_TRY_READ(locvars, read_locvars(r, p));
    KQ_TRY_READ(upvalues, read_upvalues(r, p));
    KQ_TRY_READ(constants, read_constants(r, p));
    KQ_TRY_READ(protos, read_protos(r, version, depth, p));
    KQ_TRY_READ(code, read_code(r, p));
  }
  return {};
}

R<std::uint8_t> header_byte(Bytes b, std::uint32_t at) {
  if (at >= b.size()) return fail(Truncated{at, 1});
  return b[at];
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const LuaConstant& v) {
  std::visit(
      [&f](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, LuaNil>) {
          f.unit("Nil");
        } else if constexpr (std::is_same_v<T, bool>) {
          f.tuple("Boolean").field(x).finish();
        } else if constexpr (std::is_same_v<T, double>) {
          f.tuple("Number").field(x).finish();
        } else {
          f.tuple("String").field(x).finish();
        }
      },
      v.value);
}

void debug_fmt(kq::DebugFormatter& f, const ChunkError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          f.tuple("Ucfx").field(v).finish();
        } else if constexpr (std::is_same_v<T, E::MissingBinn>) {
          f.unit("MissingBinn");
        } else if constexpr (std::is_same_v<T, E::NotAChunk>) {
          f.unit("NotAChunk");
        } else if constexpr (std::is_same_v<T, E::UnsupportedVersion>) {
          f.tuple("UnsupportedVersion").field(v.version).finish();
        } else if constexpr (std::is_same_v<T, E::UnsupportedLayout>) {
          f.tuple("UnsupportedLayout")
              .field(v.int_size)
              .field(v.size_t_size)
              .field(v.instruction_size)
              .field(v.number_size)
              .finish();
        } else if constexpr (std::is_same_v<T, Truncated>) {
          debug_fmt(f, v);
        } else if constexpr (std::is_same_v<T, E::UnknownConstant>) {
          f.tuple("UnknownConstant").field(v.type).finish();
        } else {
          // Everything unmatched lands here, so a new error type without its own branch would
          // print as TooDeep.
          f.unit("TooDeep");
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const ChunkError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          display_fmt(out, v);
        } else if constexpr (std::is_same_v<T, E::MissingBinn>) {
          out += "no BINN section";
        } else if constexpr (std::is_same_v<T, E::NotAChunk>) {
          out += "not a Lua binary chunk";
        } else if constexpr (std::is_same_v<T, E::UnsupportedVersion>) {
          out += kq::format("unsupported Lua chunk version {:#x}", v.version);
        } else if constexpr (std::is_same_v<T, E::UnsupportedLayout>) {
          out += kq::format(
              "unsupported Lua chunk layout (int {}, size_t {}, Instruction {}, lua_Number {})",
              v.int_size, v.size_t_size, v.instruction_size, v.number_size);
        } else if constexpr (std::is_same_v<T, Truncated>) {
          out += kq::format("Lua chunk truncated: needed {} bytes at offset {:#x}", v.len, v.offset);
        } else if constexpr (std::is_same_v<T, E::UnknownConstant>) {
          out += kq::format("unknown Lua constant type {}", v.type);
        } else {
          out += kq::format("Lua prototypes nest deeper than {} levels", kLuaMaxNesting);
        }
      },
      e.kind);
}

std::expected<LuaChunk, ChunkError> read_script_chunks(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());
  for (const auto& s : tree->sections) {
    if (s.tag != make_tag("BINN")) continue;
    // The first BINN section decides: without a payload it gives MissingBinn, even if another BINN
    // follows.
    if (!s.payload) break;
    return parse_lua_chunk(*s.payload);
  }
  return fail(E::MissingBinn{});
}

std::expected<LuaChunk, ChunkError> parse_lua_chunk(Bytes bytes) {
  static constexpr std::uint8_t kSignature[4] = {0x1B, 'L', 'u', 'a'};
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kSignature, 4) != 0) return fail(E::NotAChunk{});
  KQ_TRY_READ(version, header_byte(bytes, 4));
  if (*version != 0x50 && *version != 0x51) return fail(E::UnsupportedVersion{*version});

  LuaChunk chunk;
  chunk.version = static_cast<LuaVersion>(*version);
  LuaHeaderSizes& s = chunk.sizes;
  std::uint32_t header_len = 0;
  if (chunk.version == LuaVersion::Lua51) {
    std::uint8_t h[7];
    // Bytes 5 to 11; with the signature and version they make up the 12-byte header.
    for (std::uint32_t i = 0; i < 7; ++i) {
      KQ_TRY_READ(b, header_byte(bytes, 5 + i));
      h[i] = *b;
    }
    s.format = h[0];
    chunk.big_endian = h[1] == 0;
    s.int_size = h[2];
    s.size_t_size = h[3];
    s.instruction_size = h[4];
    s.number_size = h[5];
    s.integral = h[6];
    header_len = 12;
  } else {
    std::uint8_t h[4];
    for (std::uint32_t i = 0; i < 4; ++i) {
      KQ_TRY_READ(b, header_byte(bytes, 5 + i));
      h[i] = *b;
    }
    chunk.big_endian = h[0] == 0;
    s.int_size = h[1];
    s.size_t_size = h[2];
    s.instruction_size = h[3];
    // Bytes 9 to 12 are passed over unread; the number size follows at 13.
    if (bytes.size() < 13) return fail(Truncated{9, 4});
    KQ_TRY_READ(n, header_byte(bytes, 13));
    s.number_size = *n;
    if (bytes.size() < 14u + *n) return fail(Truncated{14, *n});
    // The 5.0 header ends with a sample number, which is skipped and not compared. With 8-byte
    // numbers the main function starts at 14 + 8 = 22.
    header_len = 14u + *n;
  }
  // ChunkReader reads ints and instructions as 4 bytes and knows two number formats, so other
  // widths must be refused before decoding starts.
  if (s.int_size != 4 || (s.size_t_size != 4 && s.size_t_size != 8) || s.instruction_size != 4 ||
      (s.number_size != 4 && s.number_size != 8)) {
    return fail(E::UnsupportedLayout{s.int_size, s.size_t_size, s.instruction_size, s.number_size});
  }
  ChunkReader r(bytes, chunk.big_endian, s.size_t_size, s.number_size, header_len);
  KQ_TRY_READ(ok, read_function(r, chunk.version, 0, chunk.main));
  return chunk;
}

#undef KQ_TRY_READ

namespace {

// Appends to out, little-endian on any host because values are split by shifts. The widths must
// agree with the header that emit_lua51_chunk writes first: 4-byte ints, the host's size_t and
// 8-byte numbers.
class Lua51Writer {
 public:
  void byte(std::uint8_t v) { out.push_back(v); }
  void int32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void size(std::size_t v) {
    for (std::size_t i = 0; i < sizeof(std::size_t); ++i) {
      out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    }
  }
  void string(std::string_view s) {
    // The length includes the terminator, so a three-character string is written as 4, its
    // characters and a NUL.
    size(s.size() + 1);
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  void function(const LuaPrototype& p, std::optional<Bytes> name) {
    if (name) {
      string(as_text(*name));
    } else {
      // A length of 0 with no bytes after it means no source name.
      size(0);
    }
    int32(p.linedefined);
    int32(p.lastlinedefined);
    byte(p.nups);
    byte(p.numparams);
    byte(p.is_vararg);
    byte(p.maxstacksize);
    // From here the lists follow the order of the 5.1 branch in read_function.
    int32(static_cast<std::uint32_t>(p.code.size()));
    for (auto i : p.code) int32(i);
    int32(static_cast<std::uint32_t>(p.constants.size()));
    for (const auto& k : p.constants) {
      std::visit(
          [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, LuaNil>) {
              byte(0);
            } else if constexpr (std::is_same_v<T, bool>) {
              byte(1);
              byte(x ? 1 : 0);
            } else if constexpr (std::is_same_v<T, double>) {
              byte(3);
              const auto bits = std::bit_cast<std::uint64_t>(x);
              // The low word goes first, so the halves form one little-endian double: 1.0 is
              // written as 0 and then 0x3FF00000.
              int32(static_cast<std::uint32_t>(bits));
              int32(static_cast<std::uint32_t>(bits >> 32));
            } else {
              byte(4);
              string(x);
            }
          },
          k.value);
    }
    int32(static_cast<std::uint32_t>(p.protos.size()));
    // Nested functions are written without a source name; Lua 5.1's loader gives them their
    // parent's.
    for (const auto& child : p.protos) function(child, std::nullopt);
    // Line info is written only when there is one entry per instruction. Otherwise a count of 0
    // stands in, because a loader still expects the list.
    if (p.lineinfo.size() == p.code.size()) {
      int32(static_cast<std::uint32_t>(p.lineinfo.size()));
      for (auto l : p.lineinfo) int32(l);
    } else {
      int32(0);
    }
    int32(0);  // local variable names are not re-emitted
    if (p.upvalues.size() == p.nups) {
      int32(static_cast<std::uint32_t>(p.upvalues.size()));
      for (const auto& u : p.upvalues) string(u);
    } else {
      int32(0);
    }
  }

  std::vector<std::uint8_t> out;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> emit_lua51_chunk(const LuaChunk& chunk,
                                                          std::optional<Bytes> chunk_name) {
  // A 5.0 chunk is refused because its instructions belong to a different virtual machine and
  // nothing here translates them.
  if (chunk.version != LuaVersion::Lua51) return std::nullopt;
  Lua51Writer w;
  // Signature, version 0x51, format 0, little-endian flag and 4-byte int. The bytes after the
  // size_t width declare 4-byte instructions and 8-byte, non-integral numbers.
  for (std::uint8_t b : {0x1B, 0x4C, 0x75, 0x61, 0x51, 0x00, 0x01, 0x04}) w.byte(b);
  w.byte(static_cast<std::uint8_t>(sizeof(std::size_t)));
  for (std::uint8_t b : {0x04, 0x08, 0x00}) w.byte(b);
  // The main function is named by chunk_name or left without a name; its parsed source is not
  // written.
  w.function(chunk.main, chunk_name);
  return std::move(w.out);
}

}  // namespace kq::assets
