#include "UtilModule.h"

namespace UtilModule {

bool DummyBoolean = false;

}  // namespace UtilModule
