#pragma once
// The order list of the current mosaic: per tile its supplier, the code or
// key the plans print, its name and colour, the cells placed, the spare for
// breakage and cutting, the tiles to order rounded up to whole packs and the
// money, with the totals per supplier and overall; saved as CSV for the
// supplier. Each tile is priced by its own library, also when several
// libraries are merged.

#include "outputs/parts_list.h"
#include "session/session.h"

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace pc {

class TFOrderList : public QWidget {
    Q_OBJECT
public:
    explicit TFOrderList(Session& session, QWidget* parent = nullptr);

    static QString DesignCaption() { return QStringLiteral("Order list"); }

    // Fills the list from the mosaic as it is now.
    void Refresh();
    // What the list is made with (the spare, what is printed for a tile).
    PlanChoices Choices() const;
    // The list shown.
    const PartsList& List() const { return list_; }

    // The file a "Save as CSV" asks for; replaceable, so a caller can answer
    // without a dialog. Empty: cancelled.
    std::function<QString()> AskCsvFile;

signals:
    // A save as CSV ended; ok false with the message.
    void csvSaved(bool ok, const QString& fileOrMessage);

private:
    void SaveCsvClick();

    Session& session_;
    const Workspace& ws_;
    PartsList list_;
    QDoubleSpinBox* SpinBox_spare = nullptr;
    QComboBox* ComboBox_ids = nullptr;
    QTableWidget* Table_order = nullptr;
    QLabel* Label_totals = nullptr;
    QPushButton* Button_savecsv = nullptr;
    QPushButton* Button_close = nullptr;
};

} // namespace pc
