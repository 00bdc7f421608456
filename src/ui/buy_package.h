#pragma once
// The package-quote window: the quote for a package of raw tiles for the
// current mosaic, and fields for the user's contact details. Nothing is sent
// anywhere; "Submit" stays disabled.

#include "engine/workspace.h"
#include "session/session.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace pc {

class TFbuypackage : public QWidget {
    Q_OBJECT
public:
    TFbuypackage(Session& session, QWidget* parent = nullptr);

    static QString DesignCaption() { return QStringLiteral("Package quote"); }
    static constexpr int kClientWidth = 480;
    static constexpr int kClientHeight = 642;

    // Replaces the lines of the quote with the quote of the current mosaic.
    void WritePackageQuote();

signals:
    // "Order List..." was pressed: the order in packs with spare is wanted.
    void orderListRequested();

private:
    const Workspace& ws_;
    // The quote; its objectName is Memo1. The contact fields (Edit1 to
    // Edit4) only keep what the user types.
    QPlainTextEdit* Memo_quote = nullptr;
    // "Short message to" the library's manufacturer (Label5).
    QLabel* Label_message = nullptr;
};

} // namespace pc
