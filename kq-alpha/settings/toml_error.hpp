#pragma once
// The settings, save and catalogue readers' error value with its location report, and their
// result type. Apart from the readers themselves so that the many files which name a reader's
// result do not read the TOML library.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::alpha {

// A place in the document as the parser reports it: lines and columns from 1, columns in
// characters, the end exclusive.
struct TomlRegion {
  uint32_t begin_line = 0, begin_column = 0, end_line = 0, end_column = 0;
  friend bool operator==(const TomlRegion&, const TomlRegion&) = default;
};

struct TomlReadError {
  std::string message;
  std::optional<std::pair<size_t, size_t>> span;  // byte range in `document`
  std::vector<std::string> key_path;              // outermost key first
  std::string document;
  std::optional<TomlRegion> region;               // where the parser placed the fault
  bool has_document = false;                      // an empty document is still a document

  // Attaches the document text and turns the region into its byte span.
  void attach_document(std::string text);
  // With a span and the document: the framed location report; else the message and, when
  // there is a key path, a line "in `a.b`".
  std::string report() const;
  friend bool operator==(const TomlReadError&, const TomlReadError&) = default;
};
void display_fmt(std::string& out, const TomlReadError& e);
void debug_fmt(DebugFormatter& f, const TomlReadError& e);

template <class T>
using TomlResult = std::expected<T, TomlReadError>;

}  // namespace kq::alpha
