#pragma once
// What the main window draws over the mosaic view: the grid of cells (a
// heavier line every 10 cells) and the sections of the PDF workplan with
// their page borders and labels; and the rulers beside the view, which
// number the cells from 1 as the plans print them.

#include "engine/workspace.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

namespace pc {

class TPictureView;

// One section of the workplan: its label and its cells (columns and rows).
struct TSectionBox {
    QString Label;
    QRect Cells;
};

// The sections of the PDF workplan with its default options (A4), empty
// without a mosaic or when no plan can be made of it.
QList<TSectionBox> WorkplanSections(const Workspace& ws);

class TMosaicOverlay : public QWidget {
    Q_OBJECT
public:
    // Lies over view, as large as it; lets the mouse through.
    TMosaicOverlay(const Workspace& ws, TPictureView* view);

    void SetGridShown(bool on);
    bool GridShown() const { return grid_; }
    void SetSectionsShown(bool on);
    bool SectionsShown() const { return sectionsShown_; }
    // The sections drawn (planned anew after every change of the mosaic).
    const QList<TSectionBox>& Sections() const { return sections_; }
    // After a change of the mosaic: the sections are planned again.
    void MosaicChanged();
    // The view's pixel of a cell corner (column, row) at its scale.
    QPointF CornerAt(int col, int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Workspace& ws_;
    TPictureView* view_;
    bool grid_ = false;
    bool sectionsShown_ = false;
    QList<TSectionBox> sections_;
};

// The ruler above or beside the mosaic view: a tick at every cell, longer
// ones with the cell's number (from 1) at cell 1 and every tenth.
class TMosaicRuler : public QWidget {
    Q_OBJECT
public:
    TMosaicRuler(Qt::Orientation orientation, const Workspace& ws, TMosaicOverlay* overlay, QWidget* parent);
    // The numbered cells and where their middle lies on the ruler (pixels
    // from its left or top end), as drawn now.
    QList<QPair<int, int>> Numbers() const;
    // Numbers are drawn while on (the grid overlay is shown).
    void SetNumbered(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    const Workspace& ws_;
    TMosaicOverlay* overlay_;
    bool numbered_ = false;
};

} // namespace pc
