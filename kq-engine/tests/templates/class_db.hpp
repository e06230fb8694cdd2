#pragma once
// Component databases for the template reader tests: classes given as fields and rows of
// 32-bit words, written with the fixture kit's builder and read back with the layer reader.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/layer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-engine/templates/class_view.hpp"

namespace kq::engine::testing {

inline std::uint32_t f(float v) { return std::bit_cast<std::uint32_t>(v); }
inline std::uint32_t h(std::string_view name) { return assets::hash_name(name); }

struct Fld {
  std::uint32_t hash = 0;
  std::optional<std::uint16_t> offset;  // default: four bytes per field, in field order
  std::uint8_t shift = 0;
  std::uint8_t width = 0;
  Fld(const char* name) : hash(assets::hash_name(name)) {}
  Fld(std::uint32_t hash_value) : hash(hash_value) {}
  Fld(const char* name, std::uint16_t off, std::uint8_t sh, std::uint8_t w)
      : hash(assets::hash_name(name)), offset(off), shift(sh), width(w) {}
};

struct Cls {
  std::string name;
  std::vector<Fld> fields;
  // Each row: the entity and its words; every row of a class has the same number of words.
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> rows;
};

class TestDb {
 public:
  explicit TestDb(const std::vector<Cls>& classes,
                  const std::map<std::uint32_t, std::string>& names = {}) {
    assets::testing::ComponentDbSpec spec;
    for (const Cls& c : classes) {
      assets::testing::ComponentSpec comp;
      comp.name = c.name;
      for (std::size_t i = 0; i < c.fields.size(); ++i) {
        const Fld& fl = c.fields[i];
        comp.fields.push_back(
            {0, fl.hash, 0, fl.offset.value_or(static_cast<std::uint16_t>(4 * i)), fl.shift,
             fl.width});
      }
      for (const auto& [entity, words] : c.rows) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t w : words) {
          for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
        }
        comp.row(entity, bytes);
      }
      spec.components.push_back(std::move(comp));
    }
    if (!names.empty()) {
      assets::testing::ComponentSpec comp;
      comp.name = "Name";
      for (const auto& [id, name] : names) comp.name_row(id, name);
      spec.components.push_back(std::move(comp));
    }
    bytes_ = std::make_unique<std::vector<std::uint8_t>>(
        assets::testing::build_component_db(spec));
    auto db = assets::read_schema_records(*bytes_);
    EXPECT_TRUE(db.has_value());
    if (db) db_ = std::move(*db);
  }
  const assets::ComponentDb& db() const { return db_; }
  operator const assets::ComponentDb&() const { return db_; }

 private:
  std::unique_ptr<std::vector<std::uint8_t>> bytes_;
  assets::ComponentDb db_;
};

// A view built by hand, for rows of different lengths that a database cannot hold.
struct HandView {
  std::vector<std::vector<std::uint8_t>> storage;
  ClassView view;
  void field(std::uint32_t hash, std::uint32_t offset, std::uint8_t shift = 0,
             std::uint8_t width = 0) {
    view.fields[hash] = FieldSlot{offset, shift, width};
  }
  // Rows are kept in a list that never moves its elements' buffers.
  Row row(std::uint32_t entity, const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words) {
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    }
    storage.reserve(64);
    storage.push_back(std::move(bytes));
    Row r(storage.back());
    view.rows[entity].push_back(r);
    return r;
  }
  std::span<const Row> rows(std::uint32_t entity) const { return view_rows(view, entity); }
};

}  // namespace kq::engine::testing
