#pragma once

#include "Types.h"

namespace fw {

// A document type the application registers; kept, not acted on.
class FileType {
public:
    String Name() const { return name_; }
    void SetName(const String& v) { name_ = v; }
    String Extensions() const { return extensions_; }
    void SetExtensions(const String& v) { extensions_ = v; }
    String MacType() const { return macType_; }
    void SetMacType(const String& v) { macType_ = v; }
    String MacCreator() const { return macCreator_; }
    void SetMacCreator(const String& v) { macCreator_ = v; }

private:
    String name_, extensions_, macType_, macCreator_;
};

}  // namespace fw
