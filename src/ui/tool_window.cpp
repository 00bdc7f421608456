/*
 * Supplies the base window, the control factories and the functions that fill and empty a library
 * panel. The window's constructor fixes its size and installs default message hooks that a caller
 * may replace afterwards. The factories create each control as a child of the given parent, which
 * then owns it. A library panel is only a set of pointers to such controls, so the panel functions
 * work for whichever window made them.
 */
#include "ui/tool_window.h"

#include "common/file_io.h"
#include "imaging/shapes.h"
#include "tilelib/maps.h"
#include "tilelib/tilelib.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/messages.h"
#include "ui/value_controls.h"
#include "ui/accessible_names.h"
#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>

namespace pc {

TToolWindow::TToolWindow(const char* objectName, const QString& caption, int clientWidth, int clientHeight,
                         QWidget* owner)
    : QWidget(owner, Qt::Tool)
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(caption);
    setFixedSize(clientWidth, clientHeight);
    FitToScreenOnShow(this);
    NameControlsOnShow(this);
    // Both hooks read the window title when called, so they follow a later caption. They hold this
    // pointer, so a copy of a hook must not outlive the window.
    ShowError = [this](const QString& text) { ShowFailure(this, windowTitle(), text); };
    AskYesNo = [this](const QString& question) {
        // Closing the box without choosing counts as No.
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
}

void TToolWindow::CenterOnOwner()
{
    // Starts out invalid, so with neither an owner nor a screen the window is left where it is.
    QRect area;
    if (parentWidget())
        area = parentWidget()->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // For an owner frame at 100,100 of 1000 by 800 the centre is 599,499, so a 680 by 508 window
    // without its frame goes to 259,245.
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

void TToolWindow::ShowAndRaise()
{
    show();
    // A window that is already visible but covered is not brought forward by show alone.
    raise();
    activateWindow();
}

void TToolWindow::showEvent(QShowEvent* event)
{
    // Only the first showing centres the window; after that it reopens where the user left it.
    if (!shownOnce_)
        CenterOnOwner();
    shownOnce_ = true;
    QWidget::showEvent(event);
}

QPushButton* MakeKeyButton(QWidget* parent, const char* name, const QString& key, int x, int y, int w, int h)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    SetKeyText(button, key);
    button->setGeometry(x, y, w, h);
    return button;
}

QLabel* MakeKeyLabel(QWidget* parent, const char* name, const QString& key, int x, int y, int w, int h)
{
    auto* label = new QLabel(parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    SetKeyText(label, key);
    label->setGeometry(x, y, w, h);
    return label;
}

TPictureView* MakePictureView(QWidget* parent, const char* name, bool fitted, int x, int y, int w, int h)
{
    auto* view = new TPictureView(fitted ? TPictureView::Mode::Fit : TPictureView::Mode::Unscaled, parent);
    view->setObjectName(QLatin1String(name));
    view->setGeometry(x, y, w, h);
    return view;
}

QScrollArea* MakeOverviewBox(QWidget* parent, const char* boxName, int x, int y, int w, int h, TPictureView*& view)
{
    auto* box = new QScrollArea(parent);
    box->setObjectName(QLatin1String(boxName));
    box->setGeometry(x, y, w, h);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view sizes itself to its picture, and a resizable box would override that size. With no
    // horizontal bar, a picture wider than the box is cut off at the right.
    box->setWidgetResizable(false);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Created without a parent because setWidget below hands it to the box.
    view = new TPictureView(TPictureView::Mode::Unscaled);
    view->setObjectName(QStringLiteral("Img_imglibpreview"));
    view->SetAutoSize(true);
    box->setWidget(view);
    FocusOnPicture(box);
    return box;
}

TNumberBox* MakeRangeBox(QWidget* parent, const char* name, int x, int y, int w, int h, double minimum,
                         double maximum, double start)
{
    auto* box = new TNumberBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(x, y, w, h);
    box->setDecimals(2);
    box->setRange(minimum, maximum);
    box->setValue(start);
    return box;
}

bool ShowLibraryPanel(const LibraryPanel& panel, const TTileLibHeader& header, const QString& folder,
                      const QString& builtinFolder, float shapeScale, QString* error)
{
    // Needs only the header, so the text appears even when a picture then fails to load.
    panel.Info->setPlainText(TileLibInfo(header).join(QLatin1Char('\n')));

    QImage picture;
    if (!LoadImageFile(PickerMapFileName(folder), picture).ToError(error))
        return false;
    panel.Overview->SetPicture(picture);

    QString sample = SingleSampleFileName(folder);
    if (!FileExists(sample))
        sample = NoSamplePictureFileName(builtinFolder);
    if (!LoadImageFile(sample, picture).ToError(error))
        return false;
    panel.Sample->SetPicture(picture);

    QImage shape;
    // A shape without a preview is no error: the earlier picture stays and the call still returns
    // true.
    if (ShowShapePreview(header.Shape, header.TileWidth, header.TileHeight, panel.Shape->size(), shapeScale, shape))
        panel.Shape->SetPicture(shape);
    return true;
}

void ClearLibraryPanel(const LibraryPanel& panel)
{
    panel.Info->clear();
    for (TPictureView* view : {panel.Overview, panel.Sample, panel.Shape})
        view->SetPicture(QImage());
}

} // namespace pc
