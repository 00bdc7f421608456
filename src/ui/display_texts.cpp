#include "ui/display_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>
#include <iterator>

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

constexpr const char* kKeyProperty = "pcTextKey";
constexpr const char* kTranslateProperty = "pcTranslate";
constexpr const char* kTabKeysProperty = "pcTabKeys";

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
    return Translates(control) ? DisplayText(key) : key;
}

constexpr char kMnemonicProperty[] = "pcMnemonic";

QString WithMnemonic(const QObject* control, const QString& shown)
{
    const QVariant letter = control->property(kMnemonicProperty);
    if (!letter.isValid())
        return shown;
    const QChar c = letter.toChar();
    QString text = shown;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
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

void RefreshOne(QObject* object)
{
    const QVariant key = object->property(kKeyProperty);
    if (key.isValid())
        ApplyText(object, ShownText(object, key.toString()));
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        const QStringList keys = tabs->property(kTabKeysProperty).toStringList();
        for (int i = 0; i < keys.size() && i < tabs->count(); ++i)
            if (!keys[i].isNull())
                tabs->setTabText(i, DisplayText(keys[i]));
    }
}

} // namespace

void SetMnemonic(QObject* control, QChar letter)
{
    control->setProperty(kMnemonicProperty, letter);
    RefreshOne(control);
}

QStringList DisplayLanguages() { return {QStringLiteral("en")}; }

QStringList DisplayTableLines(const QString& languageCode)
{
    QStringList lines;
    if (languageCode != QLatin1String("en"))
        return lines;
    for (const char* line : kEnglishLines)
        lines << QString::fromUtf8(line);
    return lines;
}

QString ActiveDisplayLanguage() { return Active().language; }

QString DisplayText(const QString& text)
{
    if (text.isEmpty())
        return QString();
    const ActiveTable& table = Active();
    if (table.language.isEmpty())
        return text;
    auto it = table.map.constFind(text);
    return it == table.map.constEnd() ? text : it.value();
}

bool SetDisplayLanguage(const QString& languageCode)
{
    const QStringList lines = DisplayTableLines(languageCode);
    if (!DisplayLanguages().contains(languageCode))
        return false;
    ActiveTable table;
    table.language = languageCode;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        if (!table.map.contains(key))
            table.map.insert(key, line.mid(eq + 1));
    }
    Active() = std::move(table);
    RefreshAllDisplayTexts();
    return true;
}

void ClearDisplayLanguage()
{
    Active() = ActiveTable();
    RefreshAllDisplayTexts();
}

void SetKeyText(QObject* control, const QString& key)
{
    if (!control)
        return;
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
    RefreshOne(control);
}

bool Translates(const QObject* control)
{
    const QVariant v = control ? control->property(kTranslateProperty) : QVariant();
    return !v.isValid() || v.toBool();
}

void SetTabKey(QTabWidget* tabs, int index, const QString& key)
{
    if (!tabs || index < 0)
        return;
    QStringList keys = tabs->property(kTabKeysProperty).toStringList();
    while (keys.size() <= index)
        keys << QString();
    keys[index] = key;
    tabs->setProperty(kTabKeysProperty, keys);
    if (index < tabs->count())
        tabs->setTabText(index, DisplayText(key));
}

QString TabKey(const QTabWidget* tabs, int index)
{
    if (!tabs)
        return QString();
    return tabs->property(kTabKeysProperty).toStringList().value(index);
}

void RefreshDisplayTexts(QObject* root)
{
    if (!root)
        return;
    RefreshOne(root);
    const QList<QObject*> children = root->findChildren<QObject*>();
    for (QObject* child : children)
        RefreshOne(child);
}

void RefreshAllDisplayTexts()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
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
    return words.value(text, text);
}

} // namespace pc
