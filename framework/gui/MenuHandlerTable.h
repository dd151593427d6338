#pragma once

#include <functional>
#include <map>

#include "Types.h"

namespace fw {

// Menu handlers registered by item name. A handler takes no argument, or
// the chosen item's Index; it returns True when it has handled the command.
class MenuHandlerTable {
public:
    void Add(const String& name, std::function<bool()> handler) {
        table_[name] = [h = std::move(handler)](Int32) { return h(); };
    }
    void Add(const String& name, std::function<bool(Int32)> handler) { table_[name] = std::move(handler); }
    bool Has(const String& name) const { return table_.count(name) != 0; }
    // Runs the handler of that name; false when there is none.
    bool Call(const String& name, Int32 index) const {
        auto it = table_.find(name);
        if (it == table_.end() || !it->second) return false;
        auto handler = it->second;  // a handler may re-register its own name
        return handler(index);
    }

private:
    std::map<String, std::function<bool(Int32)>> table_;
};

}  // namespace fw
