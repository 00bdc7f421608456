#pragma once
// The package-quote window: the quote for a package of raw tiles for the
// current mosaic, and fields for the user's contact details. Nothing is sent
// anywhere; "Submit" stays disabled.

#include "engine/workspace.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pc {

class TFbuypackage : public QWidget {
    Q_OBJECT
public:
    TFbuypackage(Workspace& ws, QWidget* parent = nullptr);

    static QString DesignCaption() { return QStringLiteral("Package quote"); }
    static constexpr int kClientWidth = 480;
    static constexpr int kClientHeight = 642;

    // Replaces the lines of Memo1 with the quote of the current mosaic.
    void WritePackageQuote();

    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    Workspace& ws_;
};

} // namespace pc
