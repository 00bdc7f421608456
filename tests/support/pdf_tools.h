#pragma once
// PDF files read as a reader sees them, through poppler's tools: the page
// count and size (pdfinfo), the words and their places (pdftotext -bbox)
// and a page printed to pixels (pdftoppm).

#include "program_runner.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace testsupport::pdftools {

// Runs a tool and expects it to succeed.
testsupport::ProgramResult RunTool(const QString& program, const QStringList& args);

struct PdfInfo {
    int Pages = 0;
    double Width = 0, Height = 0; // of page 1, in points
};
PdfInfo Info(const QString& pdf);

// One page printed at dpi pixels per inch (pdftoppm), into prefix.png.
QImage Render(const QString& pdf, int page, int dpi, const QString& prefix);

struct Word {
    QString Text;
    double X = 0, Y = 0; // centre, points from the top-left corner
    QRectF Box;
};
// The words of one page with their places (pdftotext -bbox).
QList<Word> Words(const QString& pdf, int page);
QList<Word> WordsNamed(const QList<Word>& words, const QString& text);

} // namespace testsupport::pdftools
