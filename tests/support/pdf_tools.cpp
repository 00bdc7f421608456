/*
 * Turns a PDF into values a test can compare by running poppler's command-line tools and parsing
 * what they print or write. Info, Render and Words all go through RunTool, which records a test
 * failure on a non-zero exit but still returns, so they carry on with whatever output there is.
 * WordsNamed filters a list already read and runs nothing.
 */
#include "pdf_tools.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace testsupport::pdftools {

testsupport::ProgramResult RunTool(const QString& program, const QStringList& args)
{
    const testsupport::ProgramResult r = testsupport::RunPrograms(program, {args}).first();
    EXPECT_EQ(r.ExitCode, 0) << program.toStdString() << ": " << r.Err.toStdString();
    return r;
}

PdfInfo Info(const QString& pdf)
{
    const QString out = RunTool(QStringLiteral("pdfinfo"), {pdf}).Out;
    PdfInfo info;
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(out);
    EXPECT_TRUE(pages.hasMatch() && size.hasMatch()) << out.toStdString();
    // Without a match captured() is empty, so these become 0 and the test goes on.
    info.Pages = pages.captured(1).toInt();
    info.Width = size.captured(1).toDouble();
    info.Height = size.captured(2).toDouble();
    return info;
}

QImage Render(const QString& pdf, int page, int dpi, const QString& prefix)
{
    // Equal -f and -l limit the run to one page; -singlefile keeps the page number out of the file
    // name, so prefix + ".png" finds it.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                     QString::number(page), QStringLiteral("-l"), QString::number(page),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

QList<Word> Words(const QString& pdf, int page)
{
    // The final "-" sends the HTML to standard output, hence into Out.
    const QString html =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")})
            .Out;
    QList<Word> words;
    const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        // A box from (10, 20) to (30, 28) gives the centre (20, 24).
        words.append({m.captured(5), box.center().x(), box.center().y(), box});
    }
    return words;
}

QList<Word> WordsNamed(const QList<Word>& words, const QString& text)
{
    QList<Word> out;
    // Whole words only, case-sensitive, in their original order.
    for (const Word& w : words)
        if (w.Text == text)
            out << w;
    return out;
}

} // namespace testsupport::pdftools
