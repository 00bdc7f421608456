// Build-time generator of the program's icon: a pebble laid from rounded
// tiles, written as an SVG file and as PNG pictures of the usual icon sizes.
// Both are drawn from one list of tiles, so every size shows the same design.
//
//   make_icons OUT_FOLDER
// writes OUT_FOLDER/scalable/apps/pebblecraft.svg and
// OUT_FOLDER/<N>x<N>/apps/pebblecraft.png for every size N.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kCanvas = 512;    // the design's own units: the SVG view box and the largest PNG
constexpr int kGrid = 9;         // cells per row and column
constexpr double kCell = 54.0;   // cell pitch
constexpr double kGap = 6.0;     // space between neighbouring tiles
constexpr double kRadius = 13.0; // corner radius of a tile
const int kPngSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

struct Tile {
    QRectF Rect;
    QColor Color;
};

// A small deterministic scatter of the tiles' shades, as real glazed tiles vary.
double Scatter(int col, int row)
{
    unsigned h = unsigned(col * 73856093) ^ unsigned(row * 19349663);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return double(h % 1000) / 1000.0 - 0.5; // -0.5 .. 0.5
}

// The cells whose centres lie inside a slightly tilted oval make the pebble;
// the stone is lit from the top left, and three warm tiles are set in it.
QList<Tile> IconTiles()
{
    const double cx = kCanvas / 2.0, cy = kCanvas / 2.0;
    const double rx = 236.0, ry = 176.0;
    const double tilt = -0.22; // radians
    QList<Tile> tiles;
    double top = kCanvas, bottom = 0;
    for (int row = 0; row < kGrid; ++row) {
        for (int col = 0; col < kGrid; ++col) {
            const double x = (kCanvas - kGrid * kCell) / 2.0 + (col + 0.5) * kCell;
            const double y = (kCanvas - kGrid * kCell) / 2.0 + (row + 0.5) * kCell;
            const double u = (x - cx) * std::cos(tilt) + (y - cy) * std::sin(tilt);
            const double v = -(x - cx) * std::sin(tilt) + (y - cy) * std::cos(tilt);
            if ((u / rx) * (u / rx) + (v / ry) * (v / ry) > 1.0)
                continue;
            const bool accent = (col == 5 && row == 3) || (col == 6 && row == 3) || (col == 5 && row == 4) ||
                                (col == 4 && row == 5);
            // 0 at the top left of the stone, 1 at the bottom right.
            const double light = std::clamp(((x - cx) + (y - cy)) / (2.0 * 0.8 * rx) + 0.5, 0.0, 1.0);
            QColor colour;
            if (accent)
                colour = QColor::fromHslF(18.0 / 360.0, 0.62, 0.56 - 0.10 * light + 0.03 * Scatter(col, row));
            else
                colour = QColor::fromHslF(192.0 / 360.0, 0.22 + 0.06 * Scatter(row, col),
                                          0.74 - 0.36 * light + 0.06 * Scatter(col, row));
            const QRectF r(x - kCell / 2 + kGap / 2, y - kCell / 2 + kGap / 2, kCell - kGap, kCell - kGap);
            tiles.append({r, colour.toRgb()});
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.bottom());
        }
    }
    // The stone sits in the middle of the picture.
    const double shift = std::round((kCanvas - top - bottom) / 2.0);
    for (Tile& t : tiles)
        t.Rect.translate(0, shift);
    return tiles;
}

QString Number(double v) { return QString::number(v, 'g', 6); }

bool WriteSvg(const QList<Tile>& tiles, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kCanvas << "\" height=\"" << kCanvas
        << "\" viewBox=\"0 0 " << kCanvas << ' ' << kCanvas << "\">\n"
        << "  <title>Pebblecraft</title>\n";
    for (const Tile& t : tiles)
        out << "  <rect x=\"" << Number(t.Rect.x()) << "\" y=\"" << Number(t.Rect.y()) << "\" width=\""
            << Number(t.Rect.width()) << "\" height=\"" << Number(t.Rect.height()) << "\" rx=\"" << Number(kRadius)
            << "\" fill=\"" << t.Color.name(QColor::HexRgb) << "\"/>\n";
    out << "</svg>\n";
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFile::NoError;
}

QImage DrawPng(const QList<Tile>& tiles, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.scale(double(size) / kCanvas, double(size) / kCanvas);
    for (const Tile& t : tiles) {
        p.setBrush(t.Color);
        p.drawRoundedRect(t.Rect, kRadius, kRadius);
    }
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUT_FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QList<Tile> tiles = IconTiles();

    const QString svgFolder = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(svgFolder) || !WriteSvg(tiles, svgFolder + QStringLiteral("/pebblecraft.svg"))) {
        std::fprintf(stderr, "make_icons: cannot write the SVG icon into %s\n", qPrintable(svgFolder));
        return 1;
    }
    for (int size : kPngSizes) {
        const QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + QStringLiteral("/pebblecraft.png");
        if (!QDir().mkpath(folder) || !DrawPng(tiles, size).save(file, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
