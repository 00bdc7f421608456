/*
 * Looks up each text the program shows in the table of the chosen language and writes it into the
 * controls. SetDisplayLanguage builds a table and Activate puts it in force, refreshes the open
 * windows, runs the registered hooks and renames the controls. What a control needs to be
 * translated again is kept in its dynamic properties: either a key, or the text it was given
 * together with the one last shown. Later windows are caught by an event filter at their first
 * show. The active table is one shared static that the lookups and the number formats read.
 */
#include "ui/display_texts.h"

#include "outputs/parts_list.h"
#include "ui/accessible_names.h"
#include "ui/display_tables.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTranslator>
#include <QVariant>
#include <QWidget>
#include <iterator>
#include <memory>
#include <vector>

namespace pc {

namespace {

// The English table, one "key=text" line each, in stored order. The key is
// everything before the first equals sign, the text everything after it.
const char* const kEnglishLines[] = {
    "F1_Source Pic=Source Pic",
    "F1_Tile Lib=Tile Lib",
    "F1_Mosaic Size=Mosaic Size",
    "FMIE_Load Pic=Load Pic",
    "FMIE_Make Mosaic=Make Mosaic",
    "F1 New=New",
    "F1 Save=Save",
    "F1 Load=Load",
    "F1 Save Pic=Save Pic",
    "MM_Tile Lib=Tile Lib Manage",
    "MM_Setting=Setting",
    "FMIE_Reset Crop=Reset Cropper",
    "FMIE_Reset=Reset",
    "FMIE_Rand=Sample",
    "F1_Info=Info",
    "F1_Thumb=Thumb",
    "FPS_Mosaic Height (Real Size)=Mosaic Real Height",
    "FPS_Mosaic Width (Real Size)=Mosaic Real Width",
    "FPS_Total Tile Count :=Total Tile Count:",
    "FPS_Mosaic Height (Nominal Size)=Mosaic Nominal Height (Canvas)",
    "FPS_Mosaic Width (Nominal Size)=Mosaic Nominal Width (Canvas)",
    "FPS_Vertical Tile Count=Vertical Tile Count",
    "FPS_Horizontal Tile Count=Horizontal Tile Count",
    "FPS_Mosaic Size and Tile Count=Mosaic Size and Tile Count",
    "FPS_Pattern=Pattern",
    "FPS_Tile Size :=Tile Size:",
    "FPS_Gap size=Gap Size:",
    "FPS_OK=Apply",
    "FPS_Cancel=Cancel",
    "FMIE_Exposure=Exposure",
    "FMIE_Brightness=Brightness",
    "FMIE_Contrast=Contrast",
    "FMIE_Saturation=Saturation",
    "FMIE_Rotate=Rotate",
    "F1_Edit=Edit",
    "F1_Plan/Order=Plan/Order",
    "MM1_Mosaic Project=Mosaic Project",
    "MM1_Tile Lib=Tile Lib",
    "MM1_Setting=Setting",
    "MM1_Help=Help",
    "MM_NewProject=Create New Mosaic",
    "mm_newtilelib=Create Tile Lib",
    "mm_about=About",
    "mm_Render Option=Render Option",
    "F1_IDTile=ID",
    "F1_ColorTile=Color",
    "F1_RealPhotoTile=Pic",
    "F1_Display Scale=Display Scale",
    "TLE_Avgcost_Finish=Cost of Finish Mosaic (1000 tiles)",
    "TLE_Avgcost_Raw=Cost of Raw Material (1000 tiles)",
    "TLE_Name=Tile Lib Name",
    "TLE_Brand=Brand",
    "TLE_Material=Material",
    "TLE_Manufacturer=Manufacturer",
    "TLE_Weblink=Product Webpage",
    "TLE_Shape=Shape",
    "TLE_Size Unit=Size Unit",
    "TLE_Tile Width=Tile Width",
    "TLE_Tile Height=Tile Height",
    "TLE_MOQ info=MOQ info",
    "TLE_Note=Note",
    "TLE_Default Gap Size=Default Gap Size",
    "TLE_Cell Height Pixel=Cell Height in Pixel (Fast render)",
    "TLE_Cell Width Pixel=Cell Width in Pixel (Fast render)",
    "TLE_Weight of 1000=Weight of 1000 (kg)",
    "TLE_Ship To=Delivery to",
    "mm_managetilelib=Manage TileLib",
    "TLE_Tile Lib Config=Tile Lib Config",
    "F1_Apply to render=Apply to Render",
    "F1_click to Enable / Disable Tile=Click to Enable/Disable Tiles",
    "TLE_Add Tiles=Add Tiles",
    "TLE_Delete Tile=Delete Tiles",
    "TLE_Save TL=Save Lib",
    "TLE_Load TL=Load Lib",
    "TLE_ClearTile=Clear All",
    "TLM_New Tile Lib=New Tile Lib",
    "TLM_Modify=Modify",
    "TLM_Overview=Overview",
    "TLM_Tile Lib List=Tile Lib List",
    "TLM_Info and Availability=Info and Availability",
    "TLM_Shape=Tile Shape",
    "AS_Tile Lib=Tile Lib",
    "AS_Pattern and Size=Pattern and Size",
    "AS_Source Picture=Source Picture",
    "FBuyP_Message to Varnholt=Short message to the supplier",
    "Mosiac Size Info=Mosaic Size Info",
    "FBuyP_Close=Close",
    "FBuyP_Submit=Submit",
    "FBuyP_Email=Email",
    "FBuyP_Country=Country",
    "FBuyP_Contact name=Contact Name",
    "FBuyP_Order Details=Order Details",
    "F1_Assembled Mosaic=Assembled Mosaic",
    "F1_Package of Raw Tiles=Package of Raw Tiles",
    "F1 Buy Mosaic=Buy Mosaic",
    "F1_Bill of Materia=Bill of Materials",
    "F1 Workplan - Manual Assemble=Workplan (for manual assembling)",
    "F1_Pic Format=Picture",
    "F1_Excel Format=Excel File",
    "F1 Mosaic Robot=Mosaic Robot",
    "F1_ Robot Operation Codes=Robot Operation CODES",
    "F1_Enable All=Enable All",
    "F1_Disable All=Disable All",
    "F1_click to select Tile=Click to select Tile",
};

// These properties live on the control itself, so they vanish with it. The tab keys are a string
// list by tab position, in which a null entry means no key.
constexpr const char* kKeyProperty = "pcTextKey";
constexpr const char* kTranslateProperty = "pcTranslate";
constexpr const char* kTabKeysProperty = "pcTabKeys";

// An empty language and a language with an empty map differ: the first also keeps the event filter
// idle.
struct ActiveTable {
    QString language;            // empty: no table active
    QHash<QString, QString> map; // first line of each key wins
};

ActiveTable& Active()
{
    static ActiveTable table;
    return table;
}

QString ShownText(const QObject* control, const QString& key)
{
    // With translation switched off the key itself is shown.
    return Translates(control) ? DisplayText(key) : key;
}

constexpr char kMnemonicProperty[] = "pcMnemonic";

// A text with its own mark ("&Datei", not "&&") keeps it.
bool HasMnemonic(const QString& text)
{
    // A doubled mark is a literal one and is skipped as a pair: "A&&B" has no mnemonic, "A&&&B"
    // has one before the B. A single mark at the very end has no letter to mark and does not
    // count.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return true;
        ++i;
    }
    return false;
}

QString WithMnemonic(const QObject* control, const QString& shown)
{
    const QVariant letter = control->property(kMnemonicProperty);
    // A translation that brings its own mark wins over the stored letter.
    if (!letter.isValid() || HasMnemonic(shown))
        return shown;
    const QChar c = letter.toChar();
    QString text = shown;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    // A capital is preferred, since it mostly starts a word: letter c in "Reset Cropper" gives
    // "Reset &Cropper". Failing that, the first match in either case is taken, and a letter that
    // does not occur adds no mark.
    qsizetype at = text.indexOf(c.toUpper());
    if (at < 0)
        at = text.indexOf(c, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.insert(at, QLatin1Char('&'));
    return text;
}

// Writes the shown text into whatever property the control displays.
void ApplyText(QObject* control, const QString& text)
{
    const QString shown = WithMnemonic(control, text);
    if (auto* menu = qobject_cast<QMenu*>(control))
        menu->setTitle(shown);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(shown);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(shown);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(shown);
    else if (auto* action = qobject_cast<QAction*>(control))
        action->setText(shown);
}

// A text set without a key: the text it was given is its key. The control
// keeps the given text and the shown one under the slot's name; when it
// still shows what was shown last, the given text is looked up again,
// otherwise the program wrote a new text, which becomes the given one.
template <typename Write>
void LookUpGiven(QObject* object, const QByteArray& slot, const QString& current, Write write)
{
    // Suppose a table maps Note to Notiz. The first pass stores Note as given and Notiz as shown.
    // At the next switch the control still reads Notiz, so Note is looked up again, not Notiz. If
    // the program has meanwhile written Hint, that no longer equals the shown text and becomes the
    // given one.
    const QByteArray givenName = "pcGiven_" + slot;
    const QByteArray shownName = "pcShown_" + slot;
    const QVariant lastShown = object->property(shownName.constData());
    QString given = current;
    if (lastShown.isValid() && lastShown.toString() == current)
        given = object->property(givenName.constData()).toString();
    // A text that was empty from the start needs no record. One that was emptied later does, or
    // the old given text would stay on record.
    if (given.isEmpty() && !lastShown.isValid())
        return;
    const QString shown = DisplayText(given);
    object->setProperty(givenName.constData(), given);
    object->setProperty(shownName.constData(), shown);
    // Unchanged texts are not written, so a repeated refresh does not touch the control.
    if (shown != current)
        write(shown);
}

// The text of a control that shows one, when it has no stored key.
void LookUpGivenText(QObject* object)
{
    // The slot names given here are part of the property names, and GivenText must be called with
    // the same ones.
    if (auto* menu = qobject_cast<QMenu*>(object))
        LookUpGiven(object, "title", menu->title(), [menu](const QString& t) { menu->setTitle(t); });
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
        LookUpGiven(object, "text", button->text(), [button](const QString& t) { button->setText(t); });
    else if (auto* label = qobject_cast<QLabel*>(object))
        LookUpGiven(object, "text", label->text(), [label](const QString& t) { label->setText(t); });
    else if (auto* group = qobject_cast<QGroupBox*>(object))
        LookUpGiven(object, "title", group->title(), [group](const QString& t) { group->setTitle(t); });
    else if (auto* action = qobject_cast<QAction*>(object))
        LookUpGiven(object, "text", action->text(), [action](const QString& t) { action->setText(t); });
}

// An action's tooltip defaults to its text; only one set of its own is looked up.
bool OwnActionTip(const QAction* action)
{
    // Qt makes the default tooltip from the text without marks and dots, so "&Open..." gives
    // "Open". Looking such a tip up would turn it into a fixed one that no longer follows the
    // text.
    QString plain = action->text();
    plain.remove(QLatin1Char('&'));
    plain.remove(QStringLiteral("..."));
    return action->toolTip() != plain.trimmed() && action->toolTip() != plain;
}

// Tooltips, status tips, titles, placeholders, explicit accessible texts and
// unkeyed tab captions.
void LookUpGivenTips(QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object)) {
        // Once looked up, a tip stays tracked, even if its translation happens to equal the
        // action's text.
        if (action->property("pcShown_toolTip").isValid() || OwnActionTip(action))
            LookUpGiven(object, "toolTip", action->toolTip(), [action](const QString& t) { action->setToolTip(t); });
        LookUpGiven(object, "statusTip", action->statusTip(), [action](const QString& t) { action->setStatusTip(t); });
        return;
    }
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return;
    LookUpGiven(object, "toolTip", w->toolTip(), [w](const QString& t) { w->setToolTip(t); });
    LookUpGiven(object, "statusTip", w->statusTip(), [w](const QString& t) { w->setStatusTip(t); });
    // Other widgets do not show their window title.
    if (w->isWindow() || qobject_cast<QDockWidget*>(w))
        LookUpGiven(object, "windowTitle", w->windowTitle(), [w](const QString& t) { w->setWindowTitle(t); });
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        LookUpGiven(object, "placeholder", edit->placeholderText(),
                    [edit](const QString& t) { edit->setPlaceholderText(t); });
    // Derived names are left out here, as RenameControls is called after the texts are refreshed.
    if (!IsDerivedAccessibleName(w))
        LookUpGiven(object, "accessibleName", w->accessibleName(), [w](const QString& t) { w->setAccessibleName(t); });
    LookUpGiven(object, "accessibleDescription", w->accessibleDescription(),
                [w](const QString& t) { w->setAccessibleDescription(t); });
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        const QStringList keys = tabs->property(kTabKeysProperty).toStringList();
        // Tabs with a key are skipped, as RefreshOne writes them. A position beyond the stored
        // list yields a null string and so counts as having no key.
        for (int i = 0; i < tabs->count(); ++i)
            if (keys.value(i).isNull())
                LookUpGiven(object, "tab" + QByteArray::number(i), tabs->tabText(i),
                            [tabs, i](const QString& t) { tabs->setTabText(i, t); });
    }
    // Column captions of a table or tree (the rows are numbered or unnamed).
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
        QAbstractItemModel* model = view->model();
        // Each column has its own slot, numbered by position, so the given caption belongs to the
        // position and not to the column's content.
        for (int i = 0; i < model->columnCount(); ++i)
            LookUpGiven(object, "column" + QByteArray::number(i), model->headerData(i, Qt::Horizontal).toString(),
                        [model, i](const QString& t) { model->setHeaderData(i, Qt::Horizontal, t); });
    }
    // A file dialog's name filters ("Pictures (*.png *.jpg)"): the words
    // change, the patterns stay; the chosen filter stays chosen.
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
        QStringList filters = dialog->nameFilters();
        // The position is taken before the lookup, because the selected filter's text may no
        // longer be in the list afterwards.
        const qsizetype chosen = filters.indexOf(dialog->selectedNameFilter());
        bool changed = false;
        for (qsizetype i = 0; i < filters.size(); ++i)
            LookUpGiven(object, "filter" + QByteArray::number(i), filters[i], [&filters, &changed, i](const QString& t) {
                // The write goes into the local list first; the dialog then gets the whole list at
                // once. LookUpGiven calls it straight away, so the references are still valid.
                filters[i] = t;
                changed = true;
            });
        if (changed) {
            dialog->setNameFilters(filters);
            if (chosen >= 0)
                dialog->selectNameFilter(filters[chosen]);
        }
    }
    // The choices of a list the program fills with words.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && Translates(combo) && !combo->isEditable())
        for (int i = 0; i < combo->count(); ++i)
            LookUpGiven(object, "item" + QByteArray::number(i), combo->itemText(i),
                        [combo, i](const QString& t) { combo->setItemText(i, t); });
}

void RefreshOne(QObject* object)
{
    const QVariant key = object->property(kKeyProperty);
    // A stored key goes before the text on the control. Only keyed texts pass through ApplyText,
    // so only they receive the stored mnemonic letter.
    if (key.isValid())
        ApplyText(object, ShownText(object, key.toString()));
    else if (Translates(object))
        LookUpGivenText(object);
    // Switching translation off covers the main text and the choices of a list, but not these tips
    // and titles.
    LookUpGivenTips(object);
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        const QStringList keys = tabs->property(kTabKeysProperty).toStringList();
        // The key list may be shorter than the tabs, or longer when a key was set ahead of its
        // tab, so both ends are checked.
        for (int i = 0; i < keys.size() && i < tabs->count(); ++i)
            if (!keys[i].isNull())
                tabs->setTabText(i, DisplayText(keys[i]));
    }
}

// The pointer turns null when the owner is destroyed, which is how a hook ends; there is no call
// to remove one.
struct LanguageHook {
    QPointer<QObject> owner;
    std::function<void()> redo;
};

std::vector<LanguageHook>& Hooks()
{
    static std::vector<LanguageHook> hooks;
    return hooks;
}

void RunHooks()
{
    auto& hooks = Hooks();
    // Hooks of destroyed owners are dropped before the round starts.
    std::erase_if(hooks, [](const LanguageHook& h) { return h.owner.isNull(); });
    // Adding to the vector during the loop could move its elements. A hook added in this round is
    // not in the copy and runs at the next change. The owner is checked again in the loop, since
    // an earlier hook may have destroyed it.
    const std::vector<LanguageHook> now = hooks; // a hook may add others
    for (const LanguageHook& h : now)
        if (h.owner)
            h.redo();
}

// Qt's own texts (standard dialog buttons, file dialogs) in the language.
void UseQtTranslation(const QString& languageCode)
{
    // Static because Qt does not take ownership of an installed translator: it must live as long
    // as it is in use. The old one is removed before it is destroyed.
    static std::unique_ptr<QTranslator> translator;
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    // Qt's built-in texts are English already, so neither case needs a translation.
    if (languageCode.isEmpty() || languageCode == QLatin1String("en"))
        return;
    auto next = std::make_unique<QTranslator>();
    // If no translation can be loaded, nothing is installed and Qt's texts stay as built in.
    if (next->load(QStringLiteral("qtbase_") + languageCode, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(next.get());
        translator = std::move(next);
    }
}

// Every window (and so every control in it) formats with the display locale.
void UseDisplayLocale()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Just de and fr bring a locale of their own. For en or no language the window's locale is
    // unset, if one was set, and it inherits again.
    const bool own = Active().language == QLatin1String("de") || Active().language == QLatin1String("fr");
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (own)
            window->setLocale(DisplayLocale());
        else if (window->testAttribute(Qt::WA_SetLocale))
            window->unsetLocale();
    }
}

constexpr char kRefreshedForProperty[] = "pcTextsFor";

// A window shown for the first time since the language changed (made after
// the switch, a message box, a dialog made on demand) is redrawn first.
class FirstShowTexts : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, this sees the events of all its objects, so the cheap
        // tests come first. After a switch to de a new dialog has no mark and is refreshed; shown
        // again it carries "de" and is left alone.
        if (event->type() == QEvent::Show && !Active().language.isEmpty())
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() &&
                                                           w->property(kRefreshedForProperty).toString() != Active().language) {
                // Marked before the refresh, so a further show event during it does not start
                // another one.
                w->setProperty(kRefreshedForProperty, Active().language);
                RefreshDisplayTexts(w);
                RenameControls(w);
            }
        // The event is only watched; false lets it go on to the window.
        return false;
    }
};

void Activate(ActiveTable table)
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        static QPointer<FirstShowTexts> filter;
        // One filter per application object, which owns it. The pointer turns null with the
        // application, so a later one gets its own filter.
        if (!filter) {
            filter = new FirstShowTexts(app);
            app->installEventFilter(filter);
        }
    }
    // The table must be in place first, since all the steps below read it through Active().
    Active() = std::move(table);
    UseQtTranslation(Active().language);
    UseDisplayLocale();
    RefreshAllDisplayTexts();
    // Hooks come after the general refresh, so texts they compose themselves are the last ones
    // written, and before RenameControls, so that it meets the final captions.
    RunHooks();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Windows refreshed here are marked, so their first show does not repeat the work.
            window->setProperty(kRefreshedForProperty, Active().language);
            RenameControls(window);
        }
}

} // namespace

void SetMnemonic(QObject* control, QChar letter)
{
    // The letter is only stored and may be set before or after the key: SetKeyText reads it too.
    control->setProperty(kMnemonicProperty, letter);
    RefreshOne(control);
}

// These codes are the ones SetDisplayLanguage accepts. A further language also needs its table in
// the resources, and its own number format needs a case in DisplayLocale, OwnLocale and
// UseDisplayLocale.
QStringList DisplayLanguages() { return {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr")}; }

QStringList DisplayTableLines(const QString& languageCode)
{
    // An unknown code gives an empty list without a look into the resources.
    if (languageCode != QLatin1String("en"))
        return DisplayLanguages().contains(languageCode) ? ResourceTableLines(languageCode) : QStringList();
    QStringList lines;
    for (const char* line : kEnglishLines)
        lines << QString::fromUtf8(line);
    return lines;
}

QString GivenText(const QObject* control, const char* slot, const QString& current)
{
    const QByteArray name(slot);
    const QVariant shown = control->property(("pcShown_" + name).constData());
    // Undoes LookUpGiven: while the control still shows the looked-up text, the original is
    // returned. A text written since then is itself the given one.
    if (shown.isValid() && shown.toString() == current)
        return control->property(("pcGiven_" + name).constData()).toString();
    return current;
}

QString EnglishDisplayText(const QString& key)
{
    // Built once at the first call and independent of the active language: "FPS_OK" gives "Apply"
    // at any time. For a repeated key the first line counts, as in SetDisplayLanguage, and an
    // unknown key comes back unchanged.
    static const QHash<QString, QString> english = [] {
        QHash<QString, QString> map;
        for (const char* line : kEnglishLines) {
            const QString l = QString::fromUtf8(line);
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            if (!map.contains(l.left(eq)))
                map.insert(l.left(eq), l.mid(eq + 1));
        }
        return map;
    }();
    return english.value(key, key);
}

QLocale DisplayLocale()
{
    const QString& language = Active().language;
    if (language == QLatin1String("de"))
        return QLocale(QLocale::German, QLocale::Germany);
    if (language == QLatin1String("fr"))
        return QLocale(QLocale::French, QLocale::France);
    // For en or no language this is the application's default locale.
    return QLocale();
}

QString DisplayNumber(double value, int decimals)
{
    // Without thousands separators, as the number boxes show them.
    QLocale locale = DisplayLocale();
    // Added to the locale's other options, which stay. With de active, 1234.5 at one decimal
    // becomes "1234,5".
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

bool OwnLocale() { return Active().language == QLatin1String("de") || Active().language == QLatin1String("fr"); }

QString DisplayMoney(double amount)
{
    // English and no language share the format of Money; the others place the symbol and the
    // separators by their locale, with two decimals.
    if (!OwnLocale())
        return Money(amount);
    return DisplayLocale().toCurrencyString(amount, QLatin1String(kCurrencySymbol), 2);
}

QString DisplayDecimals(const QString& written)
{
    if (!OwnLocale())
        return written;
    QString shown = written;
    // Each point is replaced, so the text may hold points only as decimal signs: "1.5 x 2.5"
    // becomes "1,5 x 2,5" with de or fr.
    return shown.replace(QLatin1Char('.'), DisplayLocale().decimalPoint());
}

QString LanguageName(const QString& languageCode)
{
    if (languageCode == QLatin1String("de"))
        return QStringLiteral("Deutsch");
    if (languageCode == QLatin1String("fr"))
        return QStringLiteral("Fran\u00e7ais");
    if (languageCode == QLatin1String("en"))
        return QStringLiteral("English");
    return languageCode;
}

void OnDisplayLanguageChanged(QObject* owner, std::function<void()> redo)
{
    // The hook is not run now, only at the next change, so the caller sets the first text itself.
    // A null owner or an empty function is ignored, and hooks run in the order they were added.
    if (owner && redo)
        Hooks().push_back({owner, std::move(redo)});
}

QString ActiveDisplayLanguage() { return Active().language; }

QString DisplayText(const QString& text)
{
    if (text.isEmpty())
        return QString();
    const ActiveTable& table = Active();
    // Without a language a key is shown as it stands: "FPS_OK" stays "FPS_OK", while en turns it
    // into "Apply".
    if (table.language.isEmpty())
        return text;
    auto it = table.map.constFind(text);
    // A text without an entry is returned as it is, so a caption that is missing from a table
    // appears in English and not blank.
    return it == table.map.constEnd() ? text : it.value();
}

bool SetDisplayLanguage(const QString& languageCode)
{
    const QStringList lines = DisplayTableLines(languageCode);
    // On an unknown code the language in force stays untouched.
    if (!DisplayLanguages().contains(languageCode))
        return false;
    ActiveTable table;
    table.language = languageCode;
    for (const QString& line : lines) {
        // A line without an equals sign is left out. Only the first sign splits, so the text may
        // contain more of them.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        if (!table.map.contains(key))
            table.map.insert(key, line.mid(eq + 1));
    }
    // The table is complete before it takes effect. A known code whose table has no lines is still
    // activated, and texts then show as given.
    Activate(std::move(table));
    return true;
}

// An empty table makes each lookup return its input, so unkeyed controls get back the text they
// were given and keyed ones show their key.
void ClearDisplayLanguage() { Activate(ActiveTable()); }

void SetKeyText(QObject* control, const QString& key)
{
    if (!control)
        return;
    // The key is kept with the control, so each later refresh starts from it and not from the text
    // shown.
    control->setProperty(kKeyProperty, key);
    ApplyText(control, ShownText(control, key));
}

QString KeyText(const QObject* control)
{
    return control ? control->property(kKeyProperty).toString() : QString();
}

void SetTranslate(QObject* control, bool on)
{
    if (!control)
        return;
    control->setProperty(kTranslateProperty, on);
    // Takes effect at once. Switched off, a keyed control falls back to its key, while an unkeyed
    // one keeps the text it shows at that moment.
    RefreshOne(control);
}

bool Translates(const QObject* control)
{
    const QVariant v = control ? control->property(kTranslateProperty) : QVariant();
    // Translation is on unless it was switched off: a control without the property counts as on,
    // and so does null.
    return !v.isValid() || v.toBool();
}

void SetTabKey(QTabWidget* tabs, int index, const QString& key)
{
    if (!tabs || index < 0)
        return;
    QStringList keys = tabs->property(kTabKeysProperty).toStringList();
    // Filled up with null strings, which mean no key: a first key at index 2 gives null, null,
    // key. Keys go by position and do not move along when tabs are inserted or reordered.
    while (keys.size() <= index)
        keys << QString();
    keys[index] = key;
    tabs->setProperty(kTabKeysProperty, keys);
    // A key may be set before its tab exists; the next refresh then writes the caption.
    if (index < tabs->count())
        tabs->setTabText(index, DisplayText(key));
}

QString TabKey(const QTabWidget* tabs, int index)
{
    if (!tabs)
        return QString();
    // An index outside the list gives a null string, the same as a tab without a key.
    return tabs->property(kTabKeysProperty).toStringList().value(index);
}

void RefreshDisplayTexts(QObject* root)
{
    if (!root)
        return;
    RefreshOne(root);
    // The search covers all levels below the root and takes in actions as well as widgets.
    const QList<QObject*> children = root->findChildren<QObject*>();
    for (QObject* child : children)
        RefreshOne(child);
}

void RefreshAllDisplayTexts()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // A dialog with a parent is also a child of another window and so is visited twice. The second
    // visit finds the text it has just shown and writes nothing new.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        RefreshDisplayTexts(window);
}

QString ProgressDisplayText(const QString& text)
{
    static const QHash<QString, QString> words = {
        {QStringLiteral("Lib selection done"), QStringLiteral("Tile library chosen")},
        {QStringLiteral("updatesizeinfo done"), QStringLiteral("Mosaic size worked out")},
        {QStringLiteral("rebuildtilemap done"), QStringLiteral("Tiles prepared")},
        {QStringLiteral("MakeFinalMainImage_FAS done"), QStringLiteral("Picture prepared for matching")},
        {QStringLiteral("Mosaic done, finalizing"), QStringLiteral("Mosaic matched, drawing it")},
    };
    // Two steps: the internal progress text becomes plain English, which then serves as the key in
    // the active table. So "updatesizeinfo done" reads "Mosaic size worked out" even with no
    // language set, and a text not listed here is looked up directly.
    return DisplayText(words.value(text, text));
}

} // namespace pc
