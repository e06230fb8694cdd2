#pragma once
// Component databases: the UCFX files that describe the objects of the game's world layers
// and its object classes. Each COMP section is a named column of data: a schema of
// bit-packed fields and one data record per entity.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

// A field whose kind is this marks a component whose rows are not given.
inline constexpr std::uint32_t kFieldKindNoRows = 8;

struct FieldRecord {
  std::uint32_t kind = 0;
  NameHash name = 0;
  std::uint32_t kept = 0;  // the u32 at offset 8, not interpreted here
  std::uint16_t offset = 0;  // byte offset within an entity's data
  std::uint8_t shift = 0;
  std::uint8_t width = 0;  // 1 to 31 selects that many bits from the shift; else the whole u32
  friend bool operator==(const FieldRecord&, const FieldRecord&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const FieldRecord& v);

// Borrows the file's bytes.
struct Component {
  std::string name;
  Bytes data;
  std::array<std::uint32_t, 4> info{};  // info[2] is the record count
  std::uint32_t shared_record_size = 0;
  bool shared = false;  // the database has UNIQ bytes: records are shared by several entities
  std::vector<FieldRecord> fields;

  std::uint32_t record_count() const { return info[2]; }
};

// Borrows the file's bytes.
struct ComponentDb {
  std::vector<Component> components;
  Bytes enum_bytes;
  Bytes flgs;
  Bytes uniq;
  std::array<std::uint32_t, 2> header{};  // the two CHDR values
  std::uint32_t flgt = 0;
};

struct ComponentRow {
  std::uint32_t entity = 0;
  Bytes data;  // the entity's data (plain layout) or the shared record (shared layout)
};

struct TransformRecord {
  std::array<float, 3> position{};
  std::array<float, 4> rotation{};  // a quaternion in stored order
  std::uint32_t value36 = 0;
  std::uint16_t value40 = 0;
  friend bool operator==(const TransformRecord&, const TransformRecord&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const TransformRecord& v);

struct ComponentDbError {
  using Truncated = assets::Truncated;
  // The missing section: "CHDR", "enum", "COMP/info", "COMP/schm", "COMP/data" or "DICT".
  struct Missing {
    std::string section;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  // The index among the COMP sections of a component whose name is not UTF-8.
  struct ComponentName {
    std::uint32_t index;
    friend bool operator==(const ComponentName&, const ComponentName&) = default;
  };
  struct SchemaLength {
    std::uint32_t len, count;
    std::string name;
    friend bool operator==(const SchemaLength&, const SchemaLength&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, Missing, ComponentName, SchemaLength>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const ComponentDbError&, const ComponentDbError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const ComponentDbError& e);
void display_fmt(std::string& out, const ComponentDbError& e);

std::expected<ComponentDb, ComponentDbError> read_schema_records(Bytes bytes);

// The first component whose name equals `name` byte for byte (case matters).
const Component* find_component(const ComponentDb& db, std::string_view name);

// The rows in data order; none when the component has a field of kind 8 or its data does not
// divide into its records.
std::optional<std::vector<ComponentRow>> read_component_entries(const Component& component);

// Entity id to the first u32 of its data; empty when the component is missing or unreadable.
std::unordered_map<std::uint32_t, std::uint32_t> read_component_map(const ComponentDb& db,
                                                                    std::string_view name);
// Entity id to name, from the "Name" component.
std::unordered_map<std::uint32_t, std::string> read_name_component(const ComponentDb& db);
// Entity id to transform, from the "Transform" component (42-byte records).
std::unordered_map<std::uint32_t, TransformRecord> read_transform_component(const ComponentDb& db);

// A dictionary file: u32 key to four u32 values.
std::expected<std::unordered_map<std::uint32_t, std::array<std::uint32_t, 4>>, ComponentDbError>
read_dict(Bytes bytes);

}  // namespace kq::assets
