#include "Appl.h"

#include "ApplPreferences.h"
#include "SoundPlayer.h"

using namespace fw;

Appl::Appl() = default;

Appl::~Appl() = default;

Ref<Appl> App() {
    return RefCast<Appl>(Application::Current());
}
