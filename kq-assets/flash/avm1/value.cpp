/*
 * Keeps an object's own properties in an ordered table and builds the objects scripts work with.
 * Reads, writes and deletes share one lookup that ignores ASCII case: a scan while the table is
 * small, a hash index of entry positions once it has grown. Appending extends the index and
 * deleting rebuilds it, so index and entries agree. Prototype walks repeat that lookup from object
 * to object, and arrays and functions start as plain objects that are then given their kind.
 */
#include "kq-assets/flash/avm1/value.hpp"

#include <algorithm>
#include <utility>

#include "kq-assets/flash/avm1/interpreter.hpp"

namespace kq::assets::flash::avm1 {

namespace {

using property_detail::equal_ascii_fold;
using property_detail::fold;

void build_index(PropertyTable& t) {
  // Falling from 12 entries to 11 drops the index, and lookups go back to scanning.
  if (t.entries.size() < kPropertyIndexFrom) {
    t.index.reset();
    return;
  }
  if (!t.index) t.index = std::make_unique<decltype(t.index)::element_type>();
  t.index->clear();
  t.index->reserve(t.entries.size() * 2);
  // Positions are stored rather than pointers, since a growing vector moves its entries.
  for (uint32_t i = 0; i < t.entries.size(); ++i) t.index->emplace(*t.entries[i].key, i);
}

// The entry whose key equals the name, else the one equal to it ignoring ASCII case (at most
// one of either exists).
const Property* find_entry(const PropertyTable& t, std::string_view name) {
  return t.index ? property_detail::find_indexed(t, name) : property_detail::find_scanned(t, name);
}


}  // namespace

// The 12th append finds no index and builds one over the whole table, the new entry included;
// later appends add just their own position.
void property_detail::index_last_entry(PropertyTable& t) {
  if (t.index) t.index->emplace(*t.entries.back().key, static_cast<uint32_t>(t.entries.size() - 1));
  else build_index(t);
}

const Property* property_detail::find_indexed(const PropertyTable& t, std::string_view name) {
  auto it = t.index->find(name);
  return it == t.index->end() ? nullptr : &t.entries[it->second];
}

size_t FoldedHash::operator()(std::string_view s) const {
  uint64_t h = 1469598103934665603ull;
  // Folding first gives "Foo" and "foo" one hash, which the map needs because FoldedEqual calls
  // them equal. The cast keeps bytes above 127 from being sign-extended.
  for (char c : s) h = (h ^ static_cast<uint8_t>(fold(c))) * 1099511628211ull;
  return static_cast<size_t>(h);
}

bool FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  return equal_ascii_fold(a, b);
}

const std::string* object_find_key(const ScriptObject& o, std::string_view name) {
  const Property* e = find_entry(o.properties, name);
  return e ? e->key.get() : nullptr;
}


OptValue object_get_property(const ScriptObject& o, std::string_view name) {
  if (const ScriptValue* v = object_find_property(o, name)) return *v;
  return std::nullopt;
}

void object_set_property(ScriptObject& o, std::string_view name, ScriptValue v) {
  // A match keeps its key and place: setting "foo" where "Foo" exists changes the value and leaves
  // the key "Foo".
  if (ScriptValue* slot = object_find_property(o, name)) {
    *slot = std::move(v);
    return;
  }
  property_detail::append_new_entry(o.properties, make_local<const std::string>(name), std::move(v));
}

void object_set_property(ScriptObject& o, const SharedText& name, ScriptValue v) {
  if (ScriptValue* slot = object_find_property(o, *name)) {
    *slot = std::move(v);
    return;
  }
  property_detail::append_new_entry(o.properties, name, std::move(v));
}

bool object_delete_property(ScriptObject& o, std::string_view name) {
  PropertyTable& t = o.properties;
  const Property* e = find_entry(t, name);
  if (!e) return false;
  // The entry is moved out first: its value may hold the last reference to this object.
  Property gone = std::move(t.entries[static_cast<size_t>(e - t.entries.data())]);
  t.entries.erase(t.entries.begin() + (e - t.entries.data()));
  // Entries behind the erased one moved down by one, so the positions in the index are stale until
  // it is rebuilt.
  if (t.index) build_index(t);
  return true;
}

std::vector<std::string> object_property_names(const ScriptObject& o) {
  std::vector<std::string> out;
  out.reserve(o.properties.entries.size());
  for (const Property& e : o.properties.entries) out.push_back(*e.key);
  return out;
}

const ScriptValue* find_in_chain(const ScriptObject& o, std::string_view name) {
  const ScriptObject* cur = &o;
  // The count ends a looped chain: two objects that are each other's prototype are searched in
  // turn until 65 lookups have missed.
  for (int i = 0; i < kPrototypeChainLimit && cur; ++i) {
    if (const ScriptValue* v = object_find_property(*cur, name)) return v;
    cur = cur->proto.get();
  }
  return nullptr;
}

OptValue lookup_property(const ScriptObject& o, std::string_view name) {
  if (const ScriptValue* v = find_in_chain(o, name)) return *v;
  return std::nullopt;
}

ObjectRef new_plain(ObjectRef proto) {
  auto o = make_local<ScriptObject>();
  o->proto = std::move(proto);
  return o;
}

ObjectRef new_plain(Interpreter& in, ObjectRef proto) {
  ObjectRef o = new_plain(std::move(proto));
  track_object(in, o);
  return o;
}

ScriptValue new_object(Interpreter& in) { return ScriptValue(new_plain(in, in.object_prototype)); }

ScriptValue new_array(Interpreter& in, std::vector<ScriptValue> elements) {
  ObjectRef o = new_plain(in, in.array_prototype);
  o->kind = ObjectKind::Array;
  o->elements = std::move(elements);
  return ScriptValue(std::move(o));
}

ScriptValue new_function_object(Interpreter& in, ScriptFunction f) {
  ObjectRef fo = new_plain(in, in.function_prototype);
  fo->kind = ObjectKind::Function;
  fo->function = make_local<const ScriptFunction>(std::move(f));
  // The function and this object link to each other, so their counts cannot reach zero while both
  // links stand. Both are made tracked so that the interpreter can break the cycle when it ends.
  ObjectRef proto = new_plain(in, in.object_prototype);
  object_set_property(*proto, "constructor", ScriptValue(fo));
  object_set_property(*fo, "prototype", ScriptValue(proto));
  return ScriptValue(std::move(fo));
}

ScriptValue new_native_function(Interpreter& in, NativeFunction f) {
  ObjectRef o = new_plain(in, in.function_prototype);
  o->kind = ObjectKind::Native;
  // The name is a view, so its text must outlive the object.
  o->native = f;
  return ScriptValue(std::move(o));
}

// Gives the index without asking whether that clip is still live.
std::optional<uint32_t> value_as_clip(const ScriptValue& v) {
  if (v.is_object() && v.as_object()->kind == ObjectKind::Clip) return v.as_object()->clip;
  return std::nullopt;
}

}  // namespace kq::assets::flash::avm1
