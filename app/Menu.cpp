/*
 * Builds the program's one menu bar in code and offers lookups into the application's bar. The
 * constructor runs the four builders in order (File, Edit, Game, help). Each builder appends a
 * top-level title, then finds that title again with Child by name to fill it, so a title must be
 * appended before its children. Menu() makes the single instance on first use and keeps it in
 * _implicitInstance. The free lookup functions go through App()->MenuBar() instead, which
 * _NewAppInstance points at that same instance.
 */
#include "Menu.h"

#include "Appl.h"

using namespace fw;

// Stays null until Menu() first runs; _ReleaseModuleObjects sets it back to null at the end of the
// run.
Ref<class Menu> Menu::_implicitInstance;

namespace {

// One row of the tree: made, named, AutoEnable, Index (volume items only),
// Text, KeyboardShortcut (skipped for separators and submenu titles), then
// appended by the caller.
template <typename T = MenuItem>
Ref<MenuItem> MakeItem(const String& name, bool autoEnable, const String& text, const String* shortcut,
                       Int32 index = -1) {
    // T lets this one helper also make the QuitMenuItem and AppleMenuItem items; the result is
    // handed back as Ref<MenuItem> in every case.
    Ref<MenuItem> item = New<T>();
    item->SetName(name);
    item->SetAutoEnable(autoEnable);
    // The default index of -1 leaves Index alone, so only the ten volume items, which pass i, get
    // one.
    if (index >= 0) item->SetIndex(index);
    item->SetText(text);
    // A null pointer skips the call entirely. Items given &kNone still get SetKeyboardShortcut
    // called, with kNone. Only separators and the sound submenu title pass null.
    if (shortcut) item->SetKeyboardShortcut(*shortcut);
    return item;
}

const String kNone;
const String kCmdW = "Cmd+W";
const String kCmdQ = "Cmd+Q";
const String kCmdZ = "Cmd+Z";
const String kCmdX = "Cmd+X";
const String kCmdC = "Cmd+C";
const String kCmdV = "Cmd+V";
const String kCmdT = "Cmd+T";

}  // namespace

Menu::Menu() {
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
}

void Menu::Untitled1() {
    // The name given here is the key the next lines look up with Child, so the two strings must
    // match exactly.
    Append(MakeItem("UntitledMenu5", true, "ファイル", &kNone));
    Child("UntitledMenu5")->Append(MakeItem("FileClose", false, "閉じる", &kCmdW));
    Child("UntitledMenu5")->Append(MakeItem("UntitledMenu6", true, "-", nullptr));
    // FileQuit is the only item made as a QuitMenuItem.
    Child("UntitledMenu5")->Append(MakeItem<QuitMenuItem>("FileQuit", true, "終了", &kCmdQ));
}

void Menu::Untitled2() {
    Append(MakeItem("UntitledMenu3", true, "編集", &kNone));
    Child("UntitledMenu3")->Append(MakeItem("EditUndo", false, "取り消し", &kCmdZ));
    Child("UntitledMenu3")->Append(MakeItem("UntitledMenu4", true, "-", nullptr));
    Child("UntitledMenu3")->Append(MakeItem("EditCut", false, "カット", &kCmdX));
    Child("UntitledMenu3")->Append(MakeItem("EditCopy", false, "コピー", &kCmdC));
    Child("UntitledMenu3")->Append(MakeItem("EditPaste", false, "ペースト", &kCmdV));
    Child("UntitledMenu3")->Append(MakeItem("EditClear", false, "消去", &kNone));
}

void Menu::Untitled3() {
    Append(MakeItem("UntitledMenu1", true, "ゲーム", &kNone));
    Child("UntitledMenu1")->Append(MakeItem("GameMenuStart", false, "開始", &kCmdT));
    Child("UntitledMenu1")->Append(MakeItem("UntitledMenu2", true, "-", nullptr));
    Child("UntitledMenu1")->Append(MakeItem("GameMenuKeyConfig", false, "操作キーの設定...", &kNone));
    Child("UntitledMenu1")->Append(MakeItem("GameMenuThread", false, "高速処理", &kNone));
    Child("UntitledMenu1")->Append(MakeItem("UntitledSeparator", true, "-", nullptr));
    Child("UntitledMenu1")->Append(MakeItem("GameMenuSound", true, "効果音", nullptr));
    // Nine squares for the loudest level, one fewer per step, then mute.
    const String square = "■";
    // For example, i = 0 gives nine squares, i = 8 gives one, and i = 9 gives the mute text. All
    // ten share the name GameMenuSoundVol and differ only in Index i, which the index-taking
    // handler receives.
    for (Int32 i = 0; i <= 9; ++i) {
        String text;
        if (i == 9) {
            text = "消音";
        } else {
            for (Int32 n = 0; n < 9 - i; ++n) text += square;
        }
        // Two Child steps: first the Game title, then its GameMenuSound submenu.
        Child("UntitledMenu1")->Child("GameMenuSound")->Append(MakeItem("GameMenuSoundVol", false, text, &kNone, i));
    }
}

void Menu::Untitled4() {
    Append(MakeItem("UntitledMenu0", true, "help", &kNone));
    Child("UntitledMenu0")->Append(MakeItem<AppleMenuItem>("AppleAbout", true, "Zorveloについて...", &kNone));
    Child("UntitledMenu0")->Append(MakeItem("HelpApp", true, "Zorveloの説明...", &kNone));
}

// The first call builds and caches the bar; every later call returns the same object.
Ref<class Menu> Menu() {
    if (!Menu::_implicitInstance) Menu::_implicitInstance = New<class Menu>();
    return Menu::_implicitInstance;
}

// Finds the item by name plus Index; index must be one of the values 0 to 9 set in Untitled3.
Ref<MenuItem> GameMenuSoundVol(Int32 index) { return App()->MenuBar()->Lookup("GameMenuSoundVol", index); }

Ref<MenuItem> FileClose() { return App()->MenuBar()->Lookup("FileClose"); }
