/*
 * Opens an FFCS archive and reads its blocks. open_wad_archive reads the fixed header to learn
 * where the data area starts, loads what lies before it, has read_wad_tables build the type,
 * block, asset and path tables, and then holds the block ranges against the file's length. The
 * archive it returns owns the file, and read_wad_block goes back to that file for one block's
 * sectors and decodes them. File access runs through WadFile, backed by a C stream or by bytes in
 * memory, and both report a short read the same way.
 */
#include "kq-assets/archive/wad.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "kq-core/windows_api.hpp"
#else
#include <sys/types.h>
#endif

#include "kq-core/ascii.hpp"

namespace kq::assets {

namespace {

constexpr std::uint32_t kWadMagic = make_tag("FFCS");
// The order in which the header stores its records. check_wad_header pairs entry i with the i-th
// pointer of its own array, so the two lists must change together.
constexpr std::array<std::uint32_t, 5> kSectionTags = {make_tag("INDX"), make_tag("DATA"),
                                                       make_tag("CSUM"), make_tag("ASET"),
                                                       make_tag("PTHS")};

std::unexpected<WadError> fail(WadError::Kind k) { return std::unexpected(WadError{std::move(k)}); }

// Seeks and tells in 64 bits on every target: an archive can pass 2 GiB, and the plain calls of
// a 32-bit build take a 32-bit offset (Windows' even with the large-file switch unset).
#ifdef _WIN32
int seek_to(std::FILE* f, std::int64_t offset, int whence) { return ::_fseeki64(f, offset, whence); }
std::int64_t tell_at(std::FILE* f) { return ::_ftelli64(f); }
#else
static_assert(sizeof(off_t) == 8, "a 32-bit build needs _FILE_OFFSET_BITS=64 (cmake/kq.cmake)");
int seek_to(std::FILE* f, std::int64_t offset, int whence) { return fseeko(f, static_cast<off_t>(offset), whence); }
std::int64_t tell_at(std::FILE* f) { return ftello(f); }
#endif

// Takes the value instead of reading errno itself, so that a caller can save it before a cleanup
// call that may overwrite it.
IoError errno_error(int err) {
  std::error_code code(err, std::generic_category());
  return IoError{code, code.message()};
}

#ifdef _WIN32
// A failed open's system error as the C runtime's open would report it, so that a missing or
// refused archive reads the same on every system; any other keeps Windows' own code and text.
IoError windows_error(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return errno_error(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return errno_error(EACCES);
    case ERROR_TOO_MANY_OPEN_FILES:
      return errno_error(EMFILE);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return errno_error(ENOMEM);
    case ERROR_FILENAME_EXCED_RANGE:
      return errno_error(ENAMETOOLONG);
    default: {
      std::error_code code(static_cast<int>(err), std::system_category());
      return IoError{code, code.message()};
    }
  }
}
#endif

// A read that merely runs out of data leaves no errno to report, so the code is a plain I/O error
// and the message tells what happened.
IoError end_of_file_error() {
  return IoError{std::make_error_code(std::errc::io_error), "unexpected end of file"};
}

// Owns the stream and closes it. Each read seeks first, so none depends on where an earlier call
// stopped, but calls share one stream position and must not overlap.
class StdioWadFile final : public WadFile {
 public:
  StdioWadFile(std::FILE* f, std::size_t buffer_size) : f_(f), buffer_(buffer_size) {
    // setvbuf has to come before any other operation on the stream. The stream uses this memory
    // until it is closed, which works because the destructor's body calls fclose before the
    // members are destroyed. A size of 0 leaves the runtime's own buffering in place.
    if (buffer_size > 0) std::setvbuf(f_, buffer_.data(), _IOFBF, buffer_.size());
  }
  ~StdioWadFile() override { std::fclose(f_); }
  // A copy would close the same stream a second time.
  StdioWadFile(const StdioWadFile&) = delete;
  StdioWadFile& operator=(const StdioWadFile&) = delete;

  std::expected<void, IoError> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // The seek takes a signed offset, and a larger value would turn negative in the cast.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::unexpected(errno_error(EINVAL));
    if (seek_to(f_, static_cast<std::int64_t>(offset), SEEK_SET) != 0) {
      return std::unexpected(errno_error(errno));
    }
    const std::size_t got = std::fread(out.data(), 1, out.size(), f_);
    // A short count means a failed read or the end of the file, and ferror tells the two apart.
    // Part of `out` may already be filled by then.
    if (got != out.size()) {
      if (std::ferror(f_)) {
        // Saved before clearerr is called, so that cleaning up cannot change it. If it is 0, EIO
        // is reported, since an error code of 0 would read as success.
        int err = errno;
        std::clearerr(f_);
        return std::unexpected(errno_error(err != 0 ? err : EIO));
      }
      // Reaching the end leaves a flag on the stream; it is cleared so that the next read starts
      // afresh.
      std::clearerr(f_);
      return std::unexpected(end_of_file_error());
    }
    return {};
  }

  std::expected<std::uint64_t, IoError> length() override {
    // This leaves the position at the end of the file, which does not disturb later reads because
    // read_at sets its own.
    if (seek_to(f_, 0, SEEK_END) != 0) return std::unexpected(errno_error(errno));
    const std::int64_t end = tell_at(f_);
    if (end < 0) return std::unexpected(errno_error(errno));
    return static_cast<std::uint64_t>(end);
  }

 private:
  std::FILE* f_;
  std::vector<char> buffer_;
};

// Serves reads from bytes it owns. A read either fills `out` completely or fails and leaves it
// untouched.
class MemoryWadFile final : public WadFile {
 public:
  explicit MemoryWadFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::expected<void, IoError> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // The offset is tested first so that the subtraction cannot wrap, whereas offset plus size
    // could. With 100 bytes held, a read of 10 at offset 90 passes and one of 11 fails.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
      return std::unexpected(end_of_file_error());
    }
    // An empty span may have a null data pointer, which memcpy does not accept even for 0 bytes.
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return {};
  }
  std::expected<std::uint64_t, IoError> length() override { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const IoError& e) {
  f.record("Io").field("code", e.code.value()).field("message", e.message).finish();
}
void display_fmt(std::string& out, const IoError& e) { out += e.message; }

// On Windows ownership moves from the handle to the descriptor and then to the stream, and each
// failure closes whichever of them is the owner at that point. Elsewhere fopen gives the stream
// directly.
std::expected<std::unique_ptr<WadFile>, IoError> open_wad_file(const std::filesystem::path& path,
                                                               std::size_t buffer_size) {
#ifdef _WIN32
  // The C runtime's open shares no deletion, so while a store held the archive nobody could
  // remove or replace it, as one can elsewhere: the handle is opened sharing that too, then
  // handed to the runtime as a binary stream. The path is UTF-16, as Windows reads it.
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(windows_error(::GetLastError()));
  errno = 0;  // the runtime's two calls below need not set it on every failure
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    // Read before CloseHandle, which could change it. A failure that left errno at 0 is reported
    // as EMFILE, so the error never carries a success code.
    const int err = errno;
    ::CloseHandle(h);
    return std::unexpected(errno_error(err != 0 ? err : EMFILE));
  }
  errno = 0;
  std::FILE* f = ::_fdopen(fd, "rb");
  if (f == nullptr) {
    const int err = errno;
    ::_close(fd);  // closes the handle too
    return std::unexpected(errno_error(err != 0 ? err : EMFILE));
  }
#else
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::unexpected(errno_error(errno));
#endif
  // From here on the object is responsible for closing the stream.
  return std::unique_ptr<WadFile>(new StdioWadFile(f, buffer_size));
}

std::unique_ptr<WadFile> memory_wad_file(std::vector<std::uint8_t> bytes) {
  return std::make_unique<MemoryWadFile>(std::move(bytes));
}

void debug_fmt(kq::DebugFormatter& f, const WadError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        using E = WadError;
        if constexpr (std::is_same_v<T, E::Io>) {
          // Shows the message alone; the numeric code appears when an IoError is formatted by
          // itself.
          f.tuple("Io").field(v.message).finish();
        } else if constexpr (std::is_same_v<T, E::BadMagic>) {
          f.tuple("BadMagic").field(v.found).finish();
        } else if constexpr (std::is_same_v<T, E::UnsupportedVersion>) {
          f.tuple("UnsupportedVersion").field(v.version).finish();
        } else if constexpr (std::is_same_v<T, E::UnexpectedChunk>) {
          f.record("UnexpectedChunk")
              .field("index", v.index)
              .field("expected", v.expected)
              .field("found", v.found)
              .finish();
        } else if constexpr (std::is_same_v<T, Truncated>) {
          debug_fmt(f, v);
        } else if constexpr (std::is_same_v<T, E::TableOutOfBounds>) {
          f.record("TableOutOfBounds")
              .field("table", v.table)
              .field("offset", v.offset)
              .field("data_offset", v.data_offset)
              .finish();
        } else if constexpr (std::is_same_v<T, E::TablesTooLarge>) {
          f.tuple("TablesTooLarge").field(v.data_offset).finish();
        } else if constexpr (std::is_same_v<T, E::PathCountMismatch>) {
          f.record("PathCountMismatch").field("blocks", v.blocks).field("paths", v.paths).finish();
        } else if constexpr (std::is_same_v<T, E::NonAsciiPath>) {
          f.record("NonAsciiPath").field("index", v.index).finish();
        } else if constexpr (std::is_same_v<T, E::BadBlockIndex>) {
          f.record("BadBlockIndex")
              .field("asset", v.asset)
              .field("block", v.block)
              .field("blocks", v.blocks)
              .finish();
        } else if constexpr (std::is_same_v<T, E::BadTypeIndex>) {
          f.record("BadTypeIndex")
              .field("asset", v.asset)
              .field("index", v.index)
              .field("types", v.types)
              .finish();
        } else if constexpr (std::is_same_v<T, E::BlockOutOfBounds>) {
          f.record("BlockOutOfBounds")
              .field("block", v.block)
              .field("start", v.start)
              .field("count", v.count)
              .finish();
        } else if constexpr (std::is_same_v<T, E::NoSuchBlock>) {
          f.tuple("NoSuchBlock").field(v.index).finish();
        } else {
          // Built in steps because the source is optional: with a null pointer, just the block
          // index is printed.
          auto r = f.record("Block");
          r.field("block", v.block);
          if (v.source) r.field("source", *v.source);
          r.finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const WadError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        using E = WadError;
        if constexpr (std::is_same_v<T, E::Io>) {
          out += v.message;
        } else if constexpr (std::is_same_v<T, E::BadMagic>) {
          out += kq::format("not an FFCS archive (magic {})", four_bytes_text(v.found));
        } else if constexpr (std::is_same_v<T, E::UnsupportedVersion>) {
          out += kq::format("unsupported archive version {}", v.version);
        } else if constexpr (std::is_same_v<T, E::UnexpectedChunk>) {
          out += kq::format("chunk record {} is {}, expected {}", v.index,
                            four_bytes_text(v.found), four_bytes_text(v.expected));
        } else if constexpr (std::is_same_v<T, Truncated>) {
          out += kq::format("archive tables truncated: needed {} bytes at offset {:#x}", v.len,
                            v.offset);
        } else if constexpr (std::is_same_v<T, E::TableOutOfBounds>) {
          out += kq::format("{} table at {:#x} runs past the data offset {:#x}", v.table,
                            v.offset, v.data_offset);
        } else if constexpr (std::is_same_v<T, E::TablesTooLarge>) {
          out += kq::format("data offset {:#x} exceeds the {:#x}-byte table limit", v.data_offset,
                            kWadTableLimit);
        } else if constexpr (std::is_same_v<T, E::PathCountMismatch>) {
          out += kq::format("{} paths for {} blocks", v.paths, v.blocks);
        } else if constexpr (std::is_same_v<T, E::NonAsciiPath>) {
          out += kq::format("path {} is not ASCII", v.index);
        } else if constexpr (std::is_same_v<T, E::BadBlockIndex>) {
          out += kq::format("asset {} refers to block {}, but there are {} blocks", v.asset,
                            v.block, v.blocks);
        } else if constexpr (std::is_same_v<T, E::BadTypeIndex>) {
          out += kq::format("asset {} has type index {}, but there are {} types", v.asset,
                            v.index, v.types);
        } else if constexpr (std::is_same_v<T, E::BlockOutOfBounds>) {
          out += kq::format("block {} (sectors {:#x}+{:#x}) lies outside the data area", v.block,
                            v.start, v.count);
        } else if constexpr (std::is_same_v<T, E::NoSuchBlock>) {
          out += kq::format("block index {} out of range", v.index);
        } else {
          // The cause is written straight after this prefix, so one line names both the block and
          // what went wrong in it.
          out += kq::format("block {}: ", v.block);
          if (v.source) display_fmt(out, *v.source);
        }
      },
      e.kind);
}

// Lists the error's own text first and then its causes, from the outermost inwards. A Block error
// hands over to the chain of its sges error, which appends to the same list.
void error_chain(std::vector<std::string>& out, const WadError& e) {
  out.push_back(kq::display(e));
  if (const auto* io = e.as<WadError::Io>()) {
    out.push_back(io->message);
  } else if (const auto* block = e.as<WadError::Block>(); block && block->source) {
    error_chain(out, *block->source);
  }
}

// Gives a path the one spelling used for keys: Data/Foo.BIN becomes data\foo.bin. read_wad_tables
// stores the keys of `paths` in this form, so a lookup there has to pass its text through here
// first.
std::string normalise_wad_path(std::string_view path) {
  std::string out = kq::ascii_lower(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Reads three u32 and then five records of three u32, 12 + 5 * 12 = 72 bytes, and ignores what
// follows, so it accepts the header alone as well as the whole table area. Offsets and counts are
// returned as found; holding them against the data is left to read_wad_tables.
std::expected<WadHeader, WadError> check_wad_header(Bytes bytes) {
  ByteCursor c(bytes);
  auto magic = c.u32();
  if (!magic) return fail(magic.error());
  if (*magic != kWadMagic) return fail(WadError::BadMagic{tag_bytes(*magic)});
  auto version = c.u32();
  if (!version) return fail(version.error());
  if (*version != 2) return fail(WadError::UnsupportedVersion{*version});
  auto kept = c.u32();
  if (!kept) return fail(kept.error());
  WadHeader h;
  h.version = *version;
  h.header_u32 = *kept;
  WadSectionRecord* records[5] = {&h.indx, &h.data, &h.csum, &h.aset, &h.pths};
  for (std::uint32_t i = 0; i < 5; ++i) {
    auto tag = c.u32();
    if (!tag) return fail(tag.error());
    // The tags must appear in this fixed order, so a record that is present but out of place fails
    // too.
    if (*tag != kSectionTags[i]) {
      return fail(WadError::UnexpectedChunk{i, tag_bytes(kSectionTags[i]), tag_bytes(*tag)});
    }
    auto offset = c.u32();
    if (!offset) return fail(offset.error());
    auto count = c.u32();
    if (!count) return fail(count.error());
    *records[i] = WadSectionRecord{*offset, *count};
  }
  return h;
}

// The tables lie before the data offset, which therefore serves as the limit for each of them. A
// table of fixed-size records is checked to fit before it is read, and that is what permits the
// unchecked reads in its loop. `bytes` may run on past the data offset.
std::expected<WadTables, WadError> read_wad_tables(Bytes bytes) {
  auto header = check_wad_header(bytes);
  if (!header) return std::unexpected(header.error());
  const WadHeader& h = *header;
  const std::uint32_t data_offset = h.data.offset;
  if (data_offset > kWadTableLimit) return fail(WadError::TablesTooLarge{data_offset});
  // Blocks and paths are paired by position, and the path loop below runs on the block count, so
  // the two counts must agree.
  if (h.pths.count != h.indx.count) {
    return fail(WadError::PathCountMismatch{h.indx.count, h.pths.count});
  }
  // With 0x1000 bytes at hand and a data offset of 0x3000, the error asks for 0x2000 bytes at
  // offset 0x1000.
  if (bytes.size() < data_offset) {
    const auto have = static_cast<std::uint32_t>(bytes.size());
    return fail(Truncated{have, data_offset - have});
  }
  // Ending the cursor at the data offset keeps a path without a terminator from running on into
  // block data.
  ByteCursor c(bytes.first(data_offset));

  WadTables t;
  t.header = h;
  // The type table follows the header directly, and its length is the count in the DATA record;
  // the number of blocks comes from INDX.
  if (!table_fits(kWadHeaderSize, h.data.count, 4, data_offset)) {
    return fail(WadError::TableOutOfBounds{"type", kWadHeaderSize, data_offset});
  }
  c.set_position(kWadHeaderSize);
  t.types.reserve(h.data.count);
  for (std::uint32_t i = 0; i < h.data.count; ++i) t.types.push_back(*c.u32());

  if (!table_fits(h.indx.offset, h.indx.count, 12, data_offset)) {
    return fail(WadError::TableOutOfBounds{"INDX", h.indx.offset, data_offset});
  }
  // Rounds the data offset up to a whole sector: an exact multiple gives that sector, and one byte
  // more gives the next.
  const std::uint32_t first_free_sector =
      static_cast<std::uint32_t>((static_cast<std::uint64_t>(data_offset) + kWadSectorSize - 1) /
                                 kWadSectorSize);
  c.set_position(h.indx.offset);
  t.blocks.reserve(h.indx.count);
  // A record is 12 bytes, a u32 and four u16. The sector count sits between the second and third
  // kept values, so the order of the reads matters.
  for (std::uint32_t i = 0; i < h.indx.count; ++i) {
    WadBlock b;
    b.first_sector = *c.u32();
    b.kept[0] = *c.u16();
    b.kept[1] = *c.u16();
    b.sector_count = *c.u16();
    b.kept[2] = *c.u16();
    // A block may not start in a sector that the tables reach into. Its end is checked in
    // open_wad_archive, where the file's length is known.
    if (b.first_sector < first_free_sector) {
      return fail(WadError::BlockOutOfBounds{i, b.first_sector, b.sector_count});
    }
    t.blocks.push_back(std::move(b));
  }

  if (!table_fits(h.aset.offset, h.aset.count, 16, data_offset)) {
    return fail(WadError::TableOutOfBounds{"ASET", h.aset.offset, data_offset});
  }
  const std::uint32_t n_blocks = h.indx.count;
  c.set_position(h.aset.offset);
  t.assets.reserve(h.aset.count);
  // A record is 16 bytes: the name, three further blocks, the primary block after them, and the
  // type index.
  for (std::uint32_t i = 0; i < h.aset.count; ++i) {
    WadAsset a;
    a.name = *c.u32();
    a.further[0] = *c.u16();
    a.further[1] = *c.u16();
    a.further[2] = *c.u16();
    a.primary = *c.u16();
    a.type_index = *c.u32();
    // The primary block must exist, while a further slot may hold kWadNoBlock to say that it is
    // unused. Checking each index here means that a finished table refers only to blocks and types
    // that are present.
    if (a.primary >= n_blocks) return fail(WadError::BadBlockIndex{i, a.primary, n_blocks});
    for (std::uint16_t f : a.further) {
      if (f != kWadNoBlock && f >= n_blocks) return fail(WadError::BadBlockIndex{i, f, n_blocks});
    }
    if (a.type_index >= h.data.count) {
      return fail(WadError::BadTypeIndex{i, a.type_index, h.data.count});
    }
    t.assets.push_back(a);
  }

  // Paths vary in length, so just the start can be checked beforehand; where each one ends is
  // found as it is read.
  if (h.pths.offset > data_offset) {
    return fail(WadError::TableOutOfBounds{"PTHS", h.pths.offset, data_offset});
  }
  c.set_position(h.pths.offset);
  t.paths.reserve(n_blocks);
  for (std::uint32_t i = 0; i < n_blocks; ++i) {
    auto path = c.take_nul_terminated();
    if (!path) return fail(path.error());
    // Refusing bytes of 0x80 and above leaves only ASCII for the case folding below.
    for (std::uint8_t b : *path) {
      if (b >= 0x80) return fail(WadError::NonAsciiPath{i});
    }
    // Path i belongs to block i. The block keeps the stored spelling, and only the key is
    // normalised. try_emplace leaves an existing key alone, so of two paths that differ just in
    // case or slashes, the map finds the block with the lower index.
    t.blocks[i].path = std::string(as_text(*path));
    t.paths.try_emplace(normalise_wad_path(t.blocks[i].path), i);
  }
  return t;
}

// Takes over the file, which is destroyed along with the parameter if a step fails. The header has
// to be read first, since it tells how many more bytes belong to the tables.
std::expected<WadArchive, WadError> open_wad_archive(std::unique_ptr<WadFile> file) {
  std::vector<std::uint8_t> header(kWadHeaderSize);
  if (auto r = file->read_at(0, header); !r) return fail(r.error());
  auto h = check_wad_header(header);
  if (!h) return std::unexpected(h.error());
  const std::uint32_t data_offset = h->data.offset;
  // Tested before the resize below, so that a damaged header cannot ask for a buffer beyond the
  // limit. read_wad_tables repeats the test because it can also be called on its own.
  if (data_offset > kWadTableLimit) return fail(WadError::TablesTooLarge{data_offset});

  std::vector<std::uint8_t> tables = std::move(header);
  // The header is already in memory, so reading resumes right after it and the buffer ends up as
  // one unbroken run from offset 0, as read_wad_tables expects.
  if (data_offset > kWadHeaderSize) {
    tables.resize(data_offset);
    auto rest = std::span<std::uint8_t>(tables).subspan(kWadHeaderSize);
    if (auto r = file->read_at(kWadHeaderSize, rest); !r) return fail(r.error());
  }
  auto t = read_wad_tables(tables);
  if (!t) return std::unexpected(t.error());

  auto length = file->length();
  if (!length) return fail(length.error());
  // The tables alone do not tell the file's size, so the ends of the blocks are checked here. A
  // block of 3 sectors starting at sector 10 needs the file to hold 13 * kWadSectorSize bytes. The
  // sum is widened to 64 bits because an archive can be larger than 32 bits can count.
  for (std::uint32_t i = 0; i < t->blocks.size(); ++i) {
    const WadBlock& b = t->blocks[i];
    const std::uint64_t end =
        (static_cast<std::uint64_t>(b.first_sector) + b.sector_count) * kWadSectorSize;
    if (end > *length) return fail(WadError::BlockOutOfBounds{i, b.first_sector, b.sector_count});
  }
  WadArchive archive;
  // Assigns only the part of the archive that is WadTables; the file is moved in separately, after
  // its last use above.
  static_cast<WadTables&>(archive) = std::move(*t);
  archive.file = std::move(file);
  return archive;
}

std::expected<std::vector<std::uint8_t>, WadError> read_wad_block(WadArchive& archive,
                                                                  std::uint32_t index) {
  // Indices taken from the checked tables are in range already; this catches any other value a
  // caller passes.
  if (index >= archive.blocks.size()) return fail(WadError::NoSuchBlock{index});
  const WadBlock& b = archive.blocks[index];
  // Whole sectors are read, so the buffer can end in padding after the container, which
  // decode_sges ignores.
  std::vector<std::uint8_t> sectors(static_cast<std::size_t>(b.sector_count) * kWadSectorSize);
  const std::uint64_t at = static_cast<std::uint64_t>(b.first_sector) * kWadSectorSize;
  if (auto r = archive.file->read_at(at, sectors); !r) return fail(r.error());
  auto decoded = decode_sges(sectors);
  if (!decoded) {
    // Wraps the decoder's error together with the block index, which the sges error does not know.
    return fail(WadError::Block{index, std::make_shared<const SgesError>(std::move(decoded.error()))});
  }
  return std::move(*decoded);
}

// Scans the whole asset table on each call and collects from every asset with this hash, its
// primary block ahead of its further ones. A block named more than once is listed more than once,
// and an unknown hash gives an empty list.
std::vector<std::uint32_t> asset_blocks(const WadTables& archive, NameHash hash) {
  std::vector<std::uint32_t> out;
  for (const auto& a : archive.assets) {
    if (a.name != hash) continue;
    out.push_back(a.primary);
    for (std::uint16_t f : a.further) {
      if (f != kWadNoBlock) out.push_back(f);
    }
  }
  return out;
}

}  // namespace kq::assets
