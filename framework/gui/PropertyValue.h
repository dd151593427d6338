#pragma once

#include <initializer_list>
#include <limits>
#include <map>
#include <stdexcept>
#include <variant>

#include "Types.h"

namespace fw {

// A value of a window's or control's property record: Boolean, Int32,
// Double or text. Records are applied name by name, in order.
using PropertyValue = std::variant<bool, Int32, double, String>;

// Raised for a record entry whose name means nothing to the window or
// control: a misspelt name would otherwise change nothing and go unseen.
class UnknownPropertyException : public std::invalid_argument {
public:
    explicit UnknownPropertyException(const String& name)
        : std::invalid_argument("UnknownPropertyException: no property \"" + name + "\"") {}
};

// True when `name` is one of `names`.
inline bool IsOneOf(const String& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Properties a class knows but does not act on are kept here, so that a
// record can set them and code can read them back.
class PropertyBag {
public:
    void Set(const String& name, const PropertyValue& v) { values_[name] = v; }
    bool Has(const String& name) const { return values_.count(name) != 0; }
    // The stored value, or `fallback` when the property was never set.
    PropertyValue Get(const String& name, const PropertyValue& fallback = PropertyValue(false)) const {
        auto it = values_.find(name);
        return it == values_.end() ? fallback : it->second;
    }

private:
    std::map<String, PropertyValue> values_;
};

// Conversions used by the typed setters behind SetProperty.
inline Int32 PropertyToInt32(const PropertyValue& v) {
    if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto i = std::get_if<Int32>(&v)) return *i;
    if (auto d = std::get_if<double>(&v)) return ToInt32(Floor(*d));
    return 0;
}
inline bool PropertyToBool(const PropertyValue& v) { return PropertyToInt32(v) != 0; }
inline String PropertyToString(const PropertyValue& v) {
    if (auto s = std::get_if<String>(&v)) return *s;
    return String();
}

// One entry of a property record.
struct Prop {
    const char* name;
    PropertyValue value;
};

// Applies a window's or control's property record, entry by entry, in order.
// An entry the target does not know raises UnknownPropertyException.
template <typename T>
void ApplyRecord(T& target, std::initializer_list<Prop> record) {
    for (const Prop& p : record) target.SetProperty(p.name, p.value);
}

// The Index of a control that is not part of a control array.
constexpr Int32 NoIndex = std::numeric_limits<Int32>::min();

}  // namespace fw
