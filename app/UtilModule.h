#pragma once

// Small globals shared by the shell.
namespace UtilModule {

// Where the Open handlers drop the result of ApplPreferences::DefaultData;
// nothing reads it.
extern bool DummyBoolean;

}  // namespace UtilModule
