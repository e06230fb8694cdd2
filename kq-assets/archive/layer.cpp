/*
 * Turns a UCFX file into a ComponentDb and decodes the records of its components.
 * read_schema_records runs first: it validates each schema's length but leaves the record data
 * undecoded. The other component readers take that database and split a component's data, either
 * one entity per record or, in the shared layout, a record that lists its entities. A schema error
 * rejects the whole file, while the row readers answer damaged data with an empty or partial
 * result. read_dict stands apart and parses its own file.
 */
#include "kq-assets/archive/layer.hpp"

namespace kq::assets {

namespace {

using E = ComponentDbError;

std::unexpected<E> fail(E::Kind k) { return std::unexpected(E{std::move(k)}); }
std::unexpected<E> missing(const char* section) { return fail(E::Missing{section}); }

// 4 id + 12 position + 4 skipped + 16 rotation + 4 + 2 = 42 bytes, which puts value36 at offset 36
// and value40 at offset 40.
constexpr std::uint32_t kTransformSize = 42;

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const FieldRecord& v) {
  f.record("FieldRecord")
      .field("kind", v.kind)
      .field("name", v.name)
      .field("kept", v.kept)
      .field("offset", v.offset)
      .field("shift", v.shift)
      .field("width", v.width)
      .finish();
}

void debug_fmt(kq::DebugFormatter& f, const TransformRecord& v) {
  f.record("TransformRecord")
      .field("position", v.position)
      .field("rotation", v.rotation)
      .field("value36", v.value36)
      .field("value40", v.value40)
      .finish();
}

void debug_fmt(kq::DebugFormatter& f, const ComponentDbError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          f.tuple("Ucfx").field(v).finish();
        } else if constexpr (std::is_same_v<T, Truncated>) {
          debug_fmt(f, v);
        } else if constexpr (std::is_same_v<T, E::Missing>) {
          f.tuple("Missing").field(v.section).finish();
        } else if constexpr (std::is_same_v<T, E::ComponentName>) {
          f.tuple("ComponentName").field(v.index).finish();
        } else {
          // Takes the one alternative left, SchemaLength; a new alternative in Kind needs its own
          // branch above.
          f.record("SchemaLength").field("len", v.len).field("count", v.count).field("name", v.name).finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const ComponentDbError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          display_fmt(out, v);
        } else if constexpr (std::is_same_v<T, Truncated>) {
          out += kq::format("component database truncated: needed {} bytes at offset {:#x}", v.len,
                            v.offset);
        } else if constexpr (std::is_same_v<T, E::Missing>) {
          out += kq::format("no {} section", v.section);
        } else if constexpr (std::is_same_v<T, E::ComponentName>) {
          out += kq::format("component {} has a name that is not UTF-8", v.index);
        } else {
          out += kq::format("schema of component {:?} is {:#x} bytes for {} fields", v.name, v.len,
                            v.count);
        }
      },
      e.kind);
}

// Reads the database-wide sections, then one Component per top-level COMP in file order. The first
// failure returns its error and drops the components read so far.
std::expected<ComponentDb, ComponentDbError> read_schema_records(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());
  ComponentDb db;

  auto chdr = find_section(*tree, "CHDR");
  if (!chdr) return missing("CHDR");
  {
    ByteCursor c(*chdr);
    for (auto& v : db.header) {
      auto r = c.u32();
      if (!r) return fail(r.error());
      v = *r;
    }
  }
  auto enum_bytes = find_section(*tree, "enum");
  if (!enum_bytes) return missing("enum");
  db.enum_bytes = *enum_bytes;
  // flgt, flgs and UNIQ may be absent, which leaves the defaults; a flgt that is present but too
  // short for a u32 is still an error.
  if (auto flgt = find_section(*tree, "flgt")) {
    ByteCursor c(*flgt);
    auto r = c.u32();
    if (!r) return fail(r.error());
    db.flgt = *r;
  }
  if (auto flgs = find_section(*tree, "flgs")) db.flgs = *flgs;
  if (auto uniq = find_section(*tree, "UNIQ")) db.uniq = *uniq;
  // One layout holds for the whole database. A UNIQ section that is present but empty counts as
  // not shared.
  const bool shared = !db.uniq.empty();

  std::uint32_t k = 0;
  for (std::uint32_t index : ucfx_top_level(*tree)) {
    if (tree->sections[index].tag != make_tag("COMP")) continue;
    Component comp;
    comp.shared = shared;

    auto info = find_child_section(*tree, index, "info");
    if (!info) return missing("COMP/info");
    ByteCursor ic(*info);
    auto name = ic.take_nul_terminated();
    if (!name) return fail(name.error());
    if (!is_utf8(*name)) return fail(E::ComponentName{k});
    comp.name = std::string(as_text(*name));
    for (auto& v : comp.info) {
      auto r = ic.u32();
      if (!r) return fail(r.error());
      v = *r;
    }

    auto schm = find_child_section(*tree, index, "schm");
    if (!schm) return missing("COMP/schm");
    ByteCursor sc(*schm);
    auto count = sc.u32();
    if (!count) return fail(count.error());
    auto shared_size = sc.u32();
    if (!shared_size) return fail(shared_size.error());
    const auto len = static_cast<std::uint32_t>(schm->size());
    // Each field takes 16 bytes after two u32 values, so 3 fields need 8 + 48 = 56 bytes. The sum
    // is done in 64 bits so a large count cannot wrap to a matching length, and the equality lets
    // the loop below dereference its reads unchecked.
    if (*count >= (1u << 28) || 8 + 16 * static_cast<std::uint64_t>(*count) != len) {
      return fail(E::SchemaLength{len, *count, comp.name});
    }
    comp.shared_record_size = *shared_size;
    comp.fields.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
      FieldRecord fr;
      fr.kind = *sc.u32();
      fr.name = *sc.u32();
      fr.kept = *sc.u32();
      fr.offset = *sc.u16();
      fr.shift = *sc.u8();
      fr.width = *sc.u8();
      comp.fields.push_back(fr);
    }

    auto data = find_child_section(*tree, index, "data");
    if (!data) return missing("COMP/data");
    comp.data = *data;
    db.components.push_back(std::move(comp));
    ++k;
  }
  return db;
}

const Component* find_component(const ComponentDb& db, std::string_view name) {
  for (const auto& c : db.components) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// A record that does not fit discards the rows gathered so far, so the caller gets the whole
// component or nothing.
std::optional<std::vector<ComponentRow>> read_component_entries(const Component& component) {
  for (const auto& f : component.fields) {
    if (f.kind == kFieldKindNoRows) return std::nullopt;
  }
  const std::uint32_t r = component.record_count();
  std::vector<ComponentRow> rows;
  ByteCursor c(component.data);
  if (component.shared) {
    // Each record begins with a 4-byte count, so the data size bounds a damaged record count
    // before memory is reserved.
    rows.reserve(std::min<std::uint32_t>(r, c.size() / 4));
    for (std::uint32_t i = 0; i < r; ++i) {
      auto m = c.u32();
      if (!m) return std::nullopt;
      auto ids = c.take(clamp_u32(4ull * *m));
      // A count of 0x40000000 would need 2^32 bytes, more than a u32 can hold; comparing in 64
      // bits catches an id list shorter than the count demands.
      if (!ids || static_cast<std::uint64_t>(*m) * 4 != ids->size()) return std::nullopt;
      auto shared_bytes = c.take(component.shared_record_size);
      if (!shared_bytes) return std::nullopt;
      ByteCursor idc(*ids);
      // All entities of a record view the same shared bytes. A count of 0 adds no row, but its
      // record is still consumed.
      for (std::uint32_t j = 0; j < *m; ++j) rows.push_back(ComponentRow{*idc.u32(), *shared_bytes});
    }
    if (!c.at_end()) return std::nullopt;
    return rows;
  }
  const std::uint32_t len = c.size();
  // The plain record size is not stored but derived: 36 bytes over 3 records gives 12, a 4-byte id
  // and 8 bytes of data. Zero records must be ruled out before the division.
  if (r == 0 || len % r != 0 || len / r < 4) return std::nullopt;
  const std::uint32_t s = len / r;
  rows.reserve(r);
  for (std::uint32_t i = 0; i < r; ++i) {
    const std::uint32_t id = *c.u32();
    rows.push_back(ComponentRow{id, *c.take(s - 4)});
  }
  return rows;
}

std::unordered_map<std::uint32_t, std::uint32_t> read_component_map(const ComponentDb& db,
                                                                    std::string_view name) {
  std::unordered_map<std::uint32_t, std::uint32_t> out;
  const Component* comp = find_component(db, name);
  if (comp == nullptr) return out;
  auto rows = read_component_entries(*comp);
  if (!rows) return out;
  for (const auto& row : *rows) {
    // A row too short for a u32 is left out without failing the map. A repeated entity id keeps
    // its last value.
    if (row.data.size() < 4) continue;
    ByteCursor c(row.data);
    out.insert_or_assign(row.entity, *c.u32());
  }
  return out;
}

// Walks the bytes itself because names vary in length, so the records have no common size to
// divide by. Damage ends the walk and keeps the names found before it.
std::unordered_map<std::uint32_t, std::string> read_name_component(const ComponentDb& db) {
  std::unordered_map<std::uint32_t, std::string> out;
  const Component* comp = find_component(db, "Name");
  if (comp == nullptr) return out;
  ByteCursor c(comp->data);
  for (std::uint32_t i = 0; i < comp->record_count(); ++i) {
    if (comp->shared) {
      auto one = c.u32();
      // A shared record starts with its entity count, and the walk goes on only while that count
      // is 1.
      if (!one || *one != 1) break;
    }
    auto id = c.u32();
    if (!id || c.at_end()) break;
    auto name = c.take_nul_terminated();
    if (!name) break;
    // The byte after the terminator belongs to the record and is skipped.
    if (!c.skip(1)) break;
    // The record is already consumed here, so a bad name costs only its own entry.
    if (!is_utf8(*name)) continue;
    out.insert_or_assign(*id, std::string(as_text(*name)));
  }
  return out;
}

std::unordered_map<std::uint32_t, TransformRecord> read_transform_component(const ComponentDb& db) {
  std::unordered_map<std::uint32_t, TransformRecord> out;
  const Component* comp = find_component(db, "Transform");
  if (comp == nullptr) return out;
  const std::uint32_t r = comp->record_count();
  // With the exact size, 84 bytes for 2 records, the unchecked reads below cannot run out.
  if (static_cast<std::uint64_t>(r) * kTransformSize != comp->data.size()) return out;
  ByteCursor c(comp->data);
  for (std::uint32_t i = 0; i < r; ++i) {
    TransformRecord t;
    const std::uint32_t id = *c.u32();
    for (auto& v : t.position) v = *c.f32();
    *c.skip(4);
    for (auto& v : t.rotation) v = *c.f32();
    t.value36 = *c.u32();
    t.value40 = *c.u16();
    out.insert_or_assign(id, t);
  }
  return out;
}

std::expected<std::unordered_map<std::uint32_t, std::array<std::uint32_t, 4>>, ComponentDbError>
read_dict(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());
  auto info = find_section(*tree, "INFO");
  auto dict = find_section(*tree, "DICT");
  // An absent INFO or DICT, an INFO too short for its count and the length mismatch below all
  // report the same error.
  if (!info || !dict || info->size() < 4) return missing("DICT");
  const std::uint32_t n = *ByteCursor(*info).u32();
  // An entry is a 4-byte key and four 4-byte values, so 3 entries need exactly 60 bytes. This also
  // ties the reserve to the real data size.
  if (static_cast<std::uint64_t>(n) * 20 != dict->size()) return missing("DICT");
  std::unordered_map<std::uint32_t, std::array<std::uint32_t, 4>> out;
  out.reserve(n);
  ByteCursor c(*dict);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t key = *c.u32();
    std::array<std::uint32_t, 4> values{};
    for (auto& v : values) v = *c.u32();
    out.insert_or_assign(key, values);
  }
  return out;
}

}  // namespace kq::assets
