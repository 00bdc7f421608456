// The windows in German and French: every text a user reads changes with the
// language and comes back exactly on the switch back; the choice is
// remembered; names for screen readers follow; numbers use the language's
// decimal comma while files stay as they are.
#include "mosaic_windows_fixture.h"
#include "session_fixtures.h"
#include "test_support.h"
#include "ui/about_box.h"
#include "ui/order_list_window.h"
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
#include <QAbstractSpinBox>
#include <QTabWidget>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolButton>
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
        // A control that shows what the program writes as it is (a tile's
        // name, a file) has no words of its own.
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && Translates(b))
            put("text", b->text());
        if (auto* l = qobject_cast<QLabel*>(w); l && Translates(l))
            put("text", l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            put("title", g->title());
        if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable())
            for (int i = 0; i < c->count(); ++i) {
                put(QStringLiteral("item%1").arg(i).toLatin1().constData(), c->itemText(i));
                put(QStringLiteral("itemTip%1").arg(i).toLatin1().constData(), c->itemData(i, Qt::ToolTipRole).toString());
            }
        if (auto* box = qobject_cast<QAbstractSpinBox*>(w))
            put("specialValue", box->specialValueText());
        if (auto* m = qobject_cast<QMenu*>(w))
            put("title", m->title());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                put(QStringLiteral("tab%1").arg(i).toLatin1().constData(), t->tabText(i));
        if (w->isWindow())
            put("windowTitle", w->windowTitle());
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
            for (auto* header : view->findChildren<QHeaderView*>()) {
                if (!Shown(header, visibleOnly) || header->parent() != view)
                    continue;
                const bool across = header->orientation() == Qt::Horizontal;
                const int count = across ? view->model()->columnCount() : view->model()->rowCount();
                for (int i = 0; i < count; ++i)
                    if (!header->isSectionHidden(i))
                        put(QStringLiteral("header%1_%2").arg(across ? "C" : "R").arg(i).toLatin1().constData(),
                            view->model()->headerData(i, header->orientation()).toString());
            }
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
        // The start library loads on the worker; the texts are compared once
        // it has, so that no control changes its state between two looks.
        (void)testsupport::Settle(session);
        QApplication::processEvents();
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
        QStringLiteral("TC"), QStringLiteral("Prog"), QStringLiteral("Code"), QStringLiteral("Name"),
        QStringLiteral("Stock"), QStringLiteral("Triangle"), QStringLiteral("PDF"), QStringLiteral("pixel"),
        QStringLiteral("Distance"),
        // Names of methods and colour spaces.
        QStringLiteral("RGB"), QStringLiteral("Oklab"), QStringLiteral("CIELAB"), QStringLiteral("CIE \u0394E 2000"),
        QStringLiteral("Floyd\u2013Steinberg"), QStringLiteral("Jarvis\u2013Judice\u2013Ninke"), QStringLiteral("Sierra"),
        QStringLiteral("Atkinson")};
    if (same.contains(text))
        return true;
    // Numbers, sizes, cell positions, file names and the program's version.
    static const QRegularExpression notWords(QStringLiteral(
        "^([-+0-9.,:x%×\\s]*(mm|cm|in|px)?|X\\d+Y\\d+|.*\\.(png|jpg|fmp)\\b.*|Pebblecraft [0-9.]+.*|Version [0-9.]+|Zoom \\d+ %)$"));
    return notWords.match(text).hasMatch();
}

QList<QWidget*> MainAndWizard(QWidget* main, QWidget* wizard) { return {main, wizard}; }

// The texts shown, every page of every tab control shown in turn (and the
// page shown before back again).
Texts VisibleTexts(const QList<QWidget*>& windows)
{
    Texts texts;
    for (QWidget* w : windows) {
        Collect(w, true, texts);
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            if (!tabs->isVisible())
                continue;
            const int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                Collect(w, true, texts);
            }
            tabs->setCurrentIndex(shown);
        }
    }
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
    for (const Case& c : {Case{"de", "Speichern", "Fliesenauswahl"}, Case{"fr", "Enregistrer", "Choix du carreau"}}) {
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

namespace {

using LanguagesInEveryWindow = testsupport::MosaicWindows;

} // namespace

// Every window of the program, with a mosaic made: each visible text,
// table headers included, changes with the language unless it is the same
// word there, and the switch back gives the English texts exactly.
TEST_F(LanguagesInEveryWindow, EveryVisibleTextChangesAndComesBack)
{
    MakeSmallMosaic();
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    for (const auto& [title, window] : AllWindows()) {
        if (auto* q = qobject_cast<TFbuypackage*>(window))
            q->WritePackageQuote();
        window->show();
        if (auto* list = qobject_cast<TFOrderList*>(window))
            list->Refresh(); // the totals of the mosaic
        QApplication::processEvents();
        Texts english;
        Collect(window, true, english);
        EXPECT_GT(english.size(), 2u) << title;
        for (const char* code : {"de", "fr"}) {
            ASSERT_TRUE(SetDisplayLanguage(QLatin1String(code)));
            Texts translated;
            Collect(window, true, translated);
            for (const auto& [at, text] : english) {
                if (SameInEveryLanguage(text))
                    continue;
                const auto it = translated.find(at);
                if (it == translated.end())
                    ADD_FAILURE() << title << " " << code << ": gone " << at.toStdString();
                else
                    EXPECT_TRUE(it->second != text) << title << " " << code << " still English at " << at.toStdString()
                                                    << ": " << text.toStdString();
            }
            ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
            Texts back;
            Collect(window, true, back);
            EXPECT_TRUE(back == english) << title << " after " << code;
            for (const auto& [at, text] : english)
                if (back[at] != text)
                    ADD_FAILURE() << title << " after " << code << " at " << at.toStdString() << ": "
                                  << back[at].toStdString() << " instead of " << text.toStdString();
        }
        if (window != form.get())
            window->hide();
    }
}

namespace {

QString PlainSpaces(QString text)
{
    for (QChar& c : text)
        if (c.isSpace())
            c = QLatin1Char(' ');
    return text;
}

} // namespace

// Money in the windows follows the language (the amount after the number in
// German and French); the quote and the order list show it so, and show the
// English amounts again after the switch back.
TEST_F(LanguagesInEveryWindow, MoneyFollowsTheLanguageInQuoteAndOrderList)
{
    MakeSmallMosaic();
    struct Case { const char* code; const char* money; const char* big; };
    const Case cases[] = {{"en", "$16.20", "$1234.50"}, {"de", "16,20 $", "1.234,50 $"}, {"fr", "16,20 $", "1 234,50 $"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SetDisplayLanguage(QLatin1String(c.code)));
        EXPECT_EQ(PlainSpaces(DisplayMoney(16.2)), QString::fromUtf8(c.money)) << c.code;
        EXPECT_EQ(PlainSpaces(DisplayMoney(1234.5)), QString::fromUtf8(c.big)) << c.code;
    }
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    ws->WorkingLib.Header.CostRaw = 135; // per 1000 tiles: 16.20 for the 120 cells
    quote->WritePackageQuote();
    auto* memo = Find<QPlainTextEdit>(quote, "Memo1");
    const QString english = memo->toPlainText();
    ASSERT_TRUE(english.contains(QStringLiteral("= $16.20"))) << english.toStdString();
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("de")));
    const QString german = memo->toPlainText();
    EXPECT_FALSE(german.contains(QStringLiteral("= $"))) << german.toStdString();
    EXPECT_TRUE(PlainSpaces(german).contains(QStringLiteral("Bastelpakets = 16,20 $"))) << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("132,00x110,00mm"))) << german.toStdString();
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    EXPECT_EQ(memo->toPlainText(), english);
}

// The tool strip's buttons keep their designed places in English and grow
// with a longer caption elsewhere, none cut off and none over the next.
TEST_F(LanguagesInEveryWindow, ToolStripButtonsGrowWithTheirCaptions)
{
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    QApplication::processEvents();
    auto* strip = Named<QWidget>("ToolStrip1");
    QList<QToolButton*> buttons = strip->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    const std::map<QString, int> designedLeft = {{"BT_NewPrj", 8},  {"BT_Load", 80},  {"BT_Save", 152},
                                                 {"Button_importPlt", 224}, {"Button_showthumbview", 528},
                                                 {"Button_DrawAsPhoto", 616}, {"Button_DrawAsID", 684},
                                                 {"Button6", 752}, {"Button2", 832}};
    ASSERT_EQ(size_t(buttons.size()), designedLeft.size());
    std::map<QString, QRect> english;
    std::map<QString, int> englishShortfall; // how much less room the English caption has than it asks for
    for (QToolButton* b : buttons) {
        EXPECT_EQ(b->x(), designedLeft.at(b->objectName())) << b->objectName().toStdString();
        english[b->objectName()] = b->geometry();
        englishShortfall[b->objectName()] = std::max(0, b->sizeHint().width() - b->width());
    }
    auto* pick = Named<QWidget>("Button1");
    const QRect englishPick = pick->geometry();
    const int englishPickHint = pick->sizeHint().width();
    for (const char* code : {"de", "fr"}) {
        ASSERT_TRUE(SetDisplayLanguage(QLatin1String(code)));
        int right = 0;
        for (QToolButton* b : buttons) {
            EXPECT_GE(b->width() + englishShortfall[b->objectName()], b->sizeHint().width())
                << code << " " << b->text().toStdString();
            EXPECT_GT(b->x(), right) << code << " " << b->text().toStdString();
            right = b->geometry().right();
        }
        EXPECT_LE(right, strip->width()) << code;
        EXPECT_GE(pick->width() + std::max(0, englishPickHint - englishPick.width()), pick->sizeHint().width()) << code;
        EXPECT_EQ(pick->geometry().right(), englishPick.right()) << code;
        ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
        for (QToolButton* b : buttons)
            EXPECT_EQ(b->geometry(), english[b->objectName()]) << code << " " << b->objectName().toStdString();
        EXPECT_EQ(pick->geometry(), englishPick) << code;
    }
}
