#pragma once
// The record readers of the install catalogue, over the TOML library's nodes: for the
// catalogue reader itself and its tests.
#include "kq-alpha/settings/cache.hpp"
#include "kq-alpha/settings/toml_read.hpp"

namespace kq::alpha::catalogue {

// The record readers: every key required, unknown keys skipped.
TomlResult<Cached> read_cached(const toml::table& root);
TomlResult<Vehicle> read_catalogue_vehicle(const toml::node& v);
TomlResult<Person> read_catalogue_person(const toml::node& v);

}  // namespace kq::alpha::catalogue
