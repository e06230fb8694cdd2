#pragma once
// ActionScript values and objects: the six value kinds, objects with ordered properties and an
// ASCII case-insensitive fallback lookup, the kinds of object, and the prototype walk.
#include <cstdint>
#include <cstring>
#include <new>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

// A tag and the payload in place, rather than a std::variant: every push, pop, copy and move
// of a number or a boolean then costs a tag test, where the variant dispatches through a
// table for each (the action loop makes several per action). Texts and objects are links.
class ScriptValue {
 public:
  ScriptValue() noexcept : n_(0), tag_(ValueTag::Undefined) {}
  ScriptValue(Null) noexcept : n_(0), tag_(ValueTag::Null) {}
  ScriptValue(bool b) noexcept : n_(0), tag_(ValueTag::Boolean) { b_ = b; }
  ScriptValue(double n) noexcept : n_(n), tag_(ValueTag::Number) {}
  ScriptValue(int n) noexcept : n_(static_cast<double>(n)), tag_(ValueTag::Number) {}
  ScriptValue(SharedText s) noexcept : tag_(ValueTag::String) {
    ::new (&s_) SharedText(std::move(s));
  }
  ScriptValue(ObjectRef o) noexcept : tag_(ValueTag::Object) {
    ::new (&o_) ObjectRef(std::move(o));
  }
  ScriptValue(const ScriptValue& o) noexcept : tag_(o.tag_) { copy_payload(o); }
  // The moved-from value keeps its kind, its link (if any) empty, as a moved variant would.
  ScriptValue(ScriptValue&& o) noexcept : tag_(o.tag_) { move_payload(o); }
  ~ScriptValue() {
    if (holds_link()) release();
  }
  ScriptValue& operator=(const ScriptValue& o) noexcept {
    if (!holds_link() && !o.holds_link()) {
      tag_ = o.tag_;
      std::memcpy(raw_, o.raw_, sizeof raw_);
      return *this;
    }
    // Copied first: `o` may be held only through the value this one replaces.
    ScriptValue copy(o);
    return *this = std::move(copy);
  }
  ScriptValue& operator=(ScriptValue&& o) noexcept {
    if (!holds_link()) {
      tag_ = o.tag_;
      move_payload(o);
      return *this;
    }
    if (this == &o) return *this;
    // Taken out first: `o` may be held only through the value this one replaces.
    ScriptValue taken(std::move(o));
    release();
    tag_ = taken.tag_;
    move_payload(taken);
    return *this;
  }
  static ScriptValue text(std::string s) {
    return ScriptValue(make_local<const std::string>(std::move(s)));
  }

  ValueTag tag() const { return tag_; }
  bool is_undefined() const { return tag_ == ValueTag::Undefined; }
  bool is_null() const { return tag_ == ValueTag::Null; }
  bool is_bool() const { return tag_ == ValueTag::Boolean; }
  bool is_number() const { return tag_ == ValueTag::Number; }
  bool is_string() const { return tag_ == ValueTag::String; }
  bool is_object() const { return tag_ == ValueTag::Object; }
  bool as_bool() const { return b_; }
  double as_number() const { return n_; }
  const SharedText& as_text() const { return s_; }
  const std::string& as_string() const { return *s_; }
  const ObjectRef& as_object() const { return o_; }

 private:
  bool holds_link() const { return tag_ >= ValueTag::String; }
  void release() noexcept {
    if (tag_ == ValueTag::String) s_.~SharedText();
    else o_.~ObjectRef();
  }
  // The payload of `o` into this value's storage, which holds none (the tag already set).
  void copy_payload(const ScriptValue& o) noexcept {
    if (tag_ == ValueTag::String) ::new (&s_) SharedText(o.s_);
    else if (tag_ == ValueTag::Object) ::new (&o_) ObjectRef(o.o_);
    else std::memcpy(raw_, o.raw_, sizeof raw_);
  }
  void move_payload(ScriptValue& o) noexcept {
    if (tag_ == ValueTag::String) ::new (&s_) SharedText(std::move(o.s_));
    else if (tag_ == ValueTag::Object) ::new (&o_) ObjectRef(std::move(o.o_));
    else std::memcpy(raw_, o.raw_, sizeof raw_);
  }

  // A number or a boolean is copied as the whole storage, so that no byte is read unset.
  union {
    unsigned char raw_[16];
    double n_;
    bool b_;
    SharedText s_;
    ObjectRef o_;
  };
  ValueTag tag_;
};
// No larger than the variant it replaced (a link, a tag and its padding).
static_assert(sizeof(ScriptValue) <= 24);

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
  // Clip: its display object was seen live and not a text field, which it then stays (an
  // index is never reused, and only a load changes a kind, to a movie clip).
  bool clip_not_text_field = false;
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
