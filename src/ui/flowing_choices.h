#pragma once
// The wizard's layout choice: the tiles in the pattern's grid of cells, or
// flowing (laid in rows that follow the picture's outlines and the guide
// lines drawn over it), with the flow detail (0..100: the more, the fainter
// the outlines followed) and the button that opens the guide lines.

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace pc {

class TFlowingChoices : public QWidget {
    Q_OBJECT
public:
    explicit TFlowingChoices(QWidget* parent = nullptr);

    bool IsFlowing() const;
    void SetFlowing(bool flowing);
    int FlowDetail() const;
    void SetFlowDetail(int detail);
    // Whether the flow detail slider is being dragged (a preview may be coarser meanwhile).
    bool Dragging() const;

    QComboBox* LayoutBox() const { return layout_; }
    QSlider* DetailSlider() const { return detail_; }
    QPushButton* GuideLinesButton() const { return guides_; }

signals:
    // The layout or the flow detail changed, or the slider was let go.
    void choicesChanged();
    void guideLinesRequested();

private:
    void Follow();

    QComboBox* layout_ = nullptr;
    QSlider* detail_ = nullptr;
    QLabel* detailValue_ = nullptr;
    QLabel* detailTitle_ = nullptr;
    QPushButton* guides_ = nullptr;
};

} // namespace pc
