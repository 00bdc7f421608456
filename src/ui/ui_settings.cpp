/*
 * Keeps the user's choices between runs in one shared QSettings object: recent projects, dialog
 * folders, window geometry, the start screen and the language. Open creates the object and Close
 * destroys it. Without it the readers return their defaults and the writers do nothing, so callers
 * need not check. Paths and the language code are checked when read, since a stored value may no
 * longer be valid.
 */
#include "ui/ui_settings.h"

#include "ui/display_texts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace pc {

namespace {

// Returned by reference so that Open and Close can replace the object. It is null until Open runs.
std::unique_ptr<QSettings>& Current()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

// The slash makes a settings group: "samples" becomes "folders/samples".
QString DialogKey(const QString& dialog) { return QStringLiteral("folders/") + dialog; }

} // namespace

void UiSettings::Open(const QString& iniFile)
{
    // An empty name selects the platform's own settings store for the user, any other name an INI
    // file.
    if (iniFile.isEmpty())
        Current() = std::make_unique<QSettings>(QStringLiteral("Pebblecraft"), QStringLiteral("Pebblecraft"));
    else
        Current() = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

// Destroying the object also writes changes not yet saved.
void UiSettings::Close() { Current().reset(); }

QSettings* UiSettings::Get() { return Current().get(); }

QStringList UiSettings::RecentProjects()
{
    QSettings* s = Get();
    if (!s)
        return {};
    QStringList out;
    // Missing files are skipped but not removed from the store, so a project on an absent drive
    // shows again once the drive is back.
    for (const QString& file : s->value(QStringLiteral("recentProjects")).toStringList())
        if (QFileInfo::exists(file) && !out.contains(file) && out.size() < kMaxRecent)
            out << file;
    return out;
}

void UiSettings::AddRecentProject(const QString& file)
{
    QSettings* s = Get();
    if (!s || file.isEmpty())
        return;
    // The absolute form makes a relative and a full path to one file the same entry.
    const QString path = QFileInfo(file).absoluteFilePath();
    QStringList list = s->value(QStringLiteral("recentProjects")).toStringList();
    // Removing before prepending moves a known file to the front: adding C to A, B, C gives C, A,
    // B.
    list.removeAll(path);
    list.prepend(path);
    s->setValue(QStringLiteral("recentProjects"), list.mid(0, kMaxRecent));
}

void UiSettings::RemoveRecentProject(const QString& file)
{
    QSettings* s = Get();
    if (!s)
        return;
    QStringList list = s->value(QStringLiteral("recentProjects")).toStringList();
    // Must use the same absolute form as AddRecentProject, or the entry would not match.
    list.removeAll(QFileInfo(file).absoluteFilePath());
    s->setValue(QStringLiteral("recentProjects"), list);
}

QString UiSettings::LastFolder(const QString& dialog, const QString& fallback)
{
    QSettings* s = Get();
    const QString folder = s ? s->value(DialogKey(dialog)).toString() : QString();
    // A remembered folder that has since been deleted gives the fallback.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

void UiSettings::SetLastFolderOf(const QString& dialog, const QString& chosenFile)
{
    if (QSettings* s = Get(); s && !chosenFile.isEmpty())
        s->setValue(DialogKey(dialog), QFileInfo(chosenFile).absolutePath());
}

void UiSettings::UseLastFolder(QFileDialog* dialog, const QString& fallback)
{
    // The object name is the settings key, so the dialog needs a distinct one before this call.
    const QString key = dialog->objectName();
    const QString folder = LastFolder(key, fallback);
    if (!folder.isEmpty())
        dialog->setDirectory(folder);
    // The mark keeps repeated calls from connecting the handler again; the start folder is still
    // set each time.
    if (!dialog->property("pcRemembersFolder").toBool()) {
        dialog->setProperty("pcRemembersFolder", true);
        QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, key] {
            const QStringList files = dialog->selectedFiles();
            // For a chosen folder "/pics/oak" the parent "/pics" would be stored; the added "/."
            // makes it "/pics/oak".
            if (!files.isEmpty())
                SetLastFolderOf(key, QFileInfo(files.first()).isDir() ? files.first() + QStringLiteral("/.")
                                                                      : files.first());
        });
    }
}

void UiSettings::SaveGeometry(const QWidget* window)
{
    // Windows are told apart by object name only, so two with the same name would share one entry.
    if (QSettings* s = Get())
        s->setValue(QStringLiteral("geometry/") + window->objectName(), window->saveGeometry());
}

bool UiSettings::RestoreGeometry(QWidget* window)
{
    QSettings* s = Get();
    if (!s)
        return false;
    const QByteArray g = s->value(QStringLiteral("geometry/") + window->objectName()).toByteArray();
    // False means that nothing was stored or Qt rejected the data, so the caller has to place the
    // window itself.
    return !g.isEmpty() && window->restoreGeometry(g);
}

QString PictureOpenFilter() { return QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp)"); }

bool UiSettings::ShowStartScreen()
{
    QSettings* settings = Get();
    // The start screen shows until the user turns it off, and also when no settings are open.
    return !settings || settings->value(QStringLiteral("startScreen/show"), true).toBool();
}

void UiSettings::SetShowStartScreen(bool show)
{
    if (QSettings* settings = Get())
        settings->setValue(QStringLiteral("startScreen/show"), show);
}

QString UiSettings::Language()
{
    QSettings* settings = Get();
    const QString code = settings ? settings->value(QStringLiteral("display/language")).toString() : QString();
    // An empty or unlisted code falls back to English.
    return DisplayLanguages().contains(code) ? code : QStringLiteral("en");
}

void UiSettings::SetLanguage(const QString& languageCode)
{
    // An unlisted code is ignored and the earlier choice stays.
    if (QSettings* settings = Get(); settings && DisplayLanguages().contains(languageCode))
        settings->setValue(QStringLiteral("display/language"), languageCode);
}

} // namespace pc
