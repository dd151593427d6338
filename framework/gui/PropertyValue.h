#pragma once

#include <initializer_list>
#include <limits>
#include <map>
#include <variant>

#include "Types.h"

namespace fw {

// A value of a window's or control's property record: Boolean, Int32,
// Double or text. Records are applied name by name, in order.
using PropertyValue = std::variant<bool, Int32, double, String>;

// Properties a class does not act on are kept here, so that a record can
// set them and code can read them back.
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
template <typename T>
void ApplyRecord(T& target, std::initializer_list<Prop> record) {
    for (const Prop& p : record) target.SetProperty(p.name, p.value);
}

// The Index of a control that is not part of a control array.
constexpr Int32 NoIndex = std::numeric_limits<Int32>::min();

}  // namespace fw
