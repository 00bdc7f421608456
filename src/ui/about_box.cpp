/*
 * Builds the about box from labels, pictures and buttons at fixed pixel positions in a window of
 * fixed size; no layout is involved, so a longer text does not push its neighbours aside. The
 * constructor makes all the children, and closing only hides the window, since nothing here asks
 * for deletion on close. Each showing started by the program centres the box on its owner again.
 */
#include "ui/about_box.h"

#include "build_info.h"
#include "ui/display_texts.h"
#include "ui/start_screen.h"
#include "ui/accessible_names.h"
#include "ui/window_placement.h"

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace pc {

namespace {

// pointSize is the largest size the text gets, as the constructor may shrink it afterwards. The
// parent owns the label and deletes it.
QLabel* TextLabel(QWidget* parent, const char* name, const QString& key, int pointSize, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(geometry);
    SetKeyText(label, key);
    return label;
}

QLabel* PictureLabel(QWidget* parent, const char* name, const QPixmap& pixmap, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(geometry);
    // Keeping the proportions can leave part of the box empty: a 48 x 24 pixmap becomes 96 x 48 in
    // a 96 x 96 box, and the alignment puts it in the middle.
    label->setPixmap(pixmap.scaled(geometry.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return label;
}

} // namespace

TFAbout::TFAbout(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("FAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(351, 371);
    FitToScreenOnShow(this);
    // This can stand before any child is made, because the names are worked out at the show event,
    // when all the children exist.
    NameControlsOnShow(this);

    Label_title = TextLabel(this, "Label_title", QStringLiteral("Pebblecraft 2022"), 32, QRect(8, 8, 335, 56));
    Label_subtitle =
        TextLabel(this, "Label_subtitle", QStringLiteral("Convert Picture to Mosaic"), 24, QRect(8, 64, 335, 44));
    Label_release = TextLabel(this, "Label_release", QStringLiteral("Version ") + QLatin1String(kVersion), 12, QRect(8, 112, 335, 24));
    // The release number of this build, in the strip between the pictures and the buttons.
    Label_version = TextLabel(this, "Label_version", QStringLiteral("Version ") + QLatin1String(kVersion), 9,
                              QRect(8, 245, 335, 18));
    // The big titles are drawn smaller where the font would not fit their box.
    for (QLabel* label : {Label_title, Label_subtitle, Label_release, Label_version})
        ShrinkFontToFit(label);
    // The release line names the version: one version, this build's.
    Label_version->hide();

    Image_mosaic = PictureLabel(this, "Image1", QPixmap::fromImage(TFStartScreen::MakeMosaicPicture(96, 8)),
                          QRect(16, 148, 96, 96));
    Image_desktop = PictureLabel(this, "Image2", style()->standardPixmap(QStyle::SP_DesktopIcon), QRect(128, 148, 96, 96));
    Image_info = PictureLabel(this, "Image3", style()->standardPixmap(QStyle::SP_MessageBoxInformation),
                          QRect(240, 148, 96, 96));

    auto button = [this](const char* name, const QString& key, const QRect& geometry) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        SetKeyText(b, key);
        return b;
    };
    Button_forum = button("Button_forum", QStringLiteral("Visit Forum"), QRect(16, 264, 154, 33));
    Button_homepage = button("Button_homepage", QStringLiteral("Visit Homepage"), QRect(181, 264, 154, 33));
    Button_close = button("Button_close", QStringLiteral("Close"), QRect(16, 312, 319, 41));
    // Forum and homepage lead nowhere: there is no network access.
    Button_forum->setEnabled(false);
    Button_homepage->setEnabled(false);
    connect(Button_close, &QPushButton::clicked, this, &QWidget::close);
}

// Half of the box is 351 / 2 = 175 by 371 / 2 = 185, so over an owner centred at (960, 540) it
// goes to (785, 355). Without an owner the position is left alone.
void TFAbout::CenterOnOwner()
{
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TFAbout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored; the
    // box then stays where the user had it.
    if (!event->spontaneous())
        CenterOnOwner();
}

} // namespace pc
