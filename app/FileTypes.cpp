/*
 * Holds the preferences file type, which is nil until _Initialize builds it.
 */
#include "FileTypes.h"

using namespace fw;

namespace FileTypes {

Ref<FileType> pPrefsData;

void _Initialize() {
    pPrefsData = New<FileType>();
    pPrefsData->SetName("PrefsData");
    pPrefsData->SetExtensions("");
    pPrefsData->SetMacType("PREF");
    pPrefsData->SetMacCreator("Zvro");
}

}  // namespace FileTypes
