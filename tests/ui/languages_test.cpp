// The windows in German and French: every text a user reads changes with the
// language and comes back exactly on the switch back; the choice is
// remembered; names for screen readers follow; numbers use the language's
// decimal comma while files stay as they are.
#include "session_fixtures.h"
#include "test_support.h"
#include "ui/about_box.h"
#include "ui/accessible_names.h"
#include "ui/buy_package.h"
#include "ui/display_texts.h"
#include "ui/main_window.h"
#include "ui/start_screen.h"
#include "ui/thumb_view.h"
#include "ui/tile_selector.h"
#include "ui/tilelib_editor.h"
#include "ui/tilelib_manager.h"
#include "ui/ui_settings.h"
#include "ui/wizard.h"
#include "ui/workplan_dialog.h"
#include "common/format.h"
#include "outputs/brief.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace pc;

namespace {

// One text a user reads (or hears), by where it is.
using Texts = std::map<QString, QString>;

QString PathOf(const QObject* o, const QObject* root)
{
    QStringList parts;
    for (; o && o != root; o = o->parent()) {
        QString name = o->objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(o->metaObject()->className());
        parts.prepend(name);
    }
    return parts.join(QLatin1Char('/'));
}

bool Shown(const QObject* o, bool visibleOnly)
{
    if (!visibleOnly)
        return true;
    if (auto* w = qobject_cast<const QWidget*>(o))
        return w->isVisible();
    if (auto* a = qobject_cast<const QAction*>(o)) {
        if (!a->isVisible() || a->isSeparator())
            return false;
        for (const QObject* owner : a->associatedObjects())
            if (auto* w = qobject_cast<const QWidget*>(owner); w && w->window()->isVisible())
                return true;
    }
    return false;
}

// Every text of the window and its children: captions, titles, tooltips,
// status tips, tab captions, accessible names and descriptions.
void Collect(QWidget* window, bool visibleOnly, Texts& out)
{
    QList<QObject*> objects = window->findChildren<QObject*>();
    objects.prepend(window);
    for (QObject* o : objects) {
        // Qt's own parts ("qt_..." buttons of a dock) come translated by Qt.
        if (!Shown(o, visibleOnly) || o->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QString at = PathOf(o, window->parent());
        auto put = [&](const char* slot, const QString& text) {
            if (!text.trimmed().isEmpty())
                out[at + QLatin1Char('#') + QLatin1String(slot)] = text;
        };
        if (auto* a = qobject_cast<QAction*>(o)) {
            put("text", a->text());
            put("toolTip", a->toolTip());
            put("statusTip", a->statusTip());
            continue;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            put("text", b->text());
        if (auto* l = qobject_cast<QLabel*>(w))
            put("text", l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            put("title", g->title());
        if (auto* m = qobject_cast<QMenu*>(w))
            put("title", m->title());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                put(QStringLiteral("tab%1").arg(i).toLatin1().constData(), t->tabText(i));
        if (w->isWindow())
            put("windowTitle", w->windowTitle());
        put("toolTip", w->toolTip());
        put("statusTip", w->statusTip());
        put("accessibleName", w->accessibleName());
        put("accessibleDescription", w->accessibleDescription());
    }
}

} // namespace

namespace {

class Languages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearDisplayLanguage();
        form = std::make_unique<TForm1>(session, QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin"),
                                        home.mkdir(QStringLiteral("docs")));
        auto* manager = new TForm_Tilelibmanage(session, form.get());
        form->SetTileLibManager(manager);
        auto* editor = new TFTilelibEditor(session, form.get());
        form->SetTileLibEditor(editor);
        manager->SetEditor(editor);
        form->SetThumbView(new TFThumbView(session, form.get()));
        form->SetAboutBox(new TFAbout(form.get()));
        wizard = new TFAllSteps(session, form.get());
        form->SetWizard(wizard);
        form->SetPackageQuote(new TFbuypackage(session, form.get()));
        new TFStartScreen(form.get());
        form->SetWorkplan(new TFWPS(session, form.get()));
        form->SetTileSelector(new TFtileSelector(session, form.get()));
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        ClearDisplayLanguage();
        UiSettings::Close();
    }

    testsupport::TempFolder home;
    Session session;
    std::unique_ptr<TForm1> form;
    TFAllSteps* wizard = nullptr;
};

} // namespace


namespace {

// Texts that are the same word in the language, and what is not a word.
bool SameInEveryLanguage(const QString& text)
{
    static const QStringList same = {
        QStringLiteral("OK"), QStringLiteral("Info"), QStringLiteral("Pebblecraft"), QStringLiteral("English"),
        QStringLiteral("&English"), QStringLiteral("Deutsch"), QStringLiteral("&Deutsch"), QStringLiteral("Français"),
        QStringLiteral("&Français"), QStringLiteral("Saturation"), QStringLiteral("Diffusion"), QStringLiteral("Text"),
        QStringLiteral("&Sections"), QStringLiteral("mm"), QStringLiteral("--"), QStringLiteral("MS"),
        QStringLiteral("TC"), QStringLiteral("Prog")};
    if (same.contains(text))
        return true;
    // Numbers, sizes, cell positions, file names and the program's version.
    static const QRegularExpression notWords(QStringLiteral(
        "^([-+0-9.,:x%×\\s]*(mm|cm|in|px)?|X\\d+Y\\d+|.*\\.(png|jpg|fmp)\\b.*|Pebblecraft [0-9.]+.*|Zoom \\d+ %)$"));
    return notWords.match(text).hasMatch();
}

QList<QWidget*> MainAndWizard(QWidget* main, QWidget* wizard) { return {main, wizard}; }

Texts VisibleTexts(const QList<QWidget*>& windows)
{
    Texts texts;
    for (QWidget* w : windows)
        Collect(w, true, texts);
    return texts;
}

} // namespace

// Every text of the two windows a user meets first changes with the
// language (unless it is the same word there), and the switch back gives
// the English texts exactly.
TEST_F(Languages, SwitchingChangesEveryVisibleTextOfMainWindowAndWizardAndBack)
{
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    wizard->show();
    QApplication::processEvents();
    const QList<QWidget*> windows = MainAndWizard(form.get(), wizard);
    const Texts english = VisibleTexts(windows);
    ASSERT_GT(english.size(), 100u);
    for (const char* code : {"de", "fr"}) {
        ASSERT_TRUE(SetDisplayLanguage(QLatin1String(code)));
        const Texts translated = VisibleTexts(windows);
        for (const auto& [at, text] : english) {
            if (SameInEveryLanguage(text))
                continue;
            const auto it = translated.find(at);
            ASSERT_NE(it, translated.end()) << code << ": " << at.toStdString();
            EXPECT_TRUE(it->second != text) << code << " still English at " << at.toStdString() << ": "
                                        << text.toStdString();
        }
        ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
        const Texts back = VisibleTexts(windows);
        for (const auto& [at, text] : english) {
            const auto it = back.find(at);
            ASSERT_NE(it, back.end()) << at.toStdString();
            EXPECT_TRUE(it->second == text) << it->second.toStdString() << " after " << code << " at " << at.toStdString();
        }
    }
}

// Each table has every key of the English one, each key once, and keeps the
// placeholders of a template; menu marks stay unique within a menu.
TEST_F(Languages, TablesAreCompleteAndKeepPlaceholders)
{
    QStringList englishKeys;
    for (const QString& line : DisplayTableLines(QStringLiteral("en")))
        englishKeys << line.section(QLatin1Char('='), 0, 0);
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    for (const char* code : {"de", "fr"}) {
        const QStringList lines = DisplayTableLines(QLatin1String(code));
        QSet<QString> keys;
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            ASSERT_GT(eq, 0) << code << ": " << line.toStdString();
            const QString key = line.left(eq);
            EXPECT_FALSE(keys.contains(key)) << code << " twice: " << key.toStdString();
            keys.insert(key);
            QStringList inKey, inText;
            for (auto m = placeholder.globalMatch(key); m.hasNext();)
                inKey << m.next().captured();
            for (auto m = placeholder.globalMatch(line.mid(eq + 1)); m.hasNext();)
                inText << m.next().captured();
            inKey.sort();
            inText.sort();
            EXPECT_EQ(inKey, inText) << code << ": " << line.toStdString();
        }
        for (const QString& key : englishKeys)
            EXPECT_TRUE(keys.contains(key)) << code << " lacks " << key.toStdString();
    }
    // Within each menu of the main window no two entries share their mark.
    for (const char* code : {"en", "de", "fr"}) {
        ASSERT_TRUE(SetDisplayLanguage(QLatin1String(code)));
        QList<QMenu*> menus = form->findChildren<QMenu*>();
        for (QMenu* menu : menus) {
            QSet<QChar> marks;
            for (QAction* a : menu->actions()) {
                const QString t = a->text();
                const qsizetype at = t.indexOf(QLatin1Char('&'));
                if (at < 0 || at + 1 >= t.size() || t[at + 1] == QLatin1Char('&'))
                    continue;
                const QChar mark = t[at + 1].toLower();
                EXPECT_FALSE(marks.contains(mark)) << code << ": " << menu->objectName().toStdString() << " "
                                                   << t.toStdString();
                marks.insert(mark);
            }
        }
    }
}

// Setting › Language switches at once, is checked, and is remembered for
// the next start; an unknown stored language falls back to English.
TEST_F(Languages, ChosenLanguageIsRememberedAndChecked)
{
    const QString ini = home.path() + QStringLiteral("/settings.ini");
    UiSettings::Open(ini);
    ASSERT_TRUE(SetDisplayLanguage(UiSettings::Language()));
    EXPECT_EQ(UiSettings::Language(), QStringLiteral("en"));
    auto* german = form->findChild<QAction*>(QStringLiteral("MenuItem_language_de"));
    auto* english = form->findChild<QAction*>(QStringLiteral("MenuItem_language_en"));
    ASSERT_TRUE(german && english);
    EXPECT_TRUE(english->isChecked());
    german->trigger();
    EXPECT_EQ(ActiveDisplayLanguage(), QStringLiteral("de"));
    EXPECT_TRUE(german->isChecked());
    EXPECT_FALSE(english->isChecked());
    EXPECT_EQ(testsupport::Child<QMenu>(form.get(), "MenuItem_setting")->title(), QStringLiteral("&Einstellungen"));
    UiSettings::Close();
    UiSettings::Open(ini);
    EXPECT_EQ(UiSettings::Language(), QStringLiteral("de"));
    UiSettings::Get()->setValue(QStringLiteral("display/language"), QStringLiteral("xx"));
    EXPECT_EQ(UiSettings::Language(), QStringLiteral("en"));
    UiSettings::SetLanguage(QStringLiteral("xx"));
    EXPECT_EQ(UiSettings::Get()->value(QStringLiteral("display/language")).toString(), QStringLiteral("xx"));
}

// Names for screen readers made from shown texts follow the language, and
// come back on the switch back; a name set by the program is translated too.
TEST_F(Languages, AccessibleNamesFollowTheLanguage)
{
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    QApplication::processEvents();
    auto* save = testsupport::Child<QAbstractButton>(form.get(), "BT_Save");
    auto* picker = testsupport::Child<QWidget>(form.get(), "F1_Image_picker");
    ASSERT_TRUE(save && picker);
    const QString englishSave = save->accessibleName();
    EXPECT_EQ(englishSave, QStringLiteral("Save"));
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Tile picker"));
    struct Case { const char* code; const char* save; const char* picker; };
    for (const Case& c : {Case{"de", "Sichern", "Fliesenauswahl"}, Case{"fr", "Enreg.", "Choix du carreau"}}) {
        ASSERT_TRUE(SetDisplayLanguage(QLatin1String(c.code)));
        EXPECT_EQ(save->accessibleName(), QString::fromUtf8(c.save)) << c.code;
        EXPECT_EQ(picker->accessibleName(), QString::fromUtf8(c.picker)) << c.code;
        ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
        EXPECT_EQ(save->accessibleName(), englishSave);
        EXPECT_EQ(picker->accessibleName(), QStringLiteral("Tile picker"));
    }
}

// The windows show numbers with the language's decimal comma; what files
// and the command-line program write does not change with it.
TEST_F(Languages, NumbersFollowTheLanguageButFilesDoNot)
{
    struct Case { const char* code; const char* shown; };
    const Case cases[] = {{"de", "2000,50"}, {"fr", "2000,50"}};
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    EXPECT_EQ(DisplayNumber(2000.5, 2), FormatFixed2(2000.5));
    const QString fileNumber = FormatFixed2(2000.5);
    TMosaicProject project{};
    project.Width = 1234.5;
    project.Height = 987.25;
    const QString madeLine = SizeMadeLine(project);
    auto* width = testsupport::Child<QLabel>(wizard, "Label_finalwd");
    ASSERT_TRUE(width);
    for (const Case& c : cases) {
        ASSERT_TRUE(SetDisplayLanguage(QLatin1String(c.code)));
        EXPECT_EQ(DisplayNumber(2000.5, 2), QString::fromUtf8(c.shown)) << c.code;
        EXPECT_TRUE(width->text().contains(QLatin1Char(','))) << c.code << " " << width->text().toStdString();
        EXPECT_EQ(FormatFixed2(2000.5), fileNumber) << c.code;
        EXPECT_EQ(SizeMadeLine(project), madeLine) << c.code;
    }
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    EXPECT_FALSE(width->text().contains(QLatin1Char(','))) << width->text().toStdString();
}
