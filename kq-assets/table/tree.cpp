/*
 * Reads tree records from a UCFX section and unpacks the leaves of each from a packed bit stream.
 * read_tree takes the fields, mesh and materials in file order and hands the cursor to
 * read_placement, which gathers the bit widths into a Layout and checks them. The stream does not
 * say outright which leaf cells hold one leaf and which hold two, so find_parse works that out by
 * peeking, and Decoder then walks the tree with the answer. Both must agree on the order of the
 * bits, since the search computes where the walk will be.
 */
#include "kq-assets/table/tree.hpp"

#include "kq-assets/archive/shared_fault.hpp"

#include <bit>
#include <unordered_set>

namespace kq::assets {

namespace {

constexpr const char* kShortStream = "stream shorter than its bit count, or not whole words";
constexpr const char* kWidthRange = "axis or field width out of range";
constexpr const char* kNotComplete = "leaf counts are not a complete tree";
constexpr const char* kTooDeep = "tree too deep";
constexpr const char* kSizes = "leaf sizes do not add up to the bit count";
constexpr const char* kNoParse = "no parse uses the leaf counts";
constexpr const char* kEndsEarly = "stream ends early";
constexpr const char* kNotOnBitCount = "decode does not end on the bit count";

constexpr std::uint32_t kLevels = 21;  // leaf width triples 0 to 20
constexpr std::uint32_t kSplitTriple = 21;
// A depth must stay below this. A pair's leaves lie one level deeper, so they use triple 20 at
// most and stay clear of the split widths in triple 21.
constexpr std::uint32_t kMaxDepth = 20;
// The four-bit value that find_parse expects at the start of a leaf.
constexpr std::uint32_t kLeafMarker = 2;

std::unexpected<TreeError> fail(TreeError::Kind k) {
  return std::unexpected(TreeError{std::move(k)});
}

using Box = std::array<std::array<float, 3>, 2>;  // minimum, maximum

// Bits numbered from 0, bit k being bit 31 - (k mod 32) of little-endian word k / 32; reads
// stop at the stream's bit count.
class BitReader {
 public:
  // words must be whole 32-bit words that cover bit_count, because bit() makes no check of its
  // own. read_placement tests this before it builds a reader.
  BitReader(Bytes words, std::uint64_t bit_count) : words_(words), count_(bit_count) {}

  // width may be at most 32 for the result to fit. A width of 0 gives 0 and uses no bits.
  std::optional<std::uint32_t> peek(std::uint64_t at, std::uint32_t width) const {
    if (at + width > count_) return std::nullopt;
    std::uint64_t v = 0;
    for (std::uint32_t i = 0; i < width; ++i) v = v << 1 | bit(at + i);
    return static_cast<std::uint32_t>(v);
  }
  // The position moves on success alone, so a failed read leaves it where it was.
  std::optional<std::uint32_t> read(std::uint32_t width) {
    auto v = peek(pos_, width);
    if (v) pos_ += width;
    return v;
  }
  std::uint64_t position() const { return pos_; }

 private:
  std::uint32_t bit(std::uint64_t k) const {
    // Bit 33 lies in word 1, which starts at byte 4, and 31 - 1 makes it that word's bit 30.
    const std::size_t w = static_cast<std::size_t>(k / 32) * 4;
    const std::uint32_t word = u32_at(words_, w);
    return (word >> (31 - k % 32)) & 1u;
  }

  Bytes words_;
  std::uint64_t count_;
  std::uint64_t pos_ = 0;
};

// v of `width` bits as a fraction of 2^width - 1, divided in double and rounded to f32.
float fraction(std::uint64_t v, std::uint32_t width) {
  // width must be 1 to 32 here, as 0 would make the divisor zero. Double holds 2^32 - 1 exactly,
  // which f32 cannot.
  const double m = static_cast<double>((std::uint64_t{1} << width) - 1);
  return static_cast<float>(static_cast<double>(v) / m);
}

// Cuts the box on one axis into two that overlap by one step. For an extent of 0 to 15, width 4
// and v = 5, low covers 0 to 6 and high 5 to 15. With width 0 there is no cut, and both results
// are the whole box.
std::pair<Box, Box> split_box(const Box& box, std::uint32_t axis, std::uint32_t v,
                              std::uint32_t width) {
  if (width == 0) return {box, box};
  const float a = box[0][axis];
  const float d = box[1][axis] - a;
  Box low = box, high = box;
  // Widened first, because v + 1 would wrap to 0 for a 32-bit v of all ones.
  low[1][axis] = a + d * fraction(static_cast<std::uint64_t>(v) + 1, width);
  high[0][axis] = a + d * fraction(v, width);
  return {low, high};
}

// The shape of one tree, shared by the search and the decoder. Triples 0 to 20 of widths give a
// leaf's bits for each axis at that level, and triple 21 the bits of a split value for each axis.
// axes names the axis cut at each level, and depth is the level of the leaf cells. The methods
// index with these values, so their ranges have to be checked first.
struct Layout {
  std::array<std::array<std::uint32_t, 3>, 22> widths{};
  std::array<std::uint32_t, kLevels> axes{};
  std::uint32_t pair_width = 0;
  std::uint32_t depth = 0;
  // The 8 is a four-bit marker plus a four-bit kind. With widths 5, 5 and 4 a leaf takes 22 bits.
  std::uint64_t single_size(std::uint32_t level) const {
    return 8ull + widths[level][0] + widths[level][1] + widths[level][2];
  }
  // A pair is one split value and two leaves a level deeper, with 16 for both leaves' markers and
  // kinds. With pair_width 6 and leaf widths 5, 5 and 4 it takes 6 + 16 + 28 = 50 bits.
  std::uint64_t pair_size() const {
    return pair_width + 16ull + 2 * (single_size(depth + 1) - 8);
  }
  std::uint32_t split_width(std::uint32_t level) const {
    return widths[kSplitTriple][axes[level]];
  }
};

// Walks the tree depth first and appends its leaves in stream order. It holds references, so the
// layout, reader, flags and output must outlive it, and the reader's final position is there for
// the caller to check. cell_ is not reset, so one object serves one walk.
class Decoder {
 public:
  Decoder(const Layout& layout, BitReader& bits, const std::vector<bool>& pairs,
          std::vector<TreeLeaf>& out)
      : l_(layout), bits_(bits), pairs_(pairs), out_(out) {}

  // False when the stream or the parse ran out.
  bool node(const Box& box, std::uint32_t level) {
    // Above the leaf cells a node is just a split value, followed by the whole low subtree and
    // then the high one. The recursion is bounded by depth.
    if (level < l_.depth) {
      const std::uint32_t width = l_.split_width(level);
      auto v = bits_.read(width);
      if (!v) return false;
      auto [low, high] = split_box(box, l_.axes[level], *v, width);
      return node(low, level + 1) && node(high, level + 1);
    }
    if (cell_ >= pairs_.size()) return false;
    // cell_ numbers the cells in walk order, the order in which find_parse sets its flags. A
    // single fills its cell with one leaf, while a pair cuts the cell once more and puts a leaf in
    // each half.
    if (!pairs_[cell_++]) return leaf(box, l_.depth);
    auto v = bits_.read(l_.pair_width);
    if (!v) return false;
    auto [low, high] = split_box(box, l_.axes[l_.depth], *v, l_.pair_width);
    return leaf(low, l_.depth + 1) && leaf(high, l_.depth + 1);
  }

 private:
  bool leaf(const Box& box, std::uint32_t level) {
    if (!bits_.read(4)) return false;  // the marker, not looked at
    TreeLeaf t;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
      const std::uint32_t width = l_.widths[level][axis];
      auto v = bits_.read(width);
      if (!v) return false;
      const float a = box[0][axis];
      // With no bits stored, the leaf sits at the box's minimum. Leaving here also keeps width 0
      // away from the divisions below.
      if (width == 0) {
        t.position[axis] = a;
        t.quantum[axis] = 0;
        continue;
      }
      const float d = box[1][axis] - a;
      t.position[axis] = a + d * fraction(*v, width);
      const double m = static_cast<double>((std::uint64_t{1} << width) - 1);
      // The distance between neighbouring positions: an extent of 30 with width 4 gives 30 / 15 =
      // 2.
      t.quantum[axis] = static_cast<float>(static_cast<double>(d) / m);
    }
    auto kind = bits_.read(4);
    if (!kind) return false;
    t.kind = static_cast<std::uint8_t>(*kind);
    out_.push_back(t);
    return true;
  }

  const Layout& l_;
  BitReader& bits_;
  const std::vector<bool>& pairs_;
  std::vector<TreeLeaf>& out_;
  std::size_t cell_ = 0;
};

// Which of the leaf cells are pairs: a depth-first search over the cells in order, trying at
// each cell the reading its marker bits suggest first, with failed states remembered.
std::optional<std::vector<bool>> find_parse(const Layout& l, const BitReader& bits,
                                            std::uint64_t cells, std::uint64_t singles,
                                            std::uint64_t pairs, std::uint64_t bit_count) {
  const std::uint32_t d = l.depth;
  // pre[i]: the split bits before cell i's data, i.e. those of every cell up to i.
  std::vector<std::uint64_t> pre(cells + 1);
  std::uint64_t sum = 0;
  for (std::uint64_t j = 0; j < cells; ++j) {
    // Before cell j the walk enters one new split node for each trailing zero bit of j, at the
    // deepest split levels, and before cell 0 it enters all d. With d = 2, cell 0 adds levels 0
    // and 1, cell 2 adds level 1, and cells 1 and 3 add nothing.
    const std::uint32_t t = j == 0 ? d : static_cast<std::uint32_t>(std::countr_zero(j));
    for (std::uint32_t level = d - t; level < d; ++level) sum += l.split_width(level);
    pre[j] = sum;
  }
  // No split follows the last cell, so the end state carries the total of all split bits.
  pre[cells] = sum;
  const std::uint64_t single = l.single_size(d);
  const std::uint64_t pair = l.pair_size();
  const std::uint64_t pair_leaf = l.single_size(d + 1);

  // One cell on the current path. singles counts the single cells before it, options lists the
  // readings in the order to try them, and tried is how many were started. expanded tells the
  // first visit, which picks the options, from a return after a failed branch.
  struct Frame {
    std::uint64_t cell, singles;
    std::array<bool, 2> options{};  // true = pair
    std::uint8_t count = 0, tried = 0;
    bool expanded = false;
  };
  // The cell number and the singles so far fix the bit position, whatever order the earlier cells
  // came in. A state that failed once would fail again, so remembering it keeps the work from
  // doubling at each ambiguous cell.
  std::unordered_set<std::uint64_t> failed;
  // A state may hold one single too many (it fails at once), so s runs to singles + 1.
  auto key = [&](std::uint64_t i, std::uint64_t s) { return i * (singles + 2) + s; };
  std::vector<Frame> stack;
  stack.reserve(cells + 1);
  stack.push_back(Frame{0, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (!f.expanded) {
      f.expanded = true;
      const std::uint64_t i = f.cell, s = f.singles;
      if (i == cells) {
        // s equal to singles leaves exactly the wanted number of pairs. The sum uses split bits
        // worked out from the layout, so a stored split total that disagrees with them ends in no
        // parse.
        if (s == singles && pre[cells] + pairs * pair + singles * single == bit_count) {
          std::vector<bool> out(cells);
          for (std::uint64_t c = 0; c < cells; ++c) {
            // Frame c on the stack is cell c. tried already counts the option in use, hence the -
            // 1.
            const Frame& g = stack[c];
            out[c] = g.options[g.tried - 1];
          }
          return out;
        }
        failed.insert(key(i, s));
        stack.pop_back();
        continue;
      }
      // The sizes of the earlier cells are known, so no scan is needed. With one single of 22 bits
      // and two pairs of 50 before cell 3, this is pre[3] + 122.
      const std::uint64_t start = pre[i] + (i - s) * pair + s * single;
      if (start + 4 > bit_count || i - s > pairs || s > singles) {
        failed.insert(key(i, s));
        stack.pop_back();
        continue;
      }
      const auto marker = bits.peek(start, 4);
      // A single must begin with the marker, so any other value leaves the pair as the one
      // reading. A pair begins with its split value, which may equal the marker by chance, so a
      // match keeps both readings open.
      if (marker != kLeafMarker) {
        f.options = {true, true};
        f.count = 1;
      } else {
        // A pair should show a marker after its split value and another one leaf later. A peek
        // past the end gives nullopt, which counts against the pair.
        const bool looks_pair = bits.peek(start + l.pair_width, 4) == kLeafMarker &&
                                bits.peek(start + l.pair_width + pair_leaf, 4) == kLeafMarker;
        f.options = {looks_pair, !looks_pair};
        f.count = 2;
      }
    }
    if (f.tried < f.count) {
      const bool as_pair = f.options[f.tried++];
      const std::uint64_t next_i = f.cell + 1, next_s = f.singles + (as_pair ? 0 : 1);
      if (!failed.contains(key(next_i, next_s))) stack.push_back(Frame{next_i, next_s});
      continue;
    }
    failed.insert(key(f.cell, f.singles));
    stack.pop_back();
  }
  return std::nullopt;
}

// Turns the cursor's Truncated into a TreeError, so that callers can pass it on as it is.
template <class T>
std::expected<T, TreeError> field(std::expected<T, Truncated> r) {
  if (!r) return fail(r.error());
  return *r;
}

// A fixed field of N words, which fits whole or fails at its start with its full size.
template <std::size_t N>
std::expected<std::array<std::uint32_t, N>, TreeError> words(ByteCursor& c) {
  if (!c.has(4 * N)) return fail(Truncated{c.position(), static_cast<std::uint32_t>(4 * N)});
  std::array<std::uint32_t, N> out{};
  for (auto& w : out) w = *c.u32();
  return out;
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const TreeLeaf& v) {
  f.record("TreeLeaf")
      .field("position", v.position)
      .field("quantum", v.quantum)
      .field("kind", v.kind)
      .finish();
}

// The last branch formats Record, so a new alternative of Kind needs its own branch before it.
void debug_fmt(kq::DebugFormatter& f, const TreeError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (kIsSharedFault<T>) {
          debug_shared_fault(f, v);
        } else if constexpr (std::is_same_v<T, TreeError::MissingTree>) {
          f.unit("MissingTree");
        } else if constexpr (std::is_same_v<T, TreeError::Trailing>) {
          f.record("Trailing").field("count", v.count).finish();
        } else {
          f.record("Record").field("message", v.message).field("index", v.index).finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const TreeError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (kIsSharedFault<T>) {
          display_shared_fault(out, v);
        } else if constexpr (std::is_same_v<T, TreeError::MissingTree>) {
          out += "missing tree section";
        } else if constexpr (std::is_same_v<T, TreeError::Trailing>) {
          out += kq::format("{} bytes left after the last record", v.count);
        } else {
          out += kq::format("record {}: {}", v.index, v.message);
        }
      },
      e.kind);
}

// Reads all the fixed fields, then checks them, then decodes the stream, so a short record is
// reported as Truncated before any Record fault. index is the tree record's number, used in
// messages. On success the cursor stands just after the axes, where the next record begins.
std::expected<TreePlacement, TreeError> read_placement(ByteCursor& c, std::uint32_t index) {
  auto record = [index](const char* message) {
    return fail(TreeError::Record{message, index});
  };
  auto length = field(c.u32());
  if (!length) return std::unexpected(length.error());
  auto stream = field(c.take(*length));
  if (!stream) return std::unexpected(stream.error());
  auto bit_count = field(c.u32());
  if (!bit_count) return std::unexpected(bit_count.error());
  TreePlacement placement;
  for (auto* corner : {&placement.box_min, &placement.box_max}) {
    auto v = words<3>(c);
    if (!v) return std::unexpected(v.error());
    for (int a = 0; a < 3; ++a) (*corner)[a] = std::bit_cast<float>((*v)[a]);
  }
  if (auto skip = field(c.u32()); !skip) return std::unexpected(skip.error());
  std::array<std::uint32_t, 7> counts{};  // T, S, R, split total, single size - 1, single size, W
  for (auto& v : counts) {
    auto r = field(c.u32());
    if (!r) return std::unexpected(r.error());
    v = *r;
  }
  Layout l;
  auto widths = words<66>(c);
  if (!widths) return std::unexpected(widths.error());
  // Three words to a triple: word 65 lands in triple 21, axis 2, the split width of that axis.
  for (std::size_t k = 0; k < 66; ++k) l.widths[k / 3][k % 3] = (*widths)[k];
  auto axes = words<kLevels>(c);
  if (!axes) return std::unexpected(axes.error());
  l.axes = *axes;
  const auto [total, singles, pairs, split_total, single_minus_one, single_check, pair_width] =
      counts;
  l.pair_width = pair_width;

  // Spare bits after the count are allowed: 12 bytes serve any bit count up to 96.
  if (*length % 4 != 0 || 8ull * *length < *bit_count) return record(kShortStream);
  // Must come before the layout is used, because an axis indexes a triple and BitReader returns at
  // most 32 bits.
  bool in_range = pair_width <= 32;
  for (auto a : l.axes) in_range = in_range && a < 3;
  for (const auto& t : l.widths) {
    for (auto w : t) in_range = in_range && w <= 32;
  }
  if (!in_range) return record(kWidthRange);

  const std::uint64_t sr = static_cast<std::uint64_t>(singles) + pairs;
  // A pair is one cell but two leaves: 3 singles and 1 pair make 4 cells, depth 2 and 5 leaves.
  // When both counts are 0, each leaf is a cell of its own and total itself must be a power of
  // two, so a total of 0 fails.
  const std::uint64_t cells = sr == 0 ? total : sr;
  if (!std::has_single_bit(cells) ||
      (sr != 0 && total != static_cast<std::uint64_t>(singles) + 2ull * pairs)) {
    return record(kNotComplete);
  }
  l.depth = static_cast<std::uint32_t>(std::countr_zero(cells));
  // This leaves at most 2^19 cells, which bounds what is allocated below.
  if (l.depth >= kMaxDepth) return record(kTooDeep);

  const std::uint64_t single = l.single_size(l.depth);
  // When both counts are 0 the stored sizes are not compared, and the bit count is checked by
  // where the decode ends.
  if (sr != 0 && (single_minus_one != single - 1 || single_check != single ||
                  *bit_count != pairs * l.pair_size() + singles * single + split_total)) {
    return record(kSizes);
  }

  const BitReader probe(*stream, *bit_count);
  std::vector<bool> parse;
  if (sr == 0) {
    parse.assign(cells, false);
  } else {
    auto found = find_parse(l, probe, cells, singles, pairs, *bit_count);
    if (!found) return record(kNoParse);
    parse = std::move(*found);
  }

  BitReader bits(*stream, *bit_count);
  placement.leaves.reserve(total);
  Decoder decoder(l, bits, parse, placement.leaves);
  if (!decoder.node(Box{placement.box_min, placement.box_max}, 0)) return record(kEndsEarly);
  // A walk that succeeds shows just that there were enough bits. Ending on the count shows that
  // none were left over.
  if (bits.position() != *bit_count || placement.leaves.size() != total) {
    return record(kNotOnBitCount);
  }
  return placement;
}

// Records vary in size and no total length is read for them, so each one must be read in full to
// find the next.
std::expected<TreeFile, TreeError> read_tree(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());
  auto section = find_section(*tree, make_tag("tree"));
  if (!section) return fail(TreeError::MissingTree{});
  ByteCursor c(*section);

  TreeFile file;
  auto version = field(c.u32());
  if (!version) return std::unexpected(version.error());
  file.version = *version;
  auto count = field(c.u32());
  if (!count) return std::unexpected(count.error());
  // The count is not used to reserve room. One that is too large fails at the first field that
  // does not fit.
  for (std::uint32_t i = 0; i < *count; ++i) {
    TreeRecord r;
    auto id = field(c.u32());
    if (!id) return std::unexpected(id.error());
    r.id = *id;
    auto abc = words<3>(c);
    if (!abc) return std::unexpected(abc.error());
    r.values_abc = *abc;
    auto flag = field(c.u8());
    if (!flag) return std::unexpected(flag.error());
    r.flag = *flag;
    auto def = words<3>(c);
    if (!def) return std::unexpected(def.error());
    r.values_def = *def;
    auto t1 = words<12>(c);
    if (!t1) return std::unexpected(t1.error());
    r.transform1 = *t1;
    auto t2 = words<12>(c);
    if (!t2) return std::unexpected(t2.error());
    r.transform2 = *t2;
    auto ghi = words<3>(c);
    if (!ghi) return std::unexpected(ghi.error());
    r.values_ghi = *ghi;
    auto vertex_count = field(c.u32());
    if (!vertex_count) return std::unexpected(vertex_count.error());
    auto index_count = field(c.u32());
    if (!index_count) return std::unexpected(index_count.error());

    // Each table must fit as a whole before anything is allocated for it.
    const std::uint64_t vertex_bytes = 20ull * *vertex_count;
    if (!c.has(vertex_bytes)) {
      return fail(Truncated{c.position(), clamp_u32(vertex_bytes)});
    }
    r.vertices.resize(*vertex_count);
    for (auto& v : r.vertices) v = *words<5>(c);
    const std::uint64_t index_bytes = 2ull * *index_count;
    if (!c.has(index_bytes)) {
      return fail(Truncated{c.position(), clamp_u32(index_bytes)});
    }
    r.indices.resize(*index_count);
    for (auto& v : r.indices) v = *c.u16();

    // A mesh material is present just when there are vertices. Reading it for an empty mesh would
    // consume the second material's bytes.
    if (*vertex_count != 0) {
      auto m = read_material_record(c);
      if (!m) return fail(m.error());
      r.mesh_material = std::move(*m);
    }
    auto second = read_material_record(c);
    if (!second) return fail(second.error());
    r.second_material = std::move(*second);
    auto placement = read_placement(c, i);
    if (!placement) return std::unexpected(placement.error());
    r.placement = std::move(*placement);
    file.records.push_back(std::move(r));
  }
  // The records must use up the section exactly.
  if (c.remaining() != 0) return fail(TreeError::Trailing{c.remaining()});
  return file;
}

}  // namespace kq::assets
