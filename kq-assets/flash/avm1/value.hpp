#pragma once
// ActionScript values and objects: the six value kinds, objects with ordered properties and an
// ASCII case-insensitive fallback lookup, the kinds of object, and the prototype walk.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kq::assets::flash {
struct Player;
}

namespace kq::assets::flash::avm1 {

// Texts and objects belong to one interpreter, which runs on one thread (each HUD thread has
// its own): their counts need no atomic steps, which every push, pop and copy would pay.
template <class T>
using LocalRef = std::__shared_ptr<T, __gnu_cxx::_S_single>;
template <class T>
using LocalWeak = std::__weak_ptr<T, __gnu_cxx::_S_single>;
template <class T, class... A>
LocalRef<T> make_local(A&&... a) {
  return std::__make_shared<T, __gnu_cxx::_S_single>(std::forward<A>(a)...);
}

using SharedText = LocalRef<const std::string>;
// Action bytes come from the movie, which other threads may hold.
using ActionBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct ScriptObject;
using ObjectRef = LocalRef<ScriptObject>;
struct Interpreter;
struct Scope;
using ScopeRef = std::shared_ptr<const Scope>;

struct Undefined {
  friend bool operator==(Undefined, Undefined) = default;
};
struct Null {
  friend bool operator==(Null, Null) = default;
};

// Tags in this order: undefined, null, boolean, number, string, object.
enum class ValueTag : uint8_t { Undefined, Null, Boolean, Number, String, Object };

class ScriptValue {
 public:
  ScriptValue() = default;
  ScriptValue(Null) : v_(Null{}) {}
  ScriptValue(bool b) : v_(b) {}
  ScriptValue(double n) : v_(n) {}
  ScriptValue(int n) : v_(static_cast<double>(n)) {}
  ScriptValue(SharedText s) : v_(std::move(s)) {}
  ScriptValue(ObjectRef o) : v_(std::move(o)) {}
  ScriptValue(const ScriptValue&) = default;
  ScriptValue(ScriptValue&&) noexcept = default;
  ScriptValue& operator=(const ScriptValue&) = default;
  // A number moved into a slot (most results the stack takes in place) is written straight
  // in: the variant's own move goes through a two-way dispatch that is not inlined.
  ScriptValue& operator=(ScriptValue&& o) noexcept {
    if (const double* n = std::get_if<double>(&o.v_)) {
      if (double* mine = std::get_if<double>(&v_)) *mine = *n;
      else v_.emplace<double>(*n);
    } else {
      v_ = std::move(o.v_);
    }
    return *this;
  }
  static ScriptValue text(std::string s) {
    return ScriptValue(make_local<const std::string>(std::move(s)));
  }

  ValueTag tag() const { return static_cast<ValueTag>(v_.index()); }
  bool is_undefined() const { return v_.index() == 0; }
  bool is_null() const { return v_.index() == 1; }
  bool is_bool() const { return v_.index() == 2; }
  bool is_number() const { return v_.index() == 3; }
  bool is_string() const { return v_.index() == 4; }
  bool is_object() const { return v_.index() == 5; }
  bool as_bool() const { return std::get<bool>(v_); }
  double as_number() const { return std::get<double>(v_); }
  const SharedText& as_text() const { return std::get<SharedText>(v_); }
  const std::string& as_string() const { return *std::get<SharedText>(v_); }
  const ObjectRef& as_object() const { return std::get<ObjectRef>(v_); }

 private:
  std::variant<Undefined, Null, bool, double, SharedText, ObjectRef> v_;
};

using OptValue = std::optional<ScriptValue>;
using Args = std::span<const ScriptValue>;

// A built-in operation: the interpreter, the display list, `this` and the arguments.
using NativeFn = ScriptValue (*)(Interpreter&, Player&, const ScriptValue& self, Args args);
struct NativeFunction {
  std::string_view name;
  NativeFn fn = nullptr;
};

struct FunctionParameter {
  uint8_t register_number = 0;  // 0: not kept in a register
  SharedText name;
};

using ConstantPool = std::shared_ptr<const std::vector<SharedText>>;

struct ScriptFunction {
  std::string name;
  std::vector<FunctionParameter> parameters;
  ActionBytes code;
  uint32_t start = 0, end = 0;
  ScopeRef scope;
  ConstantPool constant_pool;
  uint32_t target = 0;
  bool is_function2 = false;
  uint8_t register_count = 0;
  uint16_t flags = 0;
  // The parameter names differ from each other and from "arguments" and "this", ASCII case
  // folded: a call's fresh locals then take them without a lookup each.
  bool parameters_distinct = false;
};

enum class ObjectKind : uint8_t { Plain, Array, Function, Native, Clip };

struct Property {
  SharedText key;
  ScriptValue value;
};

// Names hashed and compared with ASCII letters folded to lower case.
struct FoldedHash {
  size_t operator()(std::string_view s) const;
};
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const;
};

// Own properties in key order. Keys never repeat under ASCII case folding (a set finds the
// folded match first), so one folded lookup answers both the exact and the fallback match.
// Small objects are scanned; from kPropertyIndexFrom keys on, an index by folded key answers
// instead (rebuilt after a delete). Keys are shared texts, so the index's views stay valid.
struct PropertyTable {
  std::vector<Property> entries;
  std::unique_ptr<std::unordered_map<std::string_view, uint32_t, FoldedHash, FoldedEqual>> index;
};
inline constexpr size_t kPropertyIndexFrom = 12;

struct ScriptObject {
  PropertyTable properties;
  ObjectRef proto;
  ObjectKind kind = ObjectKind::Plain;
  std::vector<ScriptValue> elements;                // Array
  LocalRef<const ScriptFunction> function;          // Function
  NativeFunction native;                            // Native
  uint32_t clip = 0;                                // Clip
};

struct Scope {
  ObjectRef object;
  ScopeRef parent;
};

// Objects examined by a prototype walk: the object and 64 ancestors. Loops end there too.
inline constexpr int kPrototypeChainLimit = 65;

// The own-property lookup, inline: every variable and member read makes several.
namespace property_detail {
inline char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool equal_ascii_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // One pass answers both matches (no separate exact compare first); a shared key is itself.
  if (a.data() == b.data()) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && fold(a[i]) != fold(b[i])) return false;
  return true;
}
inline const Property* find_scanned(const PropertyTable& t, std::string_view name) {
  for (const Property& e : t.entries)
    if (equal_ascii_fold(*e.key, name)) return &e;
  return nullptr;
}
const Property* find_indexed(const PropertyTable& t, std::string_view name);
}  // namespace property_detail

// Own properties.
const std::string* object_find_key(const ScriptObject& o, std::string_view name);
OptValue object_get_property(const ScriptObject& o, std::string_view name);
void object_set_property(ScriptObject& o, std::string_view name, ScriptValue v);
// The same, keeping the given text as the key when the name is new.
void object_set_property(ScriptObject& o, const SharedText& name, ScriptValue v);
// The own property's value in place, or none.
inline const ScriptValue* object_find_property(const ScriptObject& o, std::string_view name) {
  const PropertyTable& t = o.properties;
  const Property* e = t.index ? property_detail::find_indexed(t, name)
                              : property_detail::find_scanned(t, name);
  return e ? &e->value : nullptr;
}
inline ScriptValue* object_find_property(ScriptObject& o, std::string_view name) {
  return const_cast<ScriptValue*>(object_find_property(std::as_const(o), name));
}
namespace property_detail {
// Indexes the entry just appended: into the index, or the index built once the table is big.
void index_last_entry(PropertyTable& t);
// Appends an entry whose key is new (no key matches it, case folded), built in place.
template <class K, class V>
inline void append_new_entry(PropertyTable& t, K&& key, V&& v) {
  t.entries.emplace_back(std::forward<K>(key), std::forward<V>(v));
  if (t.index || t.entries.size() >= kPropertyIndexFrom) index_last_entry(t);
}
}  // namespace property_detail
// Adds a property the caller knows is new (no key matches it, case folded), without the
// lookup a set makes: a call's fresh locals take their keys this way. Inline: every call adds
// two or more.
template <class V>
inline void object_add_new_property(ScriptObject& o, const SharedText& name, V&& v) {
  property_detail::append_new_entry(o.properties, name, std::forward<V>(v));
}
bool object_delete_property(ScriptObject& o, std::string_view name);
std::vector<std::string> object_property_names(const ScriptObject& o);

// Own properties, then the prototype chain, at most 65 objects.
OptValue lookup_property(const ScriptObject& o, std::string_view name);
// The same, the value in place (valid until the chain changes), or none.
const ScriptValue* find_in_chain(const ScriptObject& o, std::string_view name);

ScriptValue new_object(Interpreter& in);
ScriptValue new_array(Interpreter& in, std::vector<ScriptValue> elements);
ScriptValue new_function_object(Interpreter& in, ScriptFunction f);
ScriptValue new_native_function(Interpreter& in, NativeFunction f);
// A Plain object with the given prototype link (none when null), made for the interpreter,
// which releases it (and the cycles it is part of) when it ends.
ObjectRef new_plain(Interpreter& in, ObjectRef proto);
// The same, not tracked: the caller breaks any cycle it makes.
ObjectRef new_plain(ObjectRef proto);
void track_object(Interpreter& in, const ObjectRef& o);
std::optional<uint32_t> value_as_clip(const ScriptValue& v);

}  // namespace kq::assets::flash::avm1
