/*
 * Offers the choice between two layouts with a flow detail slider and a button for the guide
 * lines. The widgets hold the state themselves: the getters read them and the setters write them,
 * so there is no second copy to keep in step. A change by the user or by a setter runs Follow()
 * first and emits choicesChanged after it, so a listener finds the number and the enabled states
 * up to date.
 */
#include "ui/flowing_choices.h"

#include "engine/flowing_layout.h"
#include "ui/display_texts.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace pc {

TFlowingChoices::TFlowingChoices(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel_layout"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* title = new QLabel(this);
    SetKeyText(title, QStringLiteral("Layout:"));
    layout_ = new QComboBox(this);
    layout_->setObjectName(QStringLiteral("ComboBox_layout"));
    // The data behind an entry, not its text, tells the layouts apart in IsFlowing(), so the text
    // can be translated. The order matters too: SetFlowing() picks index 0 for grid and 1 for
    // flowing.
    layout_->addItem(QStringLiteral("Grid"), QStringLiteral("grid"));
    layout_->addItem(QStringLiteral("Flowing"), QStringLiteral("flowing"));
    layout_->setToolTip(QStringLiteral("Grid: the tiles in the pattern's cells. Flowing: whole tiles laid in rows "
                                       "that follow the picture's outlines and the guide lines"));
    title->setBuddy(layout_);

    detailTitle_ = new QLabel(this);
    SetKeyText(detailTitle_, QStringLiteral("Flow detail:"));
    detail_ = new QSlider(Qt::Horizontal, this);
    detail_->setObjectName(QStringLiteral("TrackBar_flowdetail"));
    detail_->setRange(0, 100);
    detail_->setValue(kDefaultFlowDetail);
    detail_->setToolTip(QStringLiteral("The more, the fainter the outlines of the picture the rows follow"));
    detailTitle_->setBuddy(detail_);
    detailValue_ = new QLabel(this);
    detailValue_->setObjectName(QStringLiteral("Label_flowdetail"));
    SetTranslate(detailValue_, false);
    auto* detailRow = new QHBoxLayout;
    detailRow->addWidget(detail_, 1);
    detailRow->addWidget(detailValue_);

    guides_ = new QPushButton(this);
    guides_->setObjectName(QStringLiteral("Button_guidelines"));
    SetKeyText(guides_, QStringLiteral("Guide Lines..."));
    guides_->setToolTip(QStringLiteral("Draw lines over the picture for the tiles to follow"));

    column->addWidget(title);
    column->addWidget(layout_);
    column->addWidget(detailTitle_);
    column->addLayout(detailRow);
    column->addWidget(guides_);
    column->addStretch(1);

    connect(layout_, &QComboBox::currentIndexChanged, this, [this] {
        Follow();
        emit choicesChanged();
    });
    connect(detail_, &QSlider::valueChanged, this, [this] {
        Follow();
        emit choicesChanged();
    });
    // Letting go of the slider changes no value, so valueChanged stays silent; this extra signal
    // lets a listener that did less while Dragging() was true catch up.
    connect(detail_, &QSlider::sliderReleased, this, &TFlowingChoices::choicesChanged);
    connect(guides_, &QPushButton::clicked, this, &TFlowingChoices::guideLinesRequested);
    // The start values were set before the connections existed, so the number and the enabled
    // states are brought in line here.
    Follow();
}

bool TFlowingChoices::IsFlowing() const { return layout_->currentData().toString() == QLatin1String("flowing"); }

void TFlowingChoices::SetFlowing(bool flowing) { layout_->setCurrentIndex(flowing ? 1 : 0); }

int TFlowingChoices::FlowDetail() const { return detail_->value(); }

// The slider clamps to its range, so 130 becomes 100; setting the present value again emits
// nothing.
void TFlowingChoices::SetFlowDetail(int detail) { detail_->setValue(detail); }

bool TFlowingChoices::Dragging() const { return detail_->isSliderDown(); }

void TFlowingChoices::Follow()
{
    detailValue_->setText(QString::number(detail_->value()));
    const bool flowing = IsFlowing();
    for (QWidget* w : {static_cast<QWidget*>(detail_), static_cast<QWidget*>(detailTitle_),
                       static_cast<QWidget*>(detailValue_), static_cast<QWidget*>(guides_)})
        w->setEnabled(flowing);
}

} // namespace pc
