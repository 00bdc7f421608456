#pragma once
// Setting › Language: one checkable entry per language, each in its own
// language. Choosing one switches every window at once and remembers the
// choice for the next start.

class QMenu;

namespace pc {

// Adds the submenu to the given menu and returns it.
QMenu* AddLanguageMenu(QMenu* settingMenu);

} // namespace pc
