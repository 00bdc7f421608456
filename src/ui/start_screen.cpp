/*
 * Builds a small fixed-size window with a picture on the left and title, check box and button on
 * the right. The picture is computed when the window is constructed, by reducing a built-in image
 * to one pixel per cell and painting each pixel as a glazed tile. The check box reads its state
 * from the settings once and writes each change straight back. Centring is a separate call, left
 * to whoever shows the window.
 */
#include "ui/start_screen.h"
#include "ui/ui_settings.h"
#include "ui/accessible_names.h"
#include "ui/window_placement.h"

#include "imaging/fitting.h"

#include <QCheckBox>
#include <QFont>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

// The pictures compiled into the program live in a static library; make sure
// they are registered before the first use.
static void RegisterPictureResources() { Q_INIT_RESOURCE(resources); }

namespace pc {

TFStartScreen::TFStartScreen(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FStartScreen"));
    setWindowTitle(QStringLiteral("Pebblecraft"));
    // The controls below have fixed places inside this size: the picture takes x 0 to 320 and the
    // right column 336 to 705, so another size means moving them too.
    setFixedSize(720, 325);
    FitToScreenOnShow(this);
    NameControlsOnShow(this);

    Image_mosaic = new QLabel(this);
    Image_mosaic->setObjectName(QStringLiteral("Image_mosaic"));
    Image_mosaic->setGeometry(0, 2, 320, 320);
    Image_mosaic->setPixmap(QPixmap::fromImage(MakeMosaicPicture()));

    Label_title = new QLabel(QStringLiteral("Pebblecraft"), this);
    Label_title->setObjectName(QStringLiteral("Label_title"));
    QFont titleFont = Label_title->font();
    titleFont.setPointSize(40);
    titleFont.setBold(true);
    Label_title->setFont(titleFont);
    Label_title->setAlignment(Qt::AlignCenter);
    Label_title->setGeometry(336, 60, 369, 120);

    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setGeometry(336, 272, 369, 41);
    connect(Button_OK, &QPushButton::clicked, this, &QWidget::close);

    CheckBox_showatstart = new QCheckBox(QStringLiteral("&Show at start"), this);
    CheckBox_showatstart->setObjectName(QStringLiteral("CheckBox_showatstart"));
    CheckBox_showatstart->setGeometry(336, 240, 369, 24);
    // Set before the connection is made, so that loading the setting does not write it back.
    CheckBox_showatstart->setChecked(UiSettings::ShowStartScreen());
    CheckBox_showatstart->setToolTip(QStringLiteral("Show this screen when Pebblecraft starts"));
    connect(CheckBox_showatstart, &QCheckBox::toggled, this, [](bool on) { UiSettings::SetShowStartScreen(on); });
}

void TFStartScreen::keyPressEvent(QKeyEvent* event)
{
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself. Other keys go to the
    // base class.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QImage TFStartScreen::MakeMosaicPicture(int edge, int cells)
{
    RegisterPictureResources();
    QImage source(QStringLiteral(":/pngimage_1"));
    // Returned as it is, plain grout, when the picture cannot be loaded or there are no cells; the
    // test also keeps the division by cells below from meeting zero.
    QImage picture = NewPicture(edge, edge, 0xFF3A3632); // grout
    if (source.isNull() || cells <= 0)
        return picture;
    QImage small;
    // One pixel per cell: the smooth reduction gives each cell's mean colour.
    FitCropToAspect(source.convertToFormat(QImage::Format_ARGB32), small, edge, edge);
    small = small.scaled(cells, cells, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // With edge 320 and 16 cells the pitch is 20 and the gap 2: the first tile starts at 1, 1 and
    // is 18 wide, leaving 2 pixels between neighbours and 1 at the border.
    const double pitch = double(edge) / cells;
    const double gap = pitch * 0.1;
    for (int r = 0; r < cells; ++r)
        for (int c = 0; c < cells; ++c) {
            const QColor colour = QColor::fromRgb(small.pixel(c, r));
            const QRectF tile(c * pitch + gap / 2, r * pitch + gap / 2, pitch - gap, pitch - gap);
            painter.setBrush(colour);
            painter.drawRoundedRect(tile, gap, gap);
            // A soft glaze highlight on the upper left of every tile.
            QLinearGradient glaze(tile.topLeft(), tile.bottomRight());
            // The white fades out by the middle of the diagonal, so the lower right half keeps the
            // plain tile colour.
            glaze.setColorAt(0, QColor(255, 255, 255, 70));
            glaze.setColorAt(0.5, QColor(255, 255, 255, 0));
            painter.setBrush(glaze);
            painter.drawRoundedRect(tile, gap, gap);
        }
    return picture;
}

void TFStartScreen::CenterOnOwner()
{
    QRect area;
    if (parentWidget())
        area = parentWidget()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Without an owner or a screen the area stays invalid and the window is not moved. For an
    // owner of 1000 x 800 at 0, 0 the centre is 499, 399, which puts this window at 139, 237.
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

} // namespace pc
