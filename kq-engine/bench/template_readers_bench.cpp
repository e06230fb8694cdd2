// Class views and one template reader over a database of many weapons: how much a reader
// costs beyond building the views it reads through.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace {

using kq::assets::hash_name;

// Builds a synthetic component database in memory and times class_view on its weapon component
// against the weapon template reader on the whole database. make_db writes the raw records,
// component() describes their layout, and the Db keeps bytes and descriptions together because the
// components only refer to the bytes.
struct Db {
  std::vector<std::uint8_t> weapon_bytes, physics_bytes;
  kq::assets::ComponentDb db;
};

// Writes the word low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
void put(std::vector<std::uint8_t>& out, std::uint32_t w) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
}

kq::assets::Component component(const char* name, std::span<const std::uint8_t> data,
                                std::uint32_t count, std::initializer_list<const char*> fields) {
  kq::assets::Component c;
  c.name = name;
  c.data = data;
  c.info[2] = count;
  std::uint16_t offset = 0;
  for (const char* f : fields) {
    // Every field is four bytes wide and offsets start after the record's leading id, so the order
    // of names must match the order of the words written in make_db.
    c.fields.push_back({0, hash_name(f), 0, offset, 0, 0});
    offset += 4;
  }
  return c;
}

Db make_db(std::uint32_t n) {
  Db d;
  for (std::uint32_t i = 0; i < n; ++i) {
    put(d.weapon_bytes, i + 1);  // entity
    for (std::uint32_t w : {100000 + i, 0u, std::bit_cast<std::uint32_t>(5.0f), 30u, 90u, 1u}) {
      put(d.weapon_bytes, w);
    }
    // The id repeats the weapon's AmmoTemplate value, linking the two: for i = 7, weapon 8 names
    // 100007, whose Damage is 25.
    put(d.physics_bytes, 100000 + i);
    put(d.physics_bytes, std::bit_cast<std::uint32_t>(25.0f));
  }
  // Components are made only once both byte vectors are complete, as further growth could move the
  // buffers their spans point into.
  d.db.components.push_back(component("WeaponProjectileBase", d.weapon_bytes, n,
                                      {"AmmoTemplate", "FireType", "RateOfFire", "iClipSize",
                                       "MaxAmmoReserve", "iBulletsPerShot"}));
  d.db.components.push_back(component("ProjectilePhysics", d.physics_bytes, n, {"Damage"}));
  return d;
}

void BM_ClassView(benchmark::State& state) {
  const Db d = make_db(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kq::engine::class_view(d.db.components[0]));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClassView)->Arg(10000);

void BM_WeaponStats(benchmark::State& state) {
  const Db d = make_db(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kq::engine::read_weapon_projectile_templates(d.db));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WeaponStats)->Arg(10000);

}  // namespace
