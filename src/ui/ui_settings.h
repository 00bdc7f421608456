#pragma once
// What the desktop program remembers between runs (QSettings): window
// geometry, the last folder of each file dialog, the recent projects and the
// wizard's last choices. Remembering is off until Open is called (the
// program calls it at start; tests open a file of their own), so that
// windows made without it start from their defaults.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

class QFileDialog;
class QWidget;

namespace pc {

class UiSettings {
public:
    // The user's settings (empty file name), or the given ini file.
    static void Open(const QString& iniFile = QString());
    static void Close();
    // Null while remembering is off.
    static QSettings* Get();

    static constexpr int kMaxRecent = 8;
    // Newest first, at most kMaxRecent, files that no longer exist left out.
    static QStringList RecentProjects();
    static void AddRecentProject(const QString& file);
    static void RemoveRecentProject(const QString& file);

    // The folder a file dialog last used (fallback when none is known or it
    // is gone), and remembering the folder of the file chosen in it.
    static QString LastFolder(const QString& dialog, const QString& fallback);
    static void SetLastFolderOf(const QString& dialog, const QString& chosenFile);
    // A file dialog opens in its last folder; the folder of an accepted file
    // is remembered.
    static void UseLastFolder(QFileDialog* dialog, const QString& fallback);

    // Window geometry under the window's object name.
    // Whether the start screen is shown when the program starts (default yes).
    static bool ShowStartScreen();
    static void SetShowStartScreen(bool show);

    // The language of the windows ("en", "de" or "fr"; "en" when none or an
    // unknown one is stored).
    static QString Language();
    static void SetLanguage(const QString& languageCode);

    static void SaveGeometry(const QWidget* window);
    static bool RestoreGeometry(QWidget* window);
};

// The filter of every dialog that opens a picture.
QString PictureOpenFilter();

} // namespace pc
