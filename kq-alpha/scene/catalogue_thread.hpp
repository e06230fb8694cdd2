#pragma once
// The catalogue loader thread's job: the install catalogue (kept or scanned anew) handed to the
// game, then the models it names, one message each: the soldiers, the catalogue's hand
// weapons, the other hand weapons the templates use and up to eight vehicles to park.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/settings/cache.hpp"

namespace kq::alpha::catalogue {

inline constexpr std::size_t kMostParkedVehicles = 8;

// Whether a catalogue vehicle may be parked: a drivable kind, or a "global_" label of a kind
// that is not one of the craft, fixtures and attachments.
bool catalogue_kind_filter(const Vehicle& vehicle);

// The order the candidates are tried in, as indices: by class rank (catalogue order within a
// rank), first the first of each kind, then all of them.
std::vector<std::size_t> parking_order(const std::vector<Vehicle>& candidates);

// The job with the catalogue kept at `catalogue_file`.
void build_catalogue_at(Sender<scene::SceneLoad> results, scene::CatalogueJob job,
                        const std::filesystem::path& catalogue_file);
// The thread's body: the catalogue kept in the data file folder's "kq-alpha-catalogue.toml".
void build_catalogue(Sender<scene::SceneLoad> results, scene::CatalogueJob job);

}  // namespace kq::alpha::catalogue
