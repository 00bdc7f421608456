/*
 * Builds and runs a tool window that leads from a tile library, a pattern with sizes, and a
 * cropped and adjusted picture to a finished mosaic, with a live preview beside the three tabs. A
 * change of library, pattern or size ends in one recomputation, which updates the project record,
 * the size labels and the crop, then signals the previews to take the chosen library. Picture and
 * crop changes pass through the crop preview, while sliders, matching choices and gap colour
 * refresh the mosaic preview directly. Making collects the controls into one settings record,
 * starts the session's operation and handles its outcome in a callback, so control returns to the
 * event loop in between. The pages depend on each other during construction: the preview column
 * connects to controls of the earlier tabs and has to be built after them.
 */
#include "ui/wizard.h"

#include "common/file_io.h"
#include "common/format.h"
#include "common/rounding.h"
#include "engine/project_file.h"
#include "engine/colour_matching.h"
#include "engine/crop.h"
#include "imaging/adjust.h"
#include "imaging/fitting.h"
#include "imaging/shapes.h"
#include "patterns/pattern.h"
#include "tilelib/library_folders.h"
#include "tilelib/merge.h"
#include "tilelib/tilelib.h"
#include "ui/crop_view.h"
#include "ui/display_texts.h"
#include "ui/flowing_choices.h"
#include "ui/guide_lines_window.h"
#include "ui/large_preview.h"
#include "ui/messages.h"
#include "ui/mosaic_preview.h"
#include "ui/picture_view.h"
#include "ui/ui_settings.h"
#include "ui/tool_window.h"
#include "ui/value_controls.h"
#include "ui/window_state.h"
#include "ui/accessible_names.h"
#include "ui/view_colours.h"
#include "ui/window_placement.h"


#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QShortcut>
#include <QTabWidget>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>

// The sample pictures are compiled into the user-interface library; make sure
// they are registered even when nothing else refers to them.
static void RegisterSamplePictures()
{
    // The macro declares a function at the scope where it is used, so it cannot stand inside a
    // namespace. That is why this helper lies outside pc and the constructor calls it.
    Q_INIT_RESOURCE(resources);
}

namespace pc {

namespace {
// The title of the wizard's message boxes.
const QString kMessageTitle = QStringLiteral("Pebblecraft");
const char* const kMissingThumbnailText = "Miss pattern thumbview file";
const char* const kCautionText = "Caution: Adjust your mosaic size carefully, make sure Horizontal Tile Count and "
                                 "Vertical Tile Count < 250.";

// The range has to be set before the start value, because a spin box clamps a value to the range
// it has at that moment. With Qt's default range of 0 to 99.99, a mosaic width of 2000 set first
// would end up as 99.99. The place is in the parent's coordinates, as no layout manages these
// boxes.
TNumberBox* MakeNumberBox(QWidget* parent, const char* name, int x, int y, int w, int h, double minimum,
                          double maximum, double start, double dragStep)
{
    auto* box = new TNumberBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(x, y, w, h);
    box->setRange(minimum, maximum);
    box->setValue(start);
    box->setDragStep(dragStep);
    return box;
}

// Range and start are given in the units the user reads, not in slider ticks: saturation, for
// example, runs from 50 to 200 and starts at 100, its neutral value. No change handler is
// connected yet when the start value is set, so callers that show the value have to do so once
// themselves.
TTrackBar* MakeTrackBar(QWidget* parent, const char* name, int x, int y, int w, int h, double minimum, double maximum,
                        double start)
{
    auto* t = new TTrackBar(parent);
    t->setObjectName(QLatin1String(name));
    t->setGeometry(x, y, w, h);
    t->setRealRange(minimum, maximum);
    t->setRealValue(start);
    return t;
}

// The mode decides how the picture meets the given rectangle. With Unscaled and automatic sizing,
// as for the picture to crop, a width and height of 0 are enough here, since the view takes its
// size from the picture later.
TPictureView* MakePicture(QWidget* parent, const char* name, TPictureView::Mode mode, int x, int y, int w, int h)
{
    auto* v = new TPictureView(mode, parent);
    v->setObjectName(QLatin1String(name));
    v->setGeometry(x, y, w, h);
    return v;
}

// The matching choices as the user reads them, with what each does.
struct ChoiceText {
    const char* Text;
    const char* ToolTip;
};

// The switch has no default label, so a compiler that checks switches over enums can point out a
// new distance that lacks its text. A value outside the enum falls through to two empty strings
// rather than to null pointers, which keeps the conversion to QString in MakeChoiceBox simple.
// DiffusionText and SpaceText follow the same form.
ChoiceText DistanceText(ColourDistance d)
{
    switch (d) {
    case ColourDistance::Rgb:
        return {"RGB", "Squared difference of the red, green and blue values: the original matching and the fastest"};
    case ColourDistance::Oklab:
        return {"Oklab", "Distance in the Oklab colour space, which follows how different colours look: better "
                         "skin and dark tones than RGB, nearly as fast"};
    case ColourDistance::Ciede2000:
        return {"CIE \u0394E 2000", "CIE Delta E 2000 on CIELAB (D65), the standard measure of how different "
                                    "two colours look: the closest to the eye and the slowest"};
    }
    return {"", ""};
}

// The Unicode escapes stand for dashes in the names. They are encoded in the narrow literal, which
// is why MakeChoiceBox converts these texts with fromUtf8 and not as Latin-1.
ChoiceText DiffusionText(Diffusion d)
{
    switch (d) {
    case Diffusion::FloydSteinberg:
        return {"Floyd\u2013Steinberg", "Each cell's colour error is passed on to four neighbours (7, 3, 5 and 1 "
                                        "sixteenths): the original diffusion, fine detail with some grain"};
    case Diffusion::None:
        return {"None", "Every cell takes its nearest tile and no error is passed on: clean flat areas, but "
                        "gradients show bands"};
    case Diffusion::JarvisJudiceNinke:
        return {"Jarvis\u2013Judice\u2013Ninke", "The error is spread over twelve neighbours in this row and "
                                                  "the next two: the smoothest gradients, softer detail"};
    case Diffusion::Sierra:
        return {"Sierra", "The error is spread over ten neighbours in this row and the next two: smooth "
                          "gradients, a little sharper than Jarvis\u2013Judice\u2013Ninke"};
    case Diffusion::Atkinson:
        return {"Atkinson", "Three quarters of the error are passed on to six neighbours: crisp contrast and "
                            "little grain, but light and dark areas lose detail"};
    }
    return {"", ""};
}

// These texts describe the space in which the error is spread, which is a choice of its own beside
// the distance that picks the nearest tile. The tooltip of the chosen item also becomes the
// tooltip of the "Spread in:" label when the group is built.
ChoiceText SpaceText(DiffusionSpace d)
{
    switch (d) {
    case DiffusionSpace::Srgb:
        return {"sRGB values", "The error is passed on in the cells' red, green and blue values: the original "
                               "matching"};
    case DiffusionSpace::Linear:
        return {"Linear light", "The error is passed on in linear light, as colours mix when neighbouring tiles "
                                "are seen from a distance: truer colours from where people stand"};
    case DiffusionSpace::Lab:
        return {"CIELAB", "The error is passed on in CIELAB lightness and colour"};
    }
    return {"", ""};
}

// One above Qt::UserRole, because addItem stores the choice's name under UserRole itself. The
// untranslated tooltip lies here so that a language change can translate from the English text
// again, and not from a tooltip that is already translated.
constexpr int kEnglishToolTipRole = Qt::UserRole + 1;

// A combo box listing the names of a choice (kept as item data) with the texts the user reads.
template <typename Choice>
QComboBox* MakeChoiceBox(QWidget* parent, const char* name, const QStringList& names,
                         bool (*fromName)(const QString&, Choice&), ChoiceText (*text)(Choice))
{
    // The item data, not the visible text, identifies a choice: MatchingValue reads it back and
    // ShowMatchSettings searches for it. Visible texts can therefore be reworded without touching
    // what the settings store.
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const QString& n : names) {
        Choice c{};
        // A name the converter does not know gets no item, so reading the box back yields only
        // names that were converted successfully when it was filled.
        if (!fromName(n, c))
            continue;
        const ChoiceText t = text(c);
        box->addItem(QString::fromUtf8(t.Text), n);
        box->setItemData(box->count() - 1, QString::fromUtf8(t.ToolTip), kEnglishToolTipRole);
    }
    // The items' tooltips, and the box's (the chosen item's), in the language shown.
    auto showTips = [box] {
        // The box's own tooltip is read from the current item at the end, so the items have to be
        // translated first. The function runs on a language change and on a new choice, and once
        // by hand below, because the item chosen while the box was filled came before the
        // connection.
        for (int i = 0; i < box->count(); ++i)
            box->setItemData(i, DisplayText(box->itemData(i, kEnglishToolTipRole).toString()), Qt::ToolTipRole);
        box->setToolTip(box->currentData(Qt::ToolTipRole).toString());
    };
    QObject::connect(box, &QComboBox::currentIndexChanged, box, showTips);
    OnDisplayLanguageChanged(box, showTips);
    showTips();
    return box;
}

// A slider's value as the user reads it: at most two decimals, no trailing zeros.
QString SliderValueText(double value)
{
    // Two fixed decimals are written first and then trimmed from the right. For 12.5 the text goes
    // from "12.50" to "12.5"; for 100 it goes from "100.00" to "100." and then to "100". The
    // decimal point stops the loop, so the zeros of the whole number stay. A tiny negative value
    // such as -0.001 becomes "-0.00", then "-0", and is shown as "0".
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// The built-in sample pictures, by number, as the user reads their names.
QString SampleName(int n)
{
    // The order has to follow the numbers of the resources that LoadSamplePicture opens, since
    // number 1 takes the first entry. A number outside 1 to 4 gives a null string. The suffix is
    // also a pattern that ShownPictureName looks for, so both have to change together.
    static const char* const names[] = {"astronaut.png", "chelsea.png", "coffee.png", "rocket.png"};
    return n >= 1 && n <= 4 ? QLatin1String(names[n - 1]) + QStringLiteral(" (built-in sample)") : QString();
}

// A picture's name as composed above ("coffee.png (built-in sample)",
// "Picture of garden.fmp"), in the language of the windows.
QString ShownPictureName(const QString& name)
{
    // Each pattern is split at %1 into the text before and after the name. "coffee.png (built-in
    // sample)" has 28 characters, the text before is empty and the one after has 18, so the 10
    // characters of "coffee.png" go into the translated pattern. The size must be strictly greater
    // than both parts together, so a name consisting of the fixed text alone does not match. A
    // plain file name matches neither pattern and comes back unchanged.
    for (const QString& pattern : {QStringLiteral("%1 (built-in sample)"), QStringLiteral("Picture of %1")}) {
        const QString before = pattern.section(QStringLiteral("%1"), 0, 0);
        const QString after = pattern.section(QStringLiteral("%1"), 1);
        if (name.size() > before.size() + after.size() && name.startsWith(before) && name.endsWith(after))
            return DisplayText(pattern).arg(name.mid(before.size(), name.size() - before.size() - after.size()));
    }
    return name;
}

// Single selection matters to the library list, where SelectedLibrary takes the first selected
// item as the only one. Check marks are separate from the selection and can be on several rows.
QListWidget* MakeList(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    return l;
}

} // namespace

// ------------------------------------------------------------------ construction
TFAllSteps::TFAllSteps(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Tool), session_(session), ws_(session.workspace())
{
    RegisterSamplePictures();
    setObjectName(QStringLiteral("FAllSteps"));
    setWindowTitle(DesignCaption());
    setFixedSize(kClientWidth, kClientHeight);
    FitToScreenOnShow(this);
    NameControlsOnShow(this);
    // The sizes and the picture's line in the new language and its numbers.
    OnDisplayLanguageChanged(this, [this] {
        if (shownSize_)
            ShowSizeLabels(shownSize_->first, shownSize_->second);
        ShowPictureInfo();
    });

    TabControl_steps = new QTabWidget(this);
    TabControl_steps->setObjectName(QStringLiteral("TabControl1"));
    TabControl_steps->setGeometry(0, 0, kClientWidth, kClientHeight);
    const char* const tabNames[] = {"TabItem_tilelib", "TabItem_patternsize", "TabItem_sourcepicture"};
    const char* const tabKeys[] = {"AS_Tile Lib", "AS_Pattern and Size", "AS_Source Picture"};
    QWidget* pages[3];
    for (int i = 0; i < 3; ++i) {
        // The page has no parent until addTab hands it to the tab widget, which then owns it. The
        // tab's text is left empty there because SetTabKey supplies it by key.
        pages[i] = new QWidget;
        pages[i]->setObjectName(QLatin1String(tabNames[i]));
        TabControl_steps->addTab(pages[i], QString());
        SetTabKey(TabControl_steps, i, QLatin1String(tabKeys[i]));
    }
    BuildLibraryTab(pages[0]);
    BuildPatternSizeTab(pages[1]);
    BuildSourcePictureTab(pages[2]);
    // Has to follow the three tabs: it connects the sliders, the gap colour and the matching
    // choices to the preview, and those controls exist only after their tabs are built.
    BuildMosaicPreview();
    TabControl_steps->setCurrentIndex(2);
    // Ctrl+Tab and Ctrl+Shift+Tab go to the next and previous step from any
    // control, a list or a choice box (which keep the keys to themselves) too.
    for (const bool forward : {true, false}) {
        auto* key = new QShortcut(forward ? QKeySequence(Qt::CTRL | Qt::Key_Tab)
                                          : QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                  this);
        connect(key, &QShortcut::activated, this, [this, forward] {
            const int n = TabControl_steps->count();
            // Going back adds n - 1 instead of subtracting 1, so the remainder never turns
            // negative. With three tabs, going back from 0 gives (0 + 2) % 3 = 2, and going
            // forward from 2 gives (2 + 1) % 3 = 0.
            TabControl_steps->setCurrentIndex((TabControl_steps->currentIndex() + (forward ? 1 : n - 1)) % n);
        });
    }
    connect(&session_, &Session::progressChanged, this, &TFAllSteps::SessionProgress);
    connect(&session_, &Session::busyChanged, this, &TFAllSteps::SessionBusyChanged);
    connect(&session_, &Session::sourcePictureChanged, this, &TFAllSteps::ShowPictureInfo);
    // Only a project that loaded successfully changes the wizard. A failed or cancelled load
    // leaves its picture, its name and the layout choice alone.
    connect(&session_, &Session::finished, this, [this](Operation op, const Status& status) {
        if (op == Operation::LoadProject && status)
            ProjectOpened();
    });
    // Kept as a replaceable function so that the question can be answered in another way than with
    // a message box. When it is empty, LargeSizeAccepted goes ahead without asking. No is the
    // default button, so pressing Enter does not start a long run.
    ConfirmLargeMosaic = [this](const QString& question) {
        return QMessageBox::question(this, kMessageTitle, question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
}

TFAllSteps::~TFAllSteps() = default;

// Labels are placed by coordinates and not by a layout, so nothing else would widen one whose text
// grows. The name is set only when one is given, which keeps plain captions without an object
// name.
QLabel* TFAllSteps::AddLabel(QWidget* parent, const QString& key, int x, int y, const QString& name)
{
    auto* l = new QLabel(parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    SetKeyText(l, key);
    l->move(x, y);
    l->setMinimumWidth(60);
    l->adjustSize();
    // As wide as its text in every language.
    OnDisplayLanguageChanged(l, [l] { l->adjustSize(); });
    return l;
}

void TFAllSteps::BuildLibraryTab(QWidget* page)
{
    AddLabel(page, QStringLiteral("Tile Lib: "), 8, 6);
    ListBox_tilelib = MakeList(page, "ListBox_tilelib", 8, 26, 220, 470);
    // Two signals feed the list's logic: a click runs the selection path, a changed item the check
    // mark path. Both end in LibrarySelectionChanged. Choosing a row in code raises neither, so
    // code that does so has to update the panels itself.
    connect(ListBox_tilelib, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { ListBox_tilelibClick(); });
    connect(ListBox_tilelib, &QListWidget::itemChanged, this, &TFAllSteps::OnLibraryItemChanged);

    AddLabel(page, QStringLiteral("Shape:"), 236, 6);
    TLS_Image_shapesample = MakePicture(page, "TLS_Image_shapesample", TPictureView::Mode::Fit, 236, 26, 112, 112);
    TLS_Image_singlesample =
        MakePicture(page, "TLS_Image_singlesample", TPictureView::Mode::Fit, 356, 26, 112, 112);

    AddLabel(page, QStringLiteral("Info and Availability"), 236, 146);
    Memo_libinfo = new QPlainTextEdit(page);
    Memo_libinfo->setObjectName(QStringLiteral("Memo1"));
    Memo_libinfo->setReadOnly(true);
    Memo_libinfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_libinfo->setGeometry(236, 166, 248, 330);

    AddLabel(page, QStringLiteral("Tile Count: "), 496, 6);
    VertScrollBox_libpreview = new QScrollArea(page);
    VertScrollBox_libpreview->setObjectName(QStringLiteral("VertScrollBox_libpreview"));
    VertScrollBox_libpreview->setGeometry(496, 26, 185, 425);
    VertScrollBox_libpreview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not resize its picture: the view sizes itself to the tile overview, and
    // the area scrolls over whatever is taller than its frame. The view is made without a parent
    // because setWidget takes it over.
    VertScrollBox_libpreview->setWidgetResizable(false);
    Img_imglibpreview = new TPictureView(TPictureView::Mode::Unscaled);
    Img_imglibpreview->setObjectName(QStringLiteral("Img_imglibpreview"));
    Img_imglibpreview->SetAutoSize(true);
    VertScrollBox_libpreview->setWidget(Img_imglibpreview);
    FocusOnPicture(VertScrollBox_libpreview);
}

void TFAllSteps::BuildPatternSizeTab(QWidget* page)
{
    // The pattern group writes project_.Pattern and the gap box, and the size group turns these
    // and the library header into cell counts. The three number boxes share one change handler,
    // because a change of any of them needs the same full recomputation.
    auto* patternGroup = new QGroupBox(page);
    patternGroup->setObjectName(QStringLiteral("GroupBox_pattern"));
    SetKeyText(patternGroup, QStringLiteral("FPS_Pattern"));
    patternGroup->setGeometry(7, 8, 642, 177);
    // The full paths lie hidden under the names, entry for entry.
    LB_patternfullname = MakeList(patternGroup, "LB_patternfullname", 16, 24, 313, 145);
    LB_patternfullname->setVisible(false);
    lb_Patterns = MakeList(patternGroup, "lb_Patterns", 16, 24, 313, 145);
    connect(lb_Patterns, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { lb_PatternsClick(); });
    Img_patternov = MakePicture(patternGroup, "Img_patternov", TPictureView::Mode::Fit, 348, 24, 145, 145);
    Panel_layout = new TFlowingChoices(patternGroup);
    Panel_layout->setGeometry(505, 20, 128, 150);
    // A layout change affects both the preview and the counts: a grid counts columns and rows,
    // while flowing tiles are counted from what the preview has laid. The counts come up to date
    // again when the preview reports its result.
    connect(Panel_layout, &TFlowingChoices::choicesChanged, this, &TFAllSteps::RefreshMosaicPreview);
    connect(Panel_layout, &TFlowingChoices::choicesChanged, this, &TFAllSteps::ShowTileCounts);
    connect(Panel_layout, &TFlowingChoices::guideLinesRequested, this, &TFAllSteps::OpenGuideLines);
    connect(&session_, &Session::guidesChanged, this, &TFAllSteps::RefreshMosaicPreview);

    auto* sizeGroup = new QGroupBox(page);
    sizeGroup->setObjectName(QStringLiteral("GroupBox_size"));
    SetKeyText(sizeGroup, QStringLiteral("FPS_Mosaic Size and Tile Count"));
    sizeGroup->setGeometry(8, 192, 641, 217);

    // Stands in the count and real size labels until the first size computation overwrites it
    // through ShowSizeLabels.
    const QString notSet = QStringLiteral("Size Unit : mm");
    AddLabel(sizeGroup, QStringLiteral("FPS_Tile Size :"), 32, 24);
    Label_tilesize = AddLabel(sizeGroup, QStringLiteral("10x10"), 48, 48, QStringLiteral("Label_tilesize"));
    // This label and the total count hold numbers computed from the library and the project and
    // not fixed wording, so they are taken out of translation.
    SetTranslate(Label_tilesize, false);
    Label_tilesize->setMinimumWidth(170);
    AddLabel(sizeGroup, QStringLiteral("FPS_Gap size"), 232, 24);
    NumberBox_Gapsize = MakeNumberBox(sizeGroup, "NumberBox_Gapsize", 240, 43, 65, 22, 0, 10, 1, 0.5);
    Label_sizeunit = AddLabel(sizeGroup, QStringLiteral("mm"), 313, 48, QStringLiteral("Label_sizeunit"));

    AddLabel(sizeGroup, QStringLiteral("FPS_Mosaic Width (Nominal Size)"), 32, 72);
    NumberBox_Mosaicwidth = MakeNumberBox(sizeGroup, "NumberBox_Mosaicwidth", 40, 91, 81, 22, 0, 10000, 2000, 1);
    Label_sizeunit2 = AddLabel(sizeGroup, QStringLiteral("mm"), 129, 96, QStringLiteral("Label_sizeunit2"));
    AddLabel(sizeGroup, QStringLiteral("FPS_Mosaic Height (Nominal Size)"), 32, 120);
    NumberBox_mosaicheight =
        MakeNumberBox(sizeGroup, "NumberBox_mosaicheight", 40, 139, 81, 22, 0, 10000, 1600, 1);
    Label_sizeunit3 = AddLabel(sizeGroup, QStringLiteral("mm"), 129, 144, QStringLiteral("Label_sizeunit3"));

    AddLabel(sizeGroup, QStringLiteral("FPS_Horizontal Tile Count"), 232, 72);
    Label_HCC = AddLabel(sizeGroup, notSet, 241, 96, QStringLiteral("Label_HCC"));
    AddLabel(sizeGroup, QStringLiteral("FPS_Vertical Tile Count"), 232, 120);
    Label_VCC = AddLabel(sizeGroup, notSet, 241, 144, QStringLiteral("Label_VCC"));
    AddLabel(sizeGroup, QStringLiteral("FPS_Mosaic Width (Real Size)"), 384, 72);
    Label_finalwd = AddLabel(sizeGroup, notSet, 393, 96, QStringLiteral("Label_finalwd"));
    AddLabel(sizeGroup, QStringLiteral("FPS_Mosaic Height (Real Size)"), 384, 120);
    Label_finalht = AddLabel(sizeGroup, notSet, 393, 144, QStringLiteral("Label_finalht"));
    AddLabel(sizeGroup, QStringLiteral("FPS_Total Tile Count :"), 232, 168);
    Label_Totalcount =
        AddLabel(sizeGroup, QStringLiteral("Label_Totalcount"), 240, 192, QStringLiteral("Label_Totalcount"));
    SetTranslate(Label_Totalcount, false);
    for (QLabel* l : {Label_HCC, Label_VCC, Label_finalwd, Label_finalht, Label_Totalcount})
        l->setMinimumWidth(130);

    Label_caution = new QLabel(page);
    Label_caution->setObjectName(QStringLiteral("Label_caution"));
    Label_caution->setGeometry(16, 416, 361, 41);
    Label_caution->setWordWrap(true);
    ShowInColour(Label_caution, QColor(0xFF, 0x45, 0x00));
    SetKeyText(Label_caution, QLatin1String(kCautionText));
    // What a size above the advised one costs, shown only then.
    Label_sizecaution = new QLabel(page);
    Label_sizecaution->setObjectName(QStringLiteral("Label_sizecaution"));
    Label_sizecaution->setGeometry(16, 458, 361, 66);
    Label_sizecaution->setWordWrap(true);
    Label_sizecaution->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowInColour(Label_sizecaution, QColor(0xC0, 0, 0));
    QFont bold = Label_sizecaution->font();
    bold.setBold(true);
    Label_sizecaution->setFont(bold);
    Label_sizecaution->hide();

    // The handler ignores the value it is given and reads the three boxes again, so the order in
    // which they change does not matter. Connecting only here keeps the start values set above
    // from starting a computation before the window is complete.
    for (TNumberBox* box : {NumberBox_Mosaicwidth, NumberBox_mosaicheight, NumberBox_Gapsize})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this](double) { NumberBox_GapsizeChange(); });

    BuildMatchingGroup(page);
}

// How the cells find their tiles: beside the caution, under the size group.
void TFAllSteps::BuildMatchingGroup(QWidget* page)
{
    // The page has no final size yet while the window is being built, so its height is worked out
    // from the window's height less the tab bar and a small frame. The group then takes 120 pixels
    // or what is left below its top, whichever is smaller, and keeps 2 pixels free under it.
    const int pageHeight = kClientHeight - TabControl_steps->tabBar()->sizeHint().height() - 4;
    GroupBox_matching = new QGroupBox(page);
    GroupBox_matching->setObjectName(QStringLiteral("GroupBox_matching"));
    SetKeyText(GroupBox_matching, QStringLiteral("Matching"));
    // Four rows of choices: as wide as the page allows.
    GroupBox_matching->setGeometry(384, 410, kClientWidth - 384 - 8, std::min(120, pageHeight - 410 - 2));

    auto* grid = new QGridLayout(GroupBox_matching);
    grid->setContentsMargins(6, 0, 6, 1);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // The buddy links the caption to its control for keyboard access. Captions without a tooltip
    // text of their own borrow the control's tooltip, so those controls have to be set up before
    // their label is made.
    auto label = [this](const char* key, QWidget* buddy, const QString& toolTip) {
        auto* l = new QLabel(GroupBox_matching);
        SetKeyText(l, QLatin1String(key));
        l->setBuddy(buddy);
        l->setToolTip(toolTip);
        return l;
    };

    ComboBox_distance = MakeChoiceBox<ColourDistance>(GroupBox_matching, "ComboBox_distance", DistanceNames(),
                                                      &DistanceFromName, &DistanceText);
    ComboBox_diffusion = MakeChoiceBox<Diffusion>(GroupBox_matching, "ComboBox_diffusion", DiffusionNames(),
                                                  &DiffusionFromName, &DiffusionText);
    grid->addWidget(label("Distance:", ComboBox_distance,
                          QStringLiteral("How the nearest tile of a cell's colour is found")),
                    0, 0);
    grid->addWidget(label("Diffusion:", ComboBox_diffusion,
                          QStringLiteral("How the colour error of a cell is passed on to the cells not yet "
                                         "matched; it is passed on in red, green and blue, whichever distance "
                                         "chooses the tiles")),
                    1, 0);

    SpinBox_maxcolors = new QSpinBox(GroupBox_matching);
    SpinBox_maxcolors->setObjectName(QStringLiteral("SpinBox_maxcolors"));
    SpinBox_maxcolors->setRange(0, kMaxTiles);
    // A spin box shows its special text in place of its minimum, so 0 reads as "none". The value
    // itself stays 0, and that is what goes into MaxColors as "no budget".
    SpinBox_maxcolors->setSpecialValueText(DisplayText(QStringLiteral("none")));
    OnDisplayLanguageChanged(SpinBox_maxcolors, [box = SpinBox_maxcolors] {
        box->setSpecialValueText(DisplayText(QStringLiteral("none")));
    });
    SpinBox_maxcolors->setToolTip(QStringLiteral("Colour budget: the mosaic uses at most this many different "
                                                 "tiles, those that render this picture best (none: no budget)"));
    CheckBox_serpentine = new QCheckBox(GroupBox_matching);
    CheckBox_serpentine->setObjectName(QStringLiteral("CheckBox_serpentine"));
    SetKeyText(CheckBox_serpentine, QStringLiteral("Serpentine"));
    CheckBox_serpentine->setToolTip(QStringLiteral("Serpentine rows: every second row is matched from right to "
                                                   "left with the diffusion mirrored, which avoids diagonal "
                                                   "streaks"));
    ComboBox_diffusespace = MakeChoiceBox<DiffusionSpace>(GroupBox_matching, "ComboBox_diffusespace",
                                                          DiffusionSpaceNames(), &DiffusionSpaceFromName, &SpaceText);
    SpinBox_strength = new QSpinBox(GroupBox_matching);
    SpinBox_strength->setObjectName(QStringLiteral("SpinBox_strength"));
    SpinBox_strength->setRange(0, 100);
    SpinBox_strength->setValue(100);
    SpinBox_strength->setSuffix(QStringLiteral(" %"));
    SpinBox_strength->setToolTip(QStringLiteral("The share of each cell's colour error that is passed on"));
    Button_recommended = new QPushButton(QStringLiteral("Recommended"), GroupBox_matching);
    Button_recommended->setObjectName(QStringLiteral("Button_recommended"));
    Button_recommended->setToolTip(QStringLiteral(
        "The choices that look best from a distance on the sample photographs: CIE \u0394E 2000, "
        "Floyd\u2013Steinberg in serpentine rows, the error passed on in linear light (slower to make)"));
    connect(Button_recommended, &QPushButton::clicked, this, [this] {
        // The preset is applied on top of the values now shown, so a setting the preset does not
        // touch keeps the user's choice. Showing the result changes the controls, and their change
        // signals refresh the preview.
        MatchSettings m = MatchingValue();
        ApplyMatchingPreset(QStringLiteral("recommended"), m);
        ShowMatchSettings(m);
    });
    grid->addWidget(Button_recommended, 0, 2);
    grid->addWidget(ComboBox_distance, 0, 1);
    grid->addWidget(ComboBox_diffusion, 1, 1, 1, 2);
    grid->addWidget(label("Spread in:", ComboBox_diffusespace, ComboBox_diffusespace->toolTip()), 2, 0);
    grid->addWidget(ComboBox_diffusespace, 2, 1);
    grid->addWidget(SpinBox_strength, 2, 2);
    grid->addWidget(label("Budget:", SpinBox_maxcolors, SpinBox_maxcolors->toolTip()), 3, 0);
    grid->addWidget(SpinBox_maxcolors, 3, 1);
    grid->addWidget(CheckBox_serpentine, 3, 2);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
}

// The single place where the matching controls become a record. The choices are read from the item
// data, which holds the names the converters know, and not from the visible text. The tile stock
// has no control here: CurrentSettings adds it.
MatchSettings TFAllSteps::MatchingValue() const
{
    MatchSettings m;
    DistanceFromName(ComboBox_distance->currentData().toString(), m.Distance);
    DiffusionFromName(ComboBox_diffusion->currentData().toString(), m.Dither);
    m.Serpentine = CheckBox_serpentine->isChecked();
    m.MaxColors = SpinBox_maxcolors->value();
    DiffusionSpaceFromName(ComboBox_diffusespace->currentData().toString(), m.DiffuseIn);
    m.Strength = SpinBox_strength->value();
    return m;
}

void TFAllSteps::ShowMatchSettings(const MatchSettings& settings)
{
    // findData returns -1 for a name that has no item. The maximum with 0 turns that into the
    // first item, so a box is never left without a choice and MatchingValue always finds a name to
    // read.
    ComboBox_distance->setCurrentIndex(std::max(0, ComboBox_distance->findData(DistanceName(settings.Distance))));
    ComboBox_diffusion->setCurrentIndex(std::max(0, ComboBox_diffusion->findData(DiffusionName(settings.Dither))));
    CheckBox_serpentine->setChecked(settings.Serpentine);
    SpinBox_maxcolors->setValue(settings.MaxColors);
    ComboBox_diffusespace->setCurrentIndex(
        std::max(0, ComboBox_diffusespace->findData(DiffusionSpaceName(settings.DiffuseIn))));
    SpinBox_strength->setValue(settings.Strength);
}

void TFAllSteps::BuildSourcePictureTab(QWidget* page)
{
    // The crop panel takes the page apart from the right panel and a spacer along the top.
    const int pageHeight = kClientHeight - TabControl_steps->tabBar()->sizeHint().height() - 4;
    Panel_Cropper = new QWidget(page);
    Panel_Cropper->setObjectName(QStringLiteral("Panel_Cropper"));
    // The view fills Panel_Cropper by way of the picture it is given: RebuildCropView scales the
    // source to the panel, and the view takes its size from the result. Until a picture is there
    // it has no extent.
    Panel_Cropper->setGeometry(0, 8, kClientWidth - 220, pageHeight - 8);
    Img_maincrop = MakePicture(Panel_Cropper, "Img_maincrop", TPictureView::Mode::Unscaled, 0, 0, 0, 0);
    Img_maincrop->setAccessibleName(QStringLiteral("Picture to crop"));
    Img_maincrop->SetAutoSize(true);
    // The selection is a child of the picture view, so its rectangle is in the view's own
    // coordinates. CropSourceRect depends on this when it converts the rectangle to pixels of the
    // source picture.
    Selection_crop = new TCropSelection(Img_maincrop);
    Selection_crop->setObjectName(QStringLiteral("Selection1"));
    connect(Selection_crop, &TCropSelection::changed, this, &TFAllSteps::Selection_cropChange);

    auto* right = new QWidget(page);
    right->setObjectName(QStringLiteral("Panel_right"));
    right->setGeometry(kClientWidth - 220, 0, 220, pageHeight);
    Image_maincropPV = MakePicture(right, "Image_maincropPV", TPictureView::Mode::Fit, 0, 0, 200, 200);
    Image_maincropPV->setAccessibleName(QStringLiteral("Cropped picture"));
    BT_loadmainimage = MakeKeyButton(right, "BT_loadmainimage", QStringLiteral("FMIE_Load Pic"), 4, 208, 73, 33);
    Button_autocrop = MakeKeyButton(right, "Button_autocrop", QStringLiteral("FMIE_Reset Crop"), 80, 208, 81, 33);
    Button_randomsample = MakeKeyButton(right, "Button_randomsample", QStringLiteral("FMIE_Rand"), 164, 208, 48, 33);
    for (QPushButton* b : {BT_loadmainimage, Button_autocrop, Button_randomsample})
        ShrinkFontToFit(b);
    AddLabel(right, QStringLiteral("FMIE_Brightness"), 8, 248);
    TrackBar_br = MakeTrackBar(right, "TrackBar_br", 8, 272, 129, 19, -50, 50, 0);
    Button_resetrgb = MakeKeyButton(right, "Button_resetrgb", QStringLiteral("FMIE_Reset"), 164, 248, 48, 33);
    AddLabel(right, QStringLiteral("FMIE_Contrast"), 8, 288);
    TrackBar_co = MakeTrackBar(right, "TrackBar_co", 7, 312, 130, 19, -50, 50, 0);
    AddLabel(right, QStringLiteral("FMIE_Saturation"), 8, 328);
    TrackBar_sa = MakeTrackBar(right, "TrackBar_sa", 7, 352, 130, 19, 50, 200, 100);
    AddLabel(right, QStringLiteral("FMIE_Exposure"), 8, 368);
    TrackBar_ex = MakeTrackBar(right, "TrackBar_ex", 7, 392, 130, 19, -100, 100, 0);
    AddLabel(right, QStringLiteral("Gap Color"), 8, 424);
    Colorbox_BG = new TColorBox(right);
    Colorbox_BG->setObjectName(QStringLiteral("Colorbox_BG"));
    Colorbox_BG->setGeometry(8, 448, 81, 33);
    Colorbox_BG->setColor(0xFFFFFFFF);
    Button_MakeMosaic = MakeKeyButton(right, "Button_MakeMosaic", QStringLiteral("FMIE_Make Mosaic"), 96, 448, 113, 33);
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), right);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    // In the place of Make Mosaic, which cannot be pressed while it runs.
    Button_cancel->setGeometry(Button_MakeMosaic->geometry());
    Button_cancel->setToolTip(QStringLiteral("Stop making the mosaic; the open mosaic stays as it is"));
    Button_cancel->hide();
    // Goes straight to the session without a step in the wizard. The outcome comes back as a
    // cancelled status in MakeMosaicFinished, which resets the progress bar.
    connect(Button_cancel, &QPushButton::clicked, &session_, &Session::Cancel);
    ProgressBar_make = new QProgressBar(right);
    ProgressBar_make->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar_make->setGeometry(8, 488, 201, 12);
    ProgressBar_make->setRange(0, 100);
    ProgressBar_make->setTextVisible(false);
    Label_progress = AddLabel(right, QStringLiteral("--"), 8, 504, QStringLiteral("Label_progress"));
    // The fixed width overrides the automatic one of AddLabel, so changing progress texts do not
    // make the label jump or grow past the panel.
    Label_progress->setFixedWidth(201);

    // Each slider's value, in the numbers the command line takes, at the
    // right end of its caption line.
    const std::pair<TTrackBar*, QLabel**> values[] = {{TrackBar_br, &Label_brvalue},
                                                     {TrackBar_co, &Label_covalue},
                                                     {TrackBar_sa, &Label_savalue},
                                                     {TrackBar_ex, &Label_exvalue}};
    for (const auto& [bar, label] : values) {
        auto* l = new QLabel(right);
        // The name is derived from the slider's: "TrackBar_br" becomes "Label_br" and then
        // "Label_brvalue".
        l->setObjectName(bar->objectName().replace(QStringLiteral("TrackBar_"), QStringLiteral("Label_")) +
                         QStringLiteral("value"));
        // Right aligned to the slider's right end and 22 pixels above it, on the caption's line.
        // For brightness, at 8, 272 with a width of 129, that gives x = 8 + 129 - 50 = 87 and y =
        // 250.
        l->setGeometry(bar->x() + bar->width() - 50, bar->y() - 22, 50, 20);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto show = [l](double v) { l->setText(SliderValueText(v)); };
        connect(bar, &TTrackBar::realValueChanged, l, show);
        // The slider got its start value before this connection existed, so the label has to be
        // filled once by hand.
        show(bar->realValue());
        *label = l;
    }

    connect(BT_loadmainimage, &QPushButton::clicked, this, &TFAllSteps::BT_loadmainimageClick);
    connect(Button_autocrop, &QPushButton::clicked, this, &TFAllSteps::Button_autocropClick);
    connect(Button_randomsample, &QPushButton::clicked, this, &TFAllSteps::Button_randomsampleClick);
    connect(Button_resetrgb, &QPushButton::clicked, this, &TFAllSteps::Button_resetrgbClick);
    connect(Button_MakeMosaic, &QPushButton::clicked, this, &TFAllSteps::Button_MakeMosaicClick);
    // The same slider signal gets a second connection in BuildMosaicPreview. This one updates the
    // small cropped picture, which is throttled; the other refreshes the mosaic preview on each
    // change.
    for (TTrackBar* t : {TrackBar_br, TrackBar_co, TrackBar_sa, TrackBar_ex})
        connect(t, &TTrackBar::realValueChanged, this, [this](double) { TrackBar_brChange(); });
}

void TFAllSteps::showEvent(QShowEvent* event)
{
    // Centres the window over its owner on the first showing only. Later showings leave it where
    // the user has moved it. Without an owner the placement is left to the window system.
    if (!shownOnce_ && parentWidget()) {
        const QWidget* owner = parentWidget()->window();
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
        // Wider than a small owner (the preview column), it stays on the screen.
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            const QSize frame = frameGeometry().size();
            // QRect::right is left + width - 1, so the 1 is added back to get the true edge. The
            // inner maximum matters when the window is larger than the screen: std::clamp needs
            // its lower bound not to exceed the upper one, and the window then starts at the left
            // or top edge with its caption in reach.
            move(std::clamp(x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())),
                 std::clamp(y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
        }
    }
    shownOnce_ = true;
    QWidget::showEvent(event);
}

// ------------------------------------------------------------------ library tab
namespace {
// Each item keeps the folder of its library: list positions change when the
// list is filled again, folders do not.
constexpr int kFolderRole = Qt::UserRole;
} // namespace

void TFAllSteps::FillLibraryList()
{
    // What the user chose, by folder. The shared LibraryList may already
    // hold the new listing (the manager fills it too), so the items say.
    auto folderOf = [this](int row) { return ListBox_tilelib->item(row)->data(kFolderRole).toString(); };
    // Selection and check marks are read before the list is cleared, and turned into folders at
    // once, because the row numbers lose their meaning as soon as the new listing is in place. If
    // library 2 was selected and a new one sorts before it, the folder still finds it at row 3.
    const int oldSelected = SelectedLibrary();
    const QString selectedFolder = oldSelected >= 0 ? folderOf(oldSelected) : QString();
    QStringList checkedFolders;
    for (int row : CheckedLibraries())
        checkedFolders << folderOf(row);
    // On a first filling nothing was chosen, and the method leaves early below. Picking a start
    // library is then up to SelectDefaultTileLib or RestoreChoices.
    const bool hadChoice = oldSelected >= 0 || !checkedFolders.isEmpty();

    // The texts and the entries of LibraryList belong together by index, and the list rows take
    // the same index. Other methods use a row directly as an index into LibraryList, so the rows
    // must not be sorted or filtered on their own.
    const QStringList texts = session_.ListLibraries();
    {
        // Holds back the list's signals while it is only partly filled. Otherwise setting a check
        // mark on a new item could run the change handler against entries and check states that do
        // not match yet.
        const QSignalBlocker blocker(ListBox_tilelib);
        ListBox_tilelib->clear();
        checkStates_.clear();
        for (int i = 0; i < int(texts.size()); ++i) {
            const QString folder = ComparableFolder(ws_.LibraryList[i].Folder.ToQString());
            const Qt::CheckState check = checkedFolders.contains(folder) ? Qt::Checked : Qt::Unchecked;
            auto* item = new QListWidgetItem(texts[i], ListBox_tilelib);
            item->setData(kFolderRole, folder);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(check);
            // One state per row, in row order. OnLibraryItemChanged compares with it to tell a
            // changed check mark from other item changes, so a row added without its state would
            // be ignored there.
            checkStates_ << check;
            // A library that has vanished from the listing matches no row, and the selection stays
            // empty. The panels are cleared further down in that case.
            if (!selectedFolder.isEmpty() && folder == selectedFolder)
                ListBox_tilelib->setCurrentRow(i);
        }
    }
    if (!hadChoice)
        return;

    // The kept checks may no longer go together (a library saved again with
    // another shape or size): a check the user could not set goes.
    EnableMergeableItems(true);
    // The header, patterns and sizes follow only when the library they were
    // made for changed; otherwise the user's pattern and sizes stay. The
    // panels show the selected library as it is now, or nothing.
    const int selected = SelectedLibrary();
    if (selected < 0)
        ClearLibraryPanel({Memo_libinfo, Img_imglibpreview, TLS_Image_singlesample, TLS_Image_shapesample});
    const QList<int> checked = CheckedLibraries();
    const int f = checked.isEmpty() ? selected : checked.first();
    // The header is compared byte for byte with the one the current patterns and sizes were
    // computed for. If they are equal only the panel is drawn again; a full selection change would
    // pick the library's default pattern and overwrite the user's choice.
    if (f >= 0 && std::memcmp(&libHeader_, &ws_.LibraryList[f], sizeof libHeader_) != 0)
        LibrarySelectionChanged();
    else
        ShowTileLibInfo(selected);
}

int TFAllSteps::LibraryItemCount() const { return ListBox_tilelib->count(); }

// Returns the row of the selected library, or -1 when there is none. It asks for the selected
// items and not for the current row, because a list can have a current row that is not selected.
int TFAllSteps::SelectedLibrary() const
{
    const QList<QListWidgetItem*> selected = ListBox_tilelib->selectedItems();
    return selected.isEmpty() ? -1 : ListBox_tilelib->row(selected.first());
}

// Rows come in ascending order, and callers depend on that: the first one is the reference for
// merging and supplies the header, the patterns and the tile size when several libraries are
// checked.
QList<int> TFAllSteps::CheckedLibraries() const
{
    QList<int> checked;
    for (int i = 0; i < ListBox_tilelib->count(); ++i)
        if (ListBox_tilelib->item(i)->checkState() == Qt::Checked)
            checked << i;
    return checked;
}

// Returns false for an empty list and when the library cannot be shown. It only selects the row
// and fills the library panel: setCurrentRow raises no click, so patterns and sizes are not
// recomputed here.
bool TFAllSteps::SelectDefaultTileLib()
{
    const int n = LibraryItemCount();
    if (n == 0)
        return false;
    const int d = DefaultLibraryIndex({ws_.LibraryList.get(), size_t(n)});
    ListBox_tilelib->setCurrentRow(d);
    return ShowTileLibInfo(d);
}

bool TFAllSteps::ShowTileLibInfo(int i)
{
    // A row outside the list counts as success, because there is nothing to show and nothing has
    // failed. LibrarySelectionChanged relies on this to go on when no library is selected.
    if (i < 0 || i >= LibraryItemCount())
        return true;
    QString error;
    if (!ShowLibraryPanel({Memo_libinfo, Img_imglibpreview, TLS_Image_singlesample, TLS_Image_shapesample},
                          ws_.LibraryList[i], ws_.ListedFolder(i), ws_.Folders.BuiltinTileLibFolder, 1.0f, &error)) {
        ShowFailure(this, kMessageTitle, error);
        return false;
    }
    return true;
}

void TFAllSteps::OnLibraryItemChanged(QListWidgetItem* item)
{
    // itemChanged also reports flag changes; only a changed check mark counts.
    const int row = ListBox_tilelib->row(item);
    // The row is -1 for an item that is not in the list, and the bounds test covers a moment when
    // the list and checkStates_ differ in length. The new state is stored before the handler runs,
    // so a further signal for the same item ends here.
    if (row < 0 || row >= checkStates_.size() || checkStates_[row] == item->checkState())
        return;
    checkStates_[row] = item->checkState();
    ListBox_tilelibChangeCheck();
}

void TFAllSteps::ListBox_tilelibClick()
{
    if (LibraryItemCount() > 0 && SelectedLibrary() >= 0)
        LibrarySelectionChanged();
}

// A check mark can change which libraries may join it, so the rows are enabled or greyed first and
// the header is chosen afterwards. Nothing is unchecked on this path, since a row that does not
// fit is already disabled and cannot be checked by the user.
void TFAllSteps::ListBox_tilelibChangeCheck()
{
    const int n = LibraryItemCount();
    if (n == 0)
        return;
    EnableMergeableItems(false);
    LibrarySelectionChanged();
}

// The first checked library decides which others stay available. If row 1 is checked and only row
// 3 can merge with it, rows 0 and 2 turn grey; once row 1 is unchecked and no check remains, all
// rows are enabled again. If row 3 was still checked, it becomes the new reference.
void TFAllSteps::EnableMergeableItems(bool uncheckDisabled)
{
    const QList<int> checked = CheckedLibraries();
    // Changing an item's flags or check state reports an item change. With the signals blocked,
    // this loop does not start another selection change for each row it touches.
    const QSignalBlocker blocker(ListBox_tilelib);
    for (int k = 0; k < LibraryItemCount(); ++k) {
        // The reference row is let through without asking CanMerge, so it can always be unchecked
        // again.
        const bool enable = checked.isEmpty() || k == checked.first() ||
                            CanMerge(ws_.LibraryList[checked.first()], ws_.LibraryList[k]);
        QListWidgetItem* item = ListBox_tilelib->item(k);
        item->setFlags(enable ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
        if (!enable && uncheckDisabled && item->checkState() == Qt::Checked) {
            item->setCheckState(Qt::Unchecked);
            // The remembered state is changed along with the item. The signals are blocked, so
            // OnLibraryItemChanged does not do it, and a stale entry would hide the user's next
            // change of this row.
            checkStates_[k] = Qt::Unchecked;
        }
    }
}

// The panel shows the selected library, but patterns and sizes follow the first checked one if
// there is one. With row 2 selected and rows 0 and 3 checked, the panel shows 2 while the header
// and folder come from 0. If the library cannot be shown, the previous header, patterns and sizes
// stay.
void TFAllSteps::LibrarySelectionChanged()
{
    if (!ShowTileLibInfo(SelectedLibrary()))
        return;
    if (LibraryItemCount() > 0) {
        const QList<int> checked = CheckedLibraries();
        const int f = checked.isEmpty() ? SelectedLibrary() : checked.first();
        if (f >= 0) {
            // A copy and not a reference, because the listing can be filled again at any time.
            // FillLibraryList compares this copy with the new entry to see whether the library has
            // changed.
            libHeader_ = ws_.LibraryList[f];
            libFolder_ = ws_.ListedFolder(f);
        }
    }
    ChooseLibraryPattern(libFolder_);
    // Has to come after the pattern is chosen: the computation reads project_.Pattern and the gap
    // box, and both may have just been set by it.
    SizeSettingsChanged();
}

// ------------------------------------------------------------------ patterns
void TFAllSteps::ChooseLibraryPattern(const QString& folder)
{
    QStringList names, paths;
    ListPatterns(folder, names, paths);
    {
        const QSignalBlocker b1(lb_Patterns), b2(LB_patternfullname);
        lb_Patterns->clear();
        LB_patternfullname->clear();
        lb_Patterns->addItems(names);
        LB_patternfullname->addItems(paths);
    }
    const int i = FindDefaultPattern(names);
    // When the folder has no default pattern, no row stays selected and DefaultPattern fills the
    // record, so the size computation still has a pattern to work with.
    if (i < 0) {
        lb_Patterns->setCurrentRow(-1);
        lb_Patterns->clearSelection();
        project_.Pattern = DefaultPattern();
        return;
    }
    // This only marks the row. The pattern is loaded by the lines below, because the click handler
    // does not run for a row chosen in code.
    lb_Patterns->setCurrentRow(i);
    if (const Status loaded = LoadPattern(paths[i], project_.Pattern); !loaded) {
        ShowFailure(this, kMessageTitle, loaded);
        return;
    }
    ApplyPatternGapAndThumbnail(paths[i]);
}

// Expects the pattern to be in project_ already: setting the gap can start a size computation at
// once, and that reads project_.Pattern. The gap comes before the thumbnail, so a pattern without
// a picture can still be used with its own gap.
void TFAllSteps::ApplyPatternGapAndThumbnail(const QString& path)
{
    const TPatternRec& pattern = project_.Pattern;
    // Setting the value runs the change handler when the value changes.
    NumberBox_Gapsize->setValue(double(pattern.DefaultGap));
    // Some patterns fix their gap. The disabled box is also the sign by which RestoreChoices
    // leaves a stored gap aside.
    NumberBox_Gapsize->setEnabled(pattern.GapEditable != 0);
    const QString thumbnail = PatternThumbnailName(path);
    if (!FileExists(thumbnail)) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pebblecraft"), QLatin1String(kMissingThumbnailText),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    QImage picture;
    QString error;
    if (!LoadImageFile(thumbnail, picture).ToError(&error)) {
        ShowFailure(this, kMessageTitle, error);
        return;
    }
    Img_patternov->SetPicture(picture);
}

void TFAllSteps::lb_PatternsClick()
{
    const int row = lb_Patterns->currentRow();
    if (row < 0 || row >= LB_patternfullname->count())
        return;
    const QString path = LB_patternfullname->item(row)->text();
    if (const Status loaded = LoadPattern(path, project_.Pattern))
        ApplyPatternGapAndThumbnail(path);
    else
        ShowFailure(this, kMessageTitle, loaded);
    // Called explicitly because the gap box reports only a real change. Two patterns with the same
    // default gap would otherwise leave the counts and sizes of the previous pattern in place.
    NumberBox_GapsizeChange();
}

// ------------------------------------------------------------------ sizes
double TFAllSteps::MosaicWidthValue() const { return NumberBox_Mosaicwidth->value(); }
double TFAllSteps::MosaicHeightValue() const { return NumberBox_mosaicheight->value(); }
double TFAllSteps::GapSizeValue() const { return NumberBox_Gapsize->value(); }
TAlphaColor TFAllSteps::GapColorValue() const { return Colorbox_BG->color(); }
void TFAllSteps::SetGapSizeValue(double gap) { NumberBox_Gapsize->setValue(gap); }

// Shared by the width, height and gap boxes. While ShowSizeInfo writes the computed values back,
// the flag makes it return; without that, each written value would start a new computation from
// inside the current one.
void TFAllSteps::NumberBox_GapsizeChange()
{
    if (!SizeInfoUpdating)
        SizeSettingsChanged();
}

// The centre of the window's data flow. The order matters: UpdateSizeInfo fills project_ from the
// header, pattern and boxes, the labels and boxes show the result, the crop takes the new
// proportions of the real size, and the preview is drawn from that crop. The signal comes last, so
// its receivers find all of this up to date.
void TFAllSteps::SizeSettingsChanged()
{
    UpdateSizeInfo(project_, libHeader_, MosaicWidthValue(), MosaicHeightValue(), GapSizeValue(),
                   GapColorValue());
    ShowSizeInfo(project_, libHeader_);
    const double scale = WindowState::Of(session_).Scale();
    // The view picture is in device pixels, while crop rectangles are in view units, hence the
    // division by the scale. The calculation starts from placedCrop_, where the user last left the
    // selection, and not from the rectangle now shown.
    const QRectF kept = KeptCropRect(placedCrop_, cropViewPicture_.width() / scale,
                                     cropViewPicture_.height() / scale, project_.RealWidth, project_.RealHeight);
    // A crop the user placed is adapted to the new proportions as long as something of it remains.
    // An untouched one, or one for which no rectangle can be found, is laid out afresh.
    if (cropPlacedByUser_ && !kept.isEmpty())
        Selection_crop->setCropRect(kept);
    else
        ResetCrop();
    UpdateCropPreview();
    emit sizeSettingsRecomputed();
}

void TFAllSteps::ShowSizeInfo(const TMosaicProject& project, const TTileLibHeader& header)
{
    ShowSizeLabels(project, header);
    // The flag has to cover all three writes. After the first one the other boxes still hold old
    // values, and a computation started in between would read that mixture.
    SizeInfoUpdating = true;
    NumberBox_Mosaicwidth->setValue(project.Width);
    NumberBox_mosaicheight->setValue(project.Height);
    NumberBox_Gapsize->setValue(project.GapSize);
    SizeInfoUpdating = false;
}

void TFAllSteps::ShowSizeLabels(const TMosaicProject& project, const TTileLibHeader& header)
{
    shownSize_.emplace(project, header);
    const QString unit = SizeUnitName(project.SizeUnit);
    SetKeyText(Label_tilesize,
               DisplayNumber(header.TileWidth, 2) + QStringLiteral(" x") + DisplayNumber(header.TileHeight, 2) + unit);
    for (QLabel* l : {Label_sizeunit, Label_sizeunit2, Label_sizeunit3})
        SetKeyText(l, unit);
    SetKeyText(Label_finalwd, DisplayNumber(project.RealWidth, 2) + QLatin1Char(' ') + unit);
    SetKeyText(Label_finalht, DisplayNumber(project.RealHeight, 2) + QLatin1Char(' ') + unit);
    ShowTileCounts();
    ShowSizeCaution(project);
}

// Also called when the layout changes and when the preview has finished, without a new size
// computation, so it reads the sizes last shown. Before the first computation there are none and
// the placeholders stay.
void TFAllSteps::ShowTileCounts()
{
    if (!shownSize_)
        return;
    const TMosaicProject& project = shownSize_->first;
    if (!Panel_layout || !Panel_layout->IsFlowing()) {
        SetKeyText(Label_HCC, QString::number(project.Cols));
        SetKeyText(Label_VCC, QString::number(project.Rows));
        // Multiplied in 64 bits, since the product can pass the int range long before either
        // factor does: 60000 columns by 60000 rows are 3.6 billion tiles, above the limit of about
        // 2.1 billion.
        SetKeyText(Label_Totalcount, QString::number(qint64(project.Cols) * qint64(project.Rows)));
        return;
    }
    // Flowing tiles lie in no columns or rows: the count is what the preview laid, until it has laid them none.
    const QString none = QStringLiteral("\u2014");
    SetKeyText(Label_HCC, none);
    SetKeyText(Label_VCC, none);
    // -1 stands for "no count yet", also when the preview does not exist yet, and is shown as a
    // dash. A count of 0 is a result and is shown as a number.
    const int laid = Img_mosaicpreview ? Img_mosaicpreview->LaidTiles() : -1;
    SetKeyText(Label_Totalcount,
               laid >= 0 ? DisplayText(QStringLiteral("about %1")).arg(DisplayLocale().toString(laid)) : none);
}

namespace {
// The size of a mosaic in cells, and whether it is above the advised one.
QSize CellSize(const TMosaicProject& project) { return QSize(project.Cols, project.Rows); }
// Either direction alone is enough, and exactly kAdvisedMaxCells is still within the advice. The
// red note and the question before making share this test, so they appear for the same sizes.
bool AboveAdvised(QSize cells)
{
    return cells.width() > TFAllSteps::kAdvisedMaxCells || cells.height() > TFAllSteps::kAdvisedMaxCells;
}
QString CellCountText(QSize cells)
{
    return DisplayText(QStringLiteral("%1 columns \u00d7 %2 rows (%3 tiles)"))
        .arg(cells.width())
        .arg(cells.height())
        .arg(qint64(cells.width()) * cells.height());
}
} // namespace

void TFAllSteps::ShowSizeCaution(const TMosaicProject& project)
{
    const QSize cells = CellSize(project);
    Label_sizecaution->setVisible(AboveAdvised(cells));
    if (AboveAdvised(cells))
        Label_sizecaution->setText(
            DisplayText(QStringLiteral("%1 is above %2 columns or rows: making it takes much longer and needs much more "
                                       "memory, and that many tiles are a lot to lay. Make Mosaic asks first."))
                .arg(CellCountText(cells))
                .arg(kAdvisedMaxCells));
}

// Asks once for each large size. If 400 by 300 cells are above the advice and accepted, making
// again at that size asks nothing, while 401 by 300 asks anew. Only the last accepted size is
// kept, so going back to an earlier one asks again. A refusal is not remembered.
bool TFAllSteps::LargeSizeAccepted()
{
    const QSize cells = CellSize(project_);
    if (!AboveAdvised(cells) || cells == acceptedLargeSize_ || !ConfirmLargeMosaic)
        return true;
    const QString question =
        DisplayText(QStringLiteral("This mosaic is %1, above the advised %2 columns or rows. Making it takes much longer "
                                   "and needs much more memory than a smaller one.\n\nMake it at this size?"))
            .arg(CellCountText(cells))
            .arg(kAdvisedMaxCells);
    if (!ConfirmLargeMosaic(question))
        return false;
    acceptedLargeSize_ = cells;
    return true;
}

// ------------------------------------------------------------------ source picture
void TFAllSteps::LoadSamplePicture(int n)
{
    const QImage sample(QStringLiteral(":/pngimage_%1").arg(n));
    // A number without a sample picture is passed over silently, and the current picture stays.
    if (sample.isNull())
        return;
    if (session_.IsBusy()) {
        // Asked for while an operation runs (the library loading as the
        // program starts): the sample comes once it has ended.
        session_.WhenFinished(this, [this, n](const Status&) { LoadSamplePicture(n); });
        return;
    }
    if (UseSourcePicture(sample.convertToFormat(QImage::Format_ARGB32))) {
        // The name is set only after the session has taken the picture, because OwnPictureChosen
        // stores the workspace's picture as the user's own.
        OwnPictureChosen(SampleName(n));
        UpdateCropPreview();
    }
}

bool TFAllSteps::LoadSourcePictureFile(const QString& fileName, QString* error)
{
    // A missing file is not an error at this level: the method returns true and changes nothing.
    // OpenSourcePicture tests for the file first, so that the user gets a message.
    if (!FileExists(fileName))
        return true;
    QImage picture;
    if (!LoadImageFile(fileName, picture).ToError(error))
        return false;
    if (!UseSourcePicture(picture)) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2 is still running")
                         .arg(fileName, OperationTitle(session_.CurrentOperation()));
        return false;
    }
    // The open project's own picture keeps the project's name (and any note
    // that it replaced the wizard's); any other file is the user's choice.
    const bool projectsOwn = !session_.ProjectFile().isEmpty() &&
                             QFileInfo(fileName) == QFileInfo(SourcePictureFileName(DirectoryOf(session_.ProjectFile())));
    if (!projectsOwn)
        OwnPictureChosen(QFileInfo(fileName).fileName());
    ShowPictureInfo();
    return true;
}

// The common way in for samples, files and the user's earlier picture. The session may refuse, and
// then the view and crop stay as they were. After success the crop starts afresh, because a
// rectangle placed on the old picture means nothing on the new one. Callers update the previews
// themselves.
bool TFAllSteps::UseSourcePicture(const QImage& picture)
{
    if (!session_.UseSourcePicture(picture))
        return false;
    RebuildCropView();
    ResetCrop();
    return true;
}

void TFAllSteps::RebuildCropView()
{
    const double scale = WindowState::Of(session_).Scale();
    // The size is in device pixels, cut down to whole ones so that the view cannot exceed the
    // panel. A panel 533 wide at scale 1.25 gives 666.25, cut to 666, and the view is then 532.8
    // wide.
    const int maxW = int(Trunc(Panel_Cropper->width() * scale));
    const int maxH = int(Trunc(Panel_Cropper->height() * scale));
    cropViewPicture_ = NewPicture(maxW, maxH, 0xFFFFFFFF);
    ScaleToFit(ws_.SourcePicture, cropViewPicture_, maxW, maxH);
    // One picture pixel per device pixel: the view is the picture's size divided by the scale.
    Img_maincrop->SetScale(1.0 / scale);
    Img_maincrop->SetPicture(cropViewPicture_);
}

// Uses the real size in project_, the size made of whole cells, so the cropped part has the
// proportions of the finished mosaic and not of the nominal size typed in.
void TFAllSteps::ResetCrop()
{
    const double scale = WindowState::Of(session_).Scale();
    const double w = cropViewPicture_.width() / scale;
    const double h = cropViewPicture_.height() / scale;
    QRectF r = ResetCropRect(w, h, project_.RealWidth, project_.RealHeight);
    // Without whole cells the mosaic has no proportions yet: take the view's own.
    if (r.isEmpty())
        r = ResetCropRect(w, h, w, h);
    Selection_crop->setCropRect(r);
    // Set after the rectangle, so that the flag ends up false even if placing the selection
    // reports a change and runs Selection_cropChange. From here on, size changes lay out a fresh
    // crop until the user moves it.
    cropPlacedByUser_ = false;
}

QRectF TFAllSteps::CropRect() const { return Selection_crop->cropRect(); }

QRectF TFAllSteps::CropSourceRect() const
{
    if (ws_.SourcePicture.isNull() || cropViewPicture_.width() <= 0)
        return QRectF();
    // Source pixels per unit of the view. For a source 3000 pixels wide, shown as a 750 pixel
    // picture at scale 1.5, it is 3000 / 750 * 1.5 = 6, so a crop starting at 100 starts at source
    // pixel 600. The factor from the widths serves the heights too, since the view keeps the
    // picture's proportions.
    const double e = double(ws_.SourcePicture.width()) / cropViewPicture_.width() * WindowState::Of(session_).Scale();
    const QRectF crop = Selection_crop->cropRect();
    return QRectF(QPointF(crop.left() * e, crop.top() * e), QPointF(crop.right() * e, crop.bottom() * e));
}

void TFAllSteps::RenderCrop(QImage& target, int maxW, int maxH) const
{
    // The qualified name is needed because the member of the same name hides the free function
    // here.
    pc::RenderCrop(ws_.SourcePicture, CropSourceRect(), target, maxW, maxH);
}

bool TFAllSteps::event(QEvent* event)
{
    // The base class handles the event first. The comparison with the ratio of the last rendering
    // keeps a move between two screens of equal density from rendering the crop again.
    const bool handled = QWidget::event(event);
    if (IsScreenChange(event) && !ws_.SourcePicture.isNull() &&
        Image_maincropPV->devicePixelRatioF() != cropPreviewRatio_)
        UpdateCropPreview();
    return handled;
}

void TFAllSteps::UpdateCropPreview()
{
    // At least as many pixels as the preview has device pixels, so it stays sharp on a high-density screen.
    cropPreviewRatio_ = Image_maincropPV->devicePixelRatioF();
    const QSize device = Image_maincropPV->size() * cropPreviewRatio_;
    // At a ratio of 1.5 the 200 by 200 view covers 300 device pixels, so the crop is rendered with
    // sides of at least 300, and never below kPreviewMaxSize.
    const int side = std::max({kPreviewMaxSize, device.width(), device.height()});
    RenderCrop(cropPreviewPicture_, side, side);
    Image_maincropPV->SetPicture(cropPreviewPicture_);
    ApplyPreviewAdjustments();
    RefreshMosaicPreview();
}

// The sliders count in hundredths of the factors AdjustPicture takes: brightness 25 gives 0.25 and
// the neutral saturation 100 gives 1. CurrentSettings passes the raw slider numbers instead, so
// the two must not be exchanged.
float TFAllSteps::BrightnessValue() const { return float(TrackBar_br->realValue() * 0.01); }
float TFAllSteps::ContrastValue() const { return float(TrackBar_co->realValue() * 0.01); }
float TFAllSteps::SaturationValue() const { return float(TrackBar_sa->realValue() * 0.01); }
float TFAllSteps::ExposureValue() const { return float(TrackBar_ex->realValue() * 0.01); }

void TFAllSteps::ApplyPreviewAdjustments()
{
    // Adjusting the picture for each step of a drag would cost too much, so a call within
    // kPreviewThrottleMs of the last one is dropped, not postponed. An invalid timer means nothing
    // has been drawn yet, and the first call always goes through.
    if (LastPreviewTime.isValid() && LastPreviewTime.elapsed() < kPreviewThrottleMs)
        return;
    LastPreviewTime.start();
    // The result goes into a copy, and cropPreviewPicture_ stays unadjusted. Each update therefore
    // starts from the plain crop, and repeated slider moves do not add up.
    QImage adjusted = cropPreviewPicture_;
    AdjustPicture(cropPreviewPicture_, adjusted, false, BrightnessValue(), ContrastValue(), SaturationValue(),
                  ExposureValue());
    Image_maincropPV->SetPicture(adjusted);
    // Lets the new picture appear while the slider is still being dragged. Other waiting events
    // are handled here as well, so handlers of this window can run before the call returns.
    QCoreApplication::processEvents();
}

void TFAllSteps::BT_loadmainimageClick()
{
    const QString key = QStringLiteral("OpenDialog_picture");
    const QString name = QFileDialog::getOpenFileName(this, QString(), UiSettings::LastFolder(key, QString()),
                                                      PictureOpenFilter() + QStringLiteral(";;All files (*)"));
    if (!name.isEmpty()) {
        // The folder is remembered even if the chosen file then fails to load, so the next dialog
        // opens where the user was looking.
        UiSettings::SetLastFolderOf(key, name);
        OpenSourcePicture(name);
    }
    LastPreviewTime.start();
}

// Finds the tab by the view it contains and not by a fixed number, so the order of the tabs can
// change without touching this.
void TFAllSteps::ShowSourcePictureTab()
{
    for (int i = 0; i < TabControl_steps->count(); ++i)
        if (TabControl_steps->widget(i)->isAncestorOf(Img_maincrop))
            TabControl_steps->setCurrentIndex(i);
}

// Unlike LoadSourcePictureFile, this reports failures to the user, including a file that does not
// exist. It returns true only when the picture is in use and the crop preview shows it.
bool TFAllSteps::OpenSourcePicture(const QString& fileName)
{
    QString error;
    if (!FileExists(fileName)) {
        error = QStringLiteral("Cannot open \"%1\": the file does not exist").arg(fileName);
    } else if (LoadSourcePictureFile(fileName, &error)) {
        ResetCrop();
        UpdateCropPreview();
        return true;
    }
    ShowFailure(this, kMessageTitle, error);
    return false;
}

void TFAllSteps::Button_randomsampleClick()
{
    // The upper bound of bounded is exclusive, so this draws 1 to 4, the numbers for which
    // SampleName has a name.
    LoadSamplePicture(QRandomGenerator::global()->bounded(1, 5));
    ResetCrop();
    UpdateCropPreview();
}

void TFAllSteps::Button_autocropClick()
{
    ResetCrop();
    UpdateCropPreview();
}

void TFAllSteps::Button_resetrgbClick()
{
    // The four slider changes fall inside the throttle; one update follows the wait.
    LastPreviewTime.start();
    TrackBar_co->setRealValue(0);
    TrackBar_sa->setRealValue(100);
    TrackBar_ex->setRealValue(0);
    TrackBar_br->setRealValue(0);
    QThread::msleep(kResetWaitMs);
    ApplyPreviewAdjustments();
}

void TFAllSteps::TrackBar_brChange() { ApplyPreviewAdjustments(); }

// Keeps the rectangle as the user left it. SizeSettingsChanged fits new proportions to this one,
// and the flag tells it that there is a placement worth keeping.
void TFAllSteps::Selection_cropChange()
{
    placedCrop_ = Selection_crop->cropRect();
    cropPlacedByUser_ = true;
    UpdateCropPreview();
}

// ------------------------------------------------------------------ mosaic preview
void TFAllSteps::BuildMosaicPreview()
{
    // A column beside the tabs, seen with each of them; the window grows by
    // it, the design places of everything on the tabs stay.
    setFixedSize(kClientWidth + kMosaicPreviewWidth, kClientHeight);
    // Leaves a margin of 8 on both sides of the column. The enlarge button below is placed from
    // the right edge by the same margin.
    const int w = kMosaicPreviewWidth - 16;
    Panel_mosaicpreview = new QWidget(this);
    Panel_mosaicpreview->setObjectName(QStringLiteral("Panel_mosaicpreview"));
    Panel_mosaicpreview->setGeometry(kClientWidth, 0, kMosaicPreviewWidth, kClientHeight);
    AddLabel(Panel_mosaicpreview, QStringLiteral("Mosaic Preview"), 8, 10);
    Button_enlargepreview = new QPushButton(QStringLiteral("Enlarge\u2026"), Panel_mosaicpreview);
    Button_enlargepreview->setObjectName(QStringLiteral("Button_enlargepreview"));
    Button_enlargepreview->setGeometry(kMosaicPreviewWidth - 8 - 96, 4, 96, 28);
    Button_enlargepreview->setToolTip(QStringLiteral("The preview in a window of its own, as large as you make "
                                                     "it (or double-click the preview)"));
    connect(Button_enlargepreview, &QPushButton::clicked, this, &TFAllSteps::OpenLargePreview);
    Img_mosaicpreview = new TMosaicPreview(Panel_mosaicpreview);
    Img_mosaicpreview->setObjectName(QStringLiteral("Img_mosaicpreview"));
    Img_mosaicpreview->setGeometry(8, 36, w, 376);
    // The double click that opens the large preview is caught in eventFilter, so the preview class
    // needs to know nothing of this window.
    Img_mosaicpreview->installEventFilter(this);
    Label_previewstatus = new QLabel(Panel_mosaicpreview);
    Label_previewstatus->setObjectName(QStringLiteral("Label_previewstatus"));
    Label_previewstatus->setGeometry(8, 414, w, 34);
    Label_previewstatus->setWordWrap(true);
    Img_mosaicpreview->SetStatusLabel(Label_previewstatus);
    connect(Img_mosaicpreview, &TMosaicPreview::previewUpdated, this, &TFAllSteps::ShowTileCounts);
    // The preview asks for its inputs through this function when it needs them, so a refresh works
    // with the controls as they are at that moment and no caller has to pass values along.
    Img_mosaicpreview->Inputs = [this] { return PreviewInputs(false); };

    Label_pictureinfo = new QLabel(Panel_mosaicpreview);
    Label_pictureinfo->setObjectName(QStringLiteral("Label_pictureinfo"));
    Label_pictureinfo->setGeometry(8, 450, w, 20);
    Label_pictureinfo->setTextFormat(Qt::PlainText);
    Label_picturenote = new QLabel(Panel_mosaicpreview);
    Label_picturenote->setObjectName(QStringLiteral("Label_picturenote"));
    Label_picturenote->setGeometry(8, 472, w, 48);
    Label_picturenote->setWordWrap(true);
    Label_picturenote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_picturenote->setTextFormat(Qt::PlainText);
    ShowInColour(Label_picturenote, QColor(0xB0, 0x50, 0x00));
    Button_ownpicture = new QPushButton(Panel_mosaicpreview);
    Button_ownpicture->setObjectName(QStringLiteral("Button_ownpicture"));
    Button_ownpicture->setGeometry(8, 522, w, 28);
    connect(Button_ownpicture, &QPushButton::clicked, this, &TFAllSteps::UseOwnPictureAgain);
    ShowPictureInfo();

    connect(ComboBox_distance, &QComboBox::currentIndexChanged, this, &TFAllSteps::RefreshMosaicPreview);
    connect(ComboBox_diffusion, &QComboBox::currentIndexChanged, this, &TFAllSteps::RefreshMosaicPreview);
    connect(CheckBox_serpentine, &QCheckBox::toggled, this, &TFAllSteps::RefreshMosaicPreview);
    connect(SpinBox_maxcolors, &QSpinBox::valueChanged, this, &TFAllSteps::RefreshMosaicPreview);
    // The crop and the picture arrive through UpdateCropPreview; the sizes,
    // pattern, gap and library through the recomputation that follows each.
    for (TTrackBar* t : {TrackBar_br, TrackBar_co, TrackBar_sa, TrackBar_ex})
        connect(t, &TTrackBar::realValueChanged, this, &TFAllSteps::RefreshMosaicPreview);
    connect(Colorbox_BG, &TColorBox::colorChanged, this, &TFAllSteps::RefreshMosaicPreview);
    connect(this, &TFAllSteps::sizeSettingsRecomputed, this, [this] {
        // The library is handed over on each recomputation, because the checks or the selection
        // may be what caused it. It has to come before the refresh, which would otherwise draw
        // with the earlier tiles. The large preview takes part only once it has been opened.
        const LibraryChoice choice{CheckedLibraries(), SelectedLibrary()};
        Img_mosaicpreview->ChooseLibrary(ws_, choice);
        if (largePreview_)
            largePreview_->Preview()->ChooseLibrary(ws_, choice);
        RefreshMosaicPreview();
    });
}

// The small preview gets the crop that is already rendered. The large one gets the full source
// with the crop rectangle and a larger side, so it can show detail the small crop no longer has.
MosaicPreviewInputs TFAllSteps::PreviewInputs(bool large) const
{
    MosaicPreviewInputs in;
    if (large) {
        in.Source = ws_.SourcePicture;
        in.SourceCrop = CropSourceRect();
        in.CropSide = kReadyMaxSize;
    } else {
        in.Crop = cropPreviewPicture_;
    }
    in.Brightness = BrightnessValue();
    in.Contrast = ContrastValue();
    in.Saturation = SaturationValue();
    in.Exposure = ExposureValue();
    in.Project = project_;
    // Taken from the colour box, because a new gap colour only refreshes the preview and does not
    // run the size computation that would store it in project_.
    in.Project.GapColor = GapColorValue();
    in.Matching = CurrentSettings().Matching; // the Matching group's choices
    in.Flowing = Panel_layout->IsFlowing();
    in.FlowDetail = Panel_layout->FlowDetail();
    in.Guides = session_.Guides();
    in.Coarse = Panel_layout->Dragging();
    return in;
}

void TFAllSteps::OpenLargePreview()
{
    // Created on first use and kept, so its inputs and library have to be set here: a
    // recomputation that happened before it existed could not reach it. Later ones do, through the
    // signal connected in BuildMosaicPreview.
    if (!largePreview_) {
        largePreview_ = new TFLargePreview(this);
        largePreview_->Preview()->Inputs = [this] { return PreviewInputs(true); };
        largePreview_->Preview()->ChooseLibrary(ws_, LibraryChoice{CheckedLibraries(), SelectedLibrary()});
    }
    largePreview_->Open();
    largePreview_->Preview()->Refresh();
}

bool TFAllSteps::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Img_mosaicpreview && event->type() == QEvent::MouseButtonDblClick) {
        OpenLargePreview();
        // Returning true ends the event here, so the preview does not handle the double click as
        // well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The one place that brings all pictures of the mosaic up to date: the guide line window, the
// small preview and the large one. The tests allow calls while the column is not built yet or the
// large window has not been opened.
void TFAllSteps::RefreshMosaicPreview()
{
    ShowGuidePicture();
    if (Img_mosaicpreview)
        Img_mosaicpreview->Refresh();
    if (largePreview_)
        largePreview_->Preview()->Refresh();
}

void TFAllSteps::OpenGuideLines()
{
    if (!guideLines_)
        guideLines_ = new TGuideLinesWindow(session_, this);
    // Shown before the picture is supplied, because ShowGuidePicture does nothing for a window
    // that is not visible. The window is kept after the first use, and raising it brings an
    // already open one to the front.
    guideLines_->show();
    guideLines_->raise();
    ShowGuidePicture();
}

void TFAllSteps::ShowGuidePicture()
{
    // Rendering the crop is work that only an open guide window needs, and this runs on every
    // refresh. An out of date picture in a hidden window does no harm, as OpenGuideLines supplies
    // a new one.
    if (!guideLines_ || !guideLines_->isVisible())
        return;
    QImage crop;
    RenderCrop(crop, 640, 640);
    if (!crop.isNull())
        AdjustPicture(crop, crop, false, BrightnessValue(), ContrastValue(), SaturationValue(), ExposureValue());
    guideLines_->SetPicture(crop, QSizeF(project_.RealWidth, project_.RealHeight));
}

// ------------------------------------------------------------------ the picture's name
void TFAllSteps::ShowPictureInfo()
{
    if (!Label_pictureinfo)
        return;
    // A long file name is shortened in the middle; the tool tip has it whole.
    const auto showElided = [](QWidget* w, const QString& text, int room, auto setText) {
        setText(w->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
        w->setToolTip(text);
    };
    const QImage& picture = ws_.SourcePicture;
    const QString info = picture.isNull() ? DisplayText(QStringLiteral("No picture loaded"))
                                          : QStringLiteral("%1 \u2014 %2 \u00d7 %3 px")
                                                .arg(pictureName_.isEmpty() ? DisplayText(QStringLiteral("Picture"))
                                                                            : ShownPictureName(pictureName_))
                                                .arg(picture.width())
                                                .arg(picture.height());
    showElided(Label_pictureinfo, info, Label_pictureinfo->width(),
               [this](const QString& t) { Label_pictureinfo->setText(t); });
    // replacingProject_ doubles as the flag: it is filled only when a project's picture took the
    // place of the user's, and cleared as soon as the user chooses a picture.
    const bool replaced = !replacingProject_.isEmpty();
    Label_picturenote->setVisible(replaced);
    Button_ownpicture->setVisible(replaced);
    if (replaced) {
        Label_picturenote->setText(DisplayText(QStringLiteral("Opening %1 replaced your picture %2 with the project's "
                                                              "own picture; Make Mosaic now uses the project's."))
                                       .arg(replacingProject_, ownPictureName_));
        showElided(Button_ownpicture, DisplayText(QStringLiteral("Use %1 again")).arg(ownPictureName_),
                   Button_ownpicture->width() - 16, [this](const QString& t) { Button_ownpicture->setText(t); });
    }
}

// Call it after the session has taken the picture, since it stores the workspace's current one.
// QImage shares its pixels between copies, so keeping the picture costs no second set of pixels as
// long as neither copy is changed.
void TFAllSteps::OwnPictureChosen(const QString& name)
{
    pictureName_ = name;
    ownPicture_ = ws_.SourcePicture;
    ownPictureName_ = name;
    replacingProject_.clear();
    ShowPictureInfo();
}

void TFAllSteps::ProjectOpened()
{
    // A flowing project brings its layout and flow detail (its guide lines come through the session).
    if (const FlowingMosaic* flowing = session_.LastFlowingMosaic()) {
        Panel_layout->SetFlowing(true);
        Panel_layout->SetFlowDetail(flowing->Layout.Settings.FlowDetail);
    }
    if (!session_.LastLoadReport().SourcePictureLoaded)
        return;
    const QString project = QFileInfo(session_.ProjectFile()).fileName();
    // Only the shown name changes. ownPicture_ and ownPictureName_ keep the user's choice, so that
    // UseOwnPictureAgain can bring it back.
    pictureName_ = QStringLiteral("Picture of %1").arg(project);
    // The same picture as the wizard's own needs no note.
    const bool replaced = !ownPicture_.isNull() && ws_.SourcePicture.cacheKey() != ownPicture_.cacheKey() &&
                          ws_.SourcePicture != ownPicture_;
    replacingProject_ = replaced ? project : QString();
    // The session already holds the project's picture, so only the view is rebuilt and the picture
    // is not handed over again. The crop follows the sizes set in this window, since project_ is
    // not changed here.
    RebuildCropView();
    ResetCrop();
    UpdateCropPreview();
    ShowPictureInfo();
}

// If the session refuses the picture, the note and the button stay, and the user can try again. On
// success OwnPictureChosen clears the note by clearing replacingProject_.
void TFAllSteps::UseOwnPictureAgain()
{
    if (ownPicture_.isNull() || !UseSourcePicture(ownPicture_))
        return;
    OwnPictureChosen(ownPictureName_);
    UpdateCropPreview();
}

// ------------------------------------------------------------------ make mosaic

MakeMosaicSettings TFAllSteps::CurrentSettings() const
{
    MakeMosaicSettings settings;
    settings.Library.Checked = CheckedLibraries();
    settings.Library.Selected = SelectedLibrary();
    settings.Project = project_;
    settings.Width = MosaicWidthValue();
    settings.Height = MosaicHeightValue();
    settings.Gap = GapSizeValue();
    settings.GapColor = GapColorValue();
    settings.Crop = CropSourceRect();
    // The slider numbers go in unscaled, from -50 to 50 for brightness and contrast, unlike the
    // factors the previews use.
    settings.Brightness = TrackBar_br->realValue();
    settings.Contrast = TrackBar_co->realValue();
    settings.Saturation = TrackBar_sa->realValue();
    settings.Exposure = TrackBar_ex->realValue();
    settings.Matching = MatchingValue();
    // The stock list counts the tiles of one library: it goes on with a new
    // mosaic of that same library, while another library starts unlimited.
    const TTileLibHeader& working = ws_.WorkingLib.Header;
    // Several checked libraries form a merged one, so the old counts would not fit its tiles. With
    // one library at most, name and colour count have to agree with the working library; otherwise
    // the stock stays as MatchingValue left it.
    if (settings.Library.Checked.size() <= 1 && working.LibName.ToQString() == libHeader_.LibName.ToQString() &&
        working.ColorCount == libHeader_.ColorCount)
        settings.Matching.Stock = ws_.Matching.Stock;
    settings.GuideLines = session_.Guides().Lines;
    settings.AutomaticEdges = session_.Guides().AutomaticEdges;
    return settings;
}

// Other operations report through the same signal, so anything but making a mosaic is ignored. A
// null text or a negative value means that this part has no news: the label or the bar then keeps
// what it shows. An empty text that is not null does replace the label.
void TFAllSteps::SessionProgress(const QString& text, double value)
{
    if (session_.CurrentOperation() != Operation::MakeMosaic)
        return;
    if (!text.isNull())
        SetKeyText(Label_progress, text);
    if (value >= 0)
        ProgressBar_make->setValue(int(RoundHalfEven(value)));
}

// Pages are disabled one by one and not the whole tab widget, so the user can still turn the tabs.
// The sliders and the gap colour stay usable too, because the running operation has its own
// settings.
void TFAllSteps::SessionBusyChanged(bool busy)
{
    // The lists, boxes and pictures feed the workspace: nothing changes
    // under a running operation.
    for (QWidget* page : {TabControl_steps->widget(0), TabControl_steps->widget(1)})
        page->setEnabled(!busy);
    for (QWidget* w : {static_cast<QWidget*>(Panel_Cropper), static_cast<QWidget*>(BT_loadmainimage),
                       static_cast<QWidget*>(Button_autocrop), static_cast<QWidget*>(Button_randomsample),
                       static_cast<QWidget*>(Button_resetrgb), static_cast<QWidget*>(Button_MakeMosaic),
                       static_cast<QWidget*>(Button_ownpicture)})
        w->setEnabled(!busy);
    // The two buttons share one place, and exactly one of them is visible. Cancel appears only
    // while a mosaic is made; during another operation Make Mosaic stays visible but disabled.
    const bool making = busy && session_.CurrentOperation() == Operation::MakeMosaic;
    Button_cancel->setVisible(making);
    Button_MakeMosaic->setVisible(!making);
    if (making)
        Button_cancel->raise();
}

// Two questions can stand before the start: the size first, then whether the open mosaic may be
// replaced. The second is asked by a function the owner supplies, which receives the start as a
// continuation. If it never calls it, nothing is made.
void TFAllSteps::Button_MakeMosaicClick()
{
    if (!LargeSizeAccepted())
        return;
    if (!ConfirmReplaceMosaic) {
        StartMakeMosaic();
        return;
    }
    // The answer may come later (after a save): the wizard may be gone by then.
    ConfirmReplaceMosaic([wizard = QPointer<TFAllSteps>(this)] {
        if (wizard)
            wizard->StartMakeMosaic();
    });
}

void TFAllSteps::StartMakeMosaic()
{
    // The pipeline runs on the session's worker on a copy of the workspace;
    // this window keeps repainting and offers Cancel meanwhile.
    const Status started = Panel_layout->IsFlowing()
                               ? session_.StartMakeFlowingMosaic(CurrentSettings(), Panel_layout->FlowDetail())
                               : session_.StartMakeMosaic(CurrentSettings());
    if (!started) {
        ShowFailure(this, kMessageTitle, started);
        return;
    }
    session_.WhenFinished(this, [this](const Status& made) { MakeMosaicFinished(made); });
}

void TFAllSteps::MakeMosaicFinished(const Status& made)
{
    if (!made) {
        // Cancelling is the user's own wish, so it gets a quiet line in the label and no error
        // message. In both cases the window stays open with the choices intact for another
        // attempt.
        if (made.cancelled()) {
            SetKeyText(Label_progress, QStringLiteral("Cancelled"));
            ProgressBar_make->setValue(0);
        } else {
            ShowFailure(this, kMessageTitle, made);
        }
        return;
    }
    // Only choices that led to a mosaic are stored, so a failed or cancelled attempt does not
    // replace the last ones that worked.
    RememberChoices();
    // Copied before the signal goes out, because the warnings are still needed at the end, after
    // receivers and closing windows have run their own code.
    const MakeMosaicResult result = session_.LastMakeResult();
    emit mosaicMade(result);
    // The wizard's work is done: it closes, and the window that shows the
    // mosaic comes to the front (and carries the warnings).
    if (largePreview_)
        largePreview_->close();
    if (guideLines_)
        guideLines_->close();
    close();
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner) {
        owner->raise();
        owner->activateWindow();
    }
    if (!result.Warnings.isEmpty())
        QMessageBox::information(owner ? owner : this, DisplayText(QStringLiteral("Pebblecraft")),
                                 result.Warnings.join(QLatin1Char('\n')));
}

// ------------------------------------------------------------------ remembered choices

void TFAllSteps::RememberChoices() const
{
    QSettings* settings = UiSettings::Get();
    const int library = SelectedLibrary();
    if (!settings || library < 0 || library >= LibraryItemCount())
        return;
    settings->beginGroup(QStringLiteral("wizard"));
    settings->setValue(QStringLiteral("library"), ws_.ListedFolder(library));
    settings->setValue(QStringLiteral("pattern"), lb_Patterns->currentItem() ? lb_Patterns->currentItem()->text()
                                                                              : QString());
    settings->setValue(QStringLiteral("width"), MosaicWidthValue());
    settings->setValue(QStringLiteral("height"), MosaicHeightValue());
    settings->setValue(QStringLiteral("gap"), GapSizeValue());
    // Stored as hexadecimal text, so opaque white, 0xFFFFFFFF, reads "ffffffff". RestoreChoices
    // has to parse it with the same base.
    settings->setValue(QStringLiteral("gapColor"), QString::number(GapColorValue(), 16));
    const MatchSettings m = MatchingValue();
    settings->setValue(QStringLiteral("distance"), DistanceName(m.Distance));
    settings->setValue(QStringLiteral("diffusion"), DiffusionName(m.Dither));
    settings->setValue(QStringLiteral("serpentine"), m.Serpentine);
    settings->setValue(QStringLiteral("maxColors"), m.MaxColors);
    settings->setValue(QStringLiteral("layout"), Panel_layout->IsFlowing() ? QStringLiteral("flowing") : QStringLiteral("grid"));
    settings->setValue(QStringLiteral("flowDetail"), Panel_layout->FlowDetail());
    settings->endGroup();
}

// The order follows what overwrites what: choosing a library picks its default pattern, and a
// pattern sets the gap. So the library comes first, then the pattern, then the sizes and the gap.
// It returns false when no stored library is in the list, and the caller has to choose another
// start.
bool TFAllSteps::RestoreChoices()
{
    QSettings* settings = UiSettings::Get();
    if (!settings)
        return false;
    settings->beginGroup(QStringLiteral("wizard"));
    const QString folder = settings->value(QStringLiteral("library")).toString();
    int library = -1;
    for (int i = 0; i < LibraryItemCount() && !folder.isEmpty(); ++i)
        if (ws_.ListedFolder(i) == folder)
            library = i;
    if (library < 0) {
        // The group has to be closed on the early returns too, as the settings object is shared
        // and later keys would otherwise land inside "wizard".
        settings->endGroup();
        return false;
    }
    // Skipped when the library is already selected, which keeps its panel, pattern list and sizes
    // from being built a second time.
    if (library != SelectedLibrary()) {
        ListBox_tilelib->setCurrentRow(library);
        if (!ShowTileLibInfo(library)) {
            settings->endGroup();
            return false;
        }
        LibrarySelectionChanged();
    }
    const QString pattern = settings->value(QStringLiteral("pattern")).toString();
    const QList<QListWidgetItem*> found = lb_Patterns->findItems(pattern, Qt::MatchExactly);
    // A pattern that no longer exists, or the one already chosen, changes nothing. For another one
    // the click handler is called by hand, since choosing the item in code does not raise a click.
    if (!pattern.isEmpty() && !found.isEmpty() && found.first() != lb_Patterns->currentItem()) {
        lb_Patterns->setCurrentItem(found.first());
        lb_PatternsClick();
    }
    // Values the boxes refuse (out of their ranges) are clamped by them.
    const auto number = [settings](const char* key, double fallback) {
        bool ok = false;
        const double v = settings->value(QLatin1String(key)).toDouble(&ok);
        // Text such as "nan" or "inf" can be read as a number successfully, so being finite is
        // tested separately. A missing or unreadable entry gives the value now in the box.
        return ok && std::isfinite(v) ? v : fallback;
    };
    NumberBox_Mosaicwidth->setValue(number("width", MosaicWidthValue()));
    NumberBox_mosaicheight->setValue(number("height", MosaicHeightValue()));
    // When the pattern fixes the gap, its box is disabled and keeps the pattern's own value
    // instead of the stored one.
    if (NumberBox_Gapsize->isEnabled())
        NumberBox_Gapsize->setValue(number("gap", GapSizeValue()));
    bool ok = false;
    const uint color = settings->value(QStringLiteral("gapColor")).toString().toUInt(&ok, 16);
    if (ok)
        Colorbox_BG->setColor(TAlphaColor(color));
    // Starts from what the controls show, so a setting that is not read here passes through
    // ShowMatchSettings unchanged.
    MatchSettings m = MatchingValue();
    DistanceFromName(settings->value(QStringLiteral("distance")).toString(), m.Distance);
    DiffusionFromName(settings->value(QStringLiteral("diffusion")).toString(), m.Dither);
    m.Serpentine = settings->value(QStringLiteral("serpentine"), m.Serpentine).toBool();
    // An unreadable entry becomes 0 in toInt, which means no budget. A number outside the range is
    // brought to its nearest end, for example -5 to 0.
    m.MaxColors = std::clamp(settings->value(QStringLiteral("maxColors"), m.MaxColors).toInt(), 0, kMaxTiles);
    ShowMatchSettings(m);
    Panel_layout->SetFlowing(settings->value(QStringLiteral("layout")).toString() == QLatin1String("flowing"));
    Panel_layout->SetFlowDetail(std::clamp(settings->value(QStringLiteral("flowDetail"), kDefaultFlowDetail).toInt(), 0, 100));
    settings->endGroup();
    // Called once more at the end, because boxes that already held the stored values reported no
    // change. It also passes the restored library to the preview through its signal.
    SizeSettingsChanged();
    return true;
}

} // namespace pc
