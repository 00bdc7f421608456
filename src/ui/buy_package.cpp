/*
 * Lays out the package quote window and fills in its quote. The constructor places the controls at
 * fixed positions and leaves the memo empty until WritePackageQuote is called. That method takes
 * the lines from the free function of the same name, passes each through ShownQuoteLine for the
 * display language, then rewords the message label to suit the tile library. A language switch
 * runs it again, so the text shown is made afresh from the workspace.
 */
#include "ui/buy_package.h"

#include "outputs/brief.h"
#include "ui/display_texts.h"
#include "ui/plan_exports.h"
#include "ui/accessible_names.h"
#include "ui/window_placement.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>

namespace pc {

namespace {

QLabel* Caption(QWidget* parent, const char* name, const char* key, int x, int y)
{
    auto* label = Placed<QLabel>(parent, name, QRect(x, y, 449, 17));
    SetKeyText(label, QString::fromLatin1(key));
    return label;
}

} // namespace

// Keeps a reference to the session's workspace, not a copy, so the session must outlive the
// window.
TFbuypackage::TFbuypackage(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Tool), ws_(session.workspace())
{
    setObjectName(QStringLiteral("Fbuypackage"));
    setWindowTitle(DesignCaption());
    setFixedSize(kClientWidth, kClientHeight);
    FitToScreenOnShow(this);
    NameControlsOnShow(this);

    Caption(this, "Label1", "FBuyP_Order Details", 8, 8);
    Memo_quote = Placed<QPlainTextEdit>(this, "Memo1", QRect(8, 32, 465, 345));
    Memo_quote->setReadOnly(true);
    Memo_quote->setLineWrapMode(QPlainTextEdit::NoWrap);
    Caption(this, "Label2", "FBuyP_Contact name", 16, 384);
    Placed<QLineEdit>(this, "Edit1", QRect(16, 400, 449, 22));
    Caption(this, "Label4", "FBuyP_Email", 16, 432);
    Placed<QLineEdit>(this, "Edit2", QRect(16, 448, 449, 22));
    Caption(this, "Label3", "FBuyP_Country", 16, 480);
    Placed<QLineEdit>(this, "Edit3", QRect(16, 496, 449, 22));
    Label_message = Caption(this, "Label5", "FBuyP_Message to Varnholt", 16, 528);
    Placed<QLineEdit>(this, "Edit4", QRect(15, 544, 450, 22));
    // The order in whole packs with spare, tile by tile and per supplier.
    auto* order = Placed<QPushButton>(this, "Button_orderlist", QRect(16, 608, 120, 25));
    order->setText(QStringLiteral("Order List\u2026"));
    order->setToolTip(QStringLiteral("What to order: spare for breakage, whole packs, money per supplier"));
    connect(order, &QPushButton::clicked, this, &TFbuypackage::orderListRequested);
    auto* submit = Placed<QPushButton>(this, "Button1", QRect(296, 608, 80, 25));
    SetKeyText(submit, QStringLiteral("FBuyP_Submit"));
    submit->setEnabled(false); // nothing is sent anywhere
    auto* close = Placed<QPushButton>(this, "Button2", QRect(384, 608, 80, 25));
    SetKeyText(close, QStringLiteral("FBuyP_Close"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // An empty memo means no quote has been written yet, and a language switch must not produce
    // one.
    OnDisplayLanguageChanged(this, [this] {
        if (!Memo_quote->toPlainText().isEmpty())
            WritePackageQuote();
    });
}

namespace {

// A line of the quote in the language of the windows: a whole line known to
// the display-text table, else its words before " = " or " : " looked up;
// dollar amounts and decimals after them in the language's way. English
// lines stay exactly as the quote file has them.
QString ShownQuoteLine(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return line;
    // The trimmed text begins at the first character that is not a space, so lead is the
    // indentation and tail the trailing space; both go back unchanged to keep the columns.
    const QString lead = line.left(line.indexOf(trimmed));
    const QString tail = line.mid(lead.size() + trimmed.size());
    // A result equal to the argument counts as no entry in the table, and the line goes on to be
    // split.
    if (const QString whole = DisplayText(trimmed); whole != trimmed)
        return lead + whole + tail;
    // The order matters: a line holding both marks is split at its first " = ", even if " : "
    // comes earlier.
    for (const QLatin1String mark : {QLatin1String(" = "), QLatin1String(" : ")}) {
        const qsizetype at = trimmed.indexOf(mark);
        if (at <= 0)
            continue;
        QString value = trimmed.mid(at + mark.size());
        // Only numbers with a decimal point match; a count such as 12 stays as it is.
        static const QRegularExpression amount(QStringLiteral("\\$?\\d+\\.\\d+"));
        QString shown;
        qsizetype from = 0;
        // Copies the text between matches unchanged. With "2 x $3.50 each", "2 x " is copied, 3.50
        // goes through DisplayMoney, from becomes 9, and " each" is added after the loop.
        for (auto it = amount.globalMatch(value); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString found = m.captured();
            shown += value.mid(from, m.capturedStart() - from) +
                     (found.startsWith(QLatin1Char('$')) ? DisplayMoney(found.mid(1).toDouble()) : DisplayDecimals(found));
            from = m.capturedEnd();
        }
        value = shown + value.mid(from);
        return lead + DisplayText(trimmed.left(at)) + mark + DisplayText(value) + tail;
    }
    return line;
}

} // namespace

void TFbuypackage::WritePackageQuote()
{
    // The pc:: is needed: inside the class the plain name means this method.
    QStringList lines = pc::WritePackageQuote(ws_.CurrentProject(), ws_.WorkingLib, &ws_.WorkingParts, LaidTileCount(ws_));
    for (QString& line : lines)
        line = ShownQuoteLine(line);
    Memo_quote->setPlainText(lines.join(QLatin1Char('\n')));
    // The message goes to the maker of the library's tiles, by the name the user knows.
    const TTileLibHeader& h = ws_.WorkingLib.Header;
    // The brand stands in when the manufacturer is blank.
    const QString supplier = !h.Manufacturer.ToQString().trimmed().isEmpty() ? h.Manufacturer.ToQString().trimmed()
                                                                            : h.Brand.ToQString().trimmed();
    // A label holding a supplier's name is composed here, so translation by key is switched on
    // only for the fixed caption.
    SetTranslate(Label_message, supplier.isEmpty());
    if (supplier.isEmpty())
        SetKeyText(Label_message, QStringLiteral("FBuyP_Message to Varnholt"));
    else
        Label_message->setText(DisplayText(QStringLiteral("Short message to %1")).arg(supplier));
    RenameControls(this); // the message box is named after its label
}

} // namespace pc
