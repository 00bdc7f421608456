#pragma once
// Display texts: every caption a control shows is stored as a key, and the
// active key-to-text table turns it into the text the user reads. A key
// without an entry is shown unchanged, so plain captions need no entry.
//
// Usage in a window:
//     SetKeyText(button, "F1 Save");          // stores the key, shows "Save" once English is active
//     SetKeyText(label, QString::number(n));  // program-written texts go through the same call
//     SetTranslate(label, false);             // a label whose text is shown exactly as written
//     SetTabKey(tabs, 0, "F1_Edit");          // tab captions are stored per page
// Buttons (check boxes included), labels, group boxes, menus and actions are
// supported; SetDisplayLanguage redraws all of them in every window, hidden
// ones included.
//
// Texts given without a key (a caption, tooltip, status tip, window title,
// placeholder, explicit accessible name or tab caption set directly) are
// looked up too: the English text is the key. Each control remembers the
// text it was given and the text it shows, so a switch back shows the given
// text again and a text the program writes later becomes the new given text.
// Texts the program composes (with numbers or names) are made with
// DisplayText of a template, and the window rewrites them after a switch
// (OnDisplayLanguageChanged). Numbers, dates and money in the windows use
// DisplayLocale(); files and the command-line program never depend on it.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QTabWidget;
class QWidget;

namespace pc {

// The language codes with a table in the store ("en", "de", "fr").
QStringList DisplayLanguages();
// The lines "key=text" of a language's table, in stored order (empty when the
// store has no table for the code).
QStringList DisplayTableLines(const QString& languageCode);

// The language whose table is active; empty before any activation (the
// store's starting language "zh" has no table, so nothing is translated).
QString ActiveDisplayLanguage();

// Lookup of a text: empty stays empty; with no active table the text itself;
// otherwise the text of the first line whose key equals the text exactly
// (case-sensitive), or the text itself when no key does.
QString DisplayText(const QString& text);

// The words the windows show for a progress step that the engine reports
// under an internal name ("updatesizeinfo done"); other texts as they are.
// (The command-line program prints the engine's own texts.)
QString ProgressDisplayText(const QString& text);

// Makes the table of the language code the active one and redraws every
// control of every window. A code without a table changes nothing and
// returns false.
bool SetDisplayLanguage(const QString& languageCode);

// The text a control was given for a slot ("toolTip", "text", ...) when it
// still shows its lookup; otherwise the current text, which is then the given one.
QString GivenText(const QObject* control, const char* slot, const QString& current);

// The English text of a key (the key itself when the English table has no
// line for it), whatever language is active.
QString EnglishDisplayText(const QString& key);

// The locale the windows format numbers, dates and money with: German or
// French for those languages, the user's locale otherwise.
QLocale DisplayLocale();
// A number with the given decimals in the display locale ("2000,50"), with
// no thousands separator.
QString DisplayNumber(double value, int decimals);
// Money in the windows: "$16.20" in English, the language's way otherwise
// ("16,20 $" in German and French).
QString DisplayMoney(double amount);
// A number the program wrote with a decimal point ("2.5"), with the display
// locale's decimal sign instead.
QString DisplayDecimals(const QString& written);
// The language's own name ("English", "Deutsch", "Français").
QString LanguageName(const QString& languageCode);

// After every switch of the language (and before accessible names are
// derived again), redo runs while owner lives, so that the window rewrites
// the texts it composes itself.
void OnDisplayLanguageChanged(QObject* owner, std::function<void()> redo);

// Back to the starting state, no table active (and every control redrawn).
void ClearDisplayLanguage();

// Stores the key of a control and shows it through the lookup (or unchanged
// when the control's translate switch is off).
void SetKeyText(QObject* control, const QString& key);
// The stored key of a control (empty when it has none).
QString KeyText(const QObject* control);
// The translate switch of a control; on by default.
void SetTranslate(QObject* control, bool on);
// The letter of a menu or menu entry that Alt (or the open menu) reaches:
// its first occurrence in the shown text (capital first) is marked.
void SetMnemonic(QObject* control, QChar letter);
bool Translates(const QObject* control);

// Tab captions of a tab widget are stored per page.
void SetTabKey(QTabWidget* tabs, int index, const QString& key);
QString TabKey(const QTabWidget* tabs, int index);

// Shows the lookup of every stored key of the object and its children.
void RefreshDisplayTexts(QObject* root);
// Same for every window of the application.
void RefreshAllDisplayTexts();

} // namespace pc
