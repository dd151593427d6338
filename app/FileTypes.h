#pragma once

#include "FileType.h"
#include "Ref.h"

// The document types the application registers at start-up.
namespace FileTypes {

// The preferences file's type: "PrefsData", no extension, "PREF"/"Zvro".
extern fw::Ref<fw::FileType> pPrefsData;

// Makes pPrefsData afresh (dropping any earlier one).
void _Initialize();

}  // namespace FileTypes
