#include "kq-assets/flash/avm1/value.hpp"

#include <algorithm>

#include "kq-assets/flash/avm1/interpreter.hpp"

namespace kq::assets::flash::avm1 {

namespace {

bool equal_ascii_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const std::string* object_find_key(const ScriptObject& o, std::string_view name) {
  auto it = o.properties.find(std::string(name));
  if (it != o.properties.end()) return &it->first;
  for (const std::string& k : o.key_order)
    if (equal_ascii_fold(k, name)) return &o.properties.find(k)->first;
  return nullptr;
}

OptValue object_get_property(const ScriptObject& o, std::string_view name) {
  const std::string* key = object_find_key(o, name);
  if (!key) return std::nullopt;
  return o.properties.find(*key)->second;
}

void object_set_property(ScriptObject& o, std::string_view name, ScriptValue v) {
  if (const std::string* key = object_find_key(o, name)) {
    o.properties.find(*key)->second = std::move(v);
    return;
  }
  std::string k(name);
  o.key_order.push_back(k);
  o.properties.emplace(std::move(k), std::move(v));
}

bool object_delete_property(ScriptObject& o, std::string_view name) {
  const std::string* found = object_find_key(o, name);
  if (!found) return false;
  std::string key = *found;
  std::erase(o.key_order, key);
  o.properties.erase(key);
  return true;
}

std::vector<std::string> object_property_names(const ScriptObject& o) { return o.key_order; }

OptValue lookup_property(const ScriptObject& o, std::string_view name) {
  const ScriptObject* cur = &o;
  for (int i = 0; i < kPrototypeChainLimit && cur; ++i) {
    if (OptValue v = object_get_property(*cur, name)) return v;
    cur = cur->proto.get();
  }
  return std::nullopt;
}

ObjectRef new_plain(ObjectRef proto) {
  auto o = std::make_shared<ScriptObject>();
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
  fo->function = std::make_shared<const ScriptFunction>(std::move(f));
  ObjectRef proto = new_plain(in, in.object_prototype);
  object_set_property(*proto, "constructor", ScriptValue(fo));
  object_set_property(*fo, "prototype", ScriptValue(proto));
  return ScriptValue(std::move(fo));
}

ScriptValue new_native_function(Interpreter& in, NativeFunction f) {
  ObjectRef o = new_plain(in, in.function_prototype);
  o->kind = ObjectKind::Native;
  o->native = f;
  return ScriptValue(std::move(o));
}

std::optional<uint32_t> value_as_clip(const ScriptValue& v) {
  if (v.is_object() && v.as_object()->kind == ObjectKind::Clip) return v.as_object()->clip;
  return std::nullopt;
}

}  // namespace kq::assets::flash::avm1
