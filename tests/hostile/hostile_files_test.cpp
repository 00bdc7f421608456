// Files from outside: every kind of file the program reads, crafted the way a
// broken disk, another version or a hostile sender would leave it, and
// loaded through the desktop program's path (the core functions its windows
// call) and the command-line program's path (the built pebblecraft-cli).
// Each is refused with a message naming the file and the reason, or handled
// with the result the table names; nothing crashes, and a refusal leaves
// everything that was loaded as it was.

#include "common/file_io.h"
#include "engine/crop.h"
#include "engine/drawing.h"
#include "engine/pipeline.h"
#include "engine/project_file.h"
#include "engine/workspace.h"
#include "library_fixtures.h"
#include "outputs/brief.h"
#include "outputs/workplan.h"
#include "patterns/pattern.h"
#include "program_runner.h"
#include "test_support.h"
#include "tilelib/library_save.h"
#include "tilelib/maps.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace pc;
using testsupport::ReadAt;
using testsupport::WriteAt;

namespace {

// The not-a-number and infinity values reach the crafted files as raw floats through Put, and
// kIntMax and kIntMin are the ends of the int32 fields. They are the values at which a range check
// written as a plain comparison, or a sum or product of two fields, most easily goes wrong.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
// Opaque white. OnlyGapColour and the pixel checks of the damaged project cells tell "no tile
// drawn" from "tile drawn" by this colour, so the tiles of the good library must not be white
// where those checks look.
constexpr TAlphaColor kGapColour = 0xFFFFFFFF;

QString CliPath() { return QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/pebblecraft-cli"); }

// ------------------------------------------------------------------ good files

// The good files every crafted file starts from: a library of six tiles, a
// picture, and a project of 5 x 4 cells made from them and saved.
struct GoodFiles {
    // Every path below points into this folder, so it must live as long as the cases do. Good()
    // keeps the one GoodFiles object for the whole run for that reason.
    testsupport::TempFolder Tmp;
    QString Library;       // library folder
    QByteArray LibraryFile; // its tilelib.dat
    QString Picture;       // a PNG
    QByteArray Png, Jpeg;
    QString Project;       // project folder holding p.fmp, its library and side pictures
    // Keeping the head spares holding a copy of the whole 52002936-byte project file.
    // CraftedProject edits these bytes and gets the zero tail back by growing the file, so an edit
    // can reach fields up to the last used column but not beyond it.
    QByteArray ProjectHead; // p.fmp up to its last used column; every byte after it is zero
};

// A mosaic is 60 x 50 mm of 10 mm tiles with 1 mm gaps: 5 x 4 cells of 8 pixels.
MakeMosaicSettings SmallMosaic(const TPatternRec& pattern, const QImage& picture)
{
    // A tile and its gap take 10 + 1 = 11 mm, so 60 mm holds 5 columns and 50 mm holds 4 rows. At
    // 8 pixels a cell the mosaic is 40 x 32 pixels. Several messages in the table quote these
    // numbers, such as "1001 x 4 cells" and "-40 x 32 pixels", so a change here means changing
    // them too.
    MakeMosaicSettings s;
    s.Library.Selected = 0;
    // The zeroing has to come before the pattern is assigned, or it would wipe the pattern. It
    // gives every project field not set here a known value.
    std::memset(static_cast<void*>(&s.Project), 0, sizeof s.Project);
    s.Project.Pattern = pattern;
    s.Width = 60;
    s.Height = 50;
    s.Gap = 1;
    s.GapColor = kGapColour;
    // The crop is asked for in the proportions of the tiled area, 5 x 11 = 55 by 4 x 11 = 44, not
    // those of the 60 x 50 outline, which includes a margin that holds no whole cell.
    s.Crop = ResetCropRect(picture.width(), picture.height(), 55, 44);
    return s;
}

QImage PictureToMatch()
{
    // The picture has a red upper left quarter, a yellow lower right quarter and blue in the other
    // two, so matching has distinct areas to work on. Good() and WorkspaceWithGoodLibrary both
    // draw it here, which gives the saved project and the workspaces the same source.
    QImage img = testsupport::solidImage(120, 100, 0xFF3060C0);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 60, 50), QColor(220, 40, 30));
    p.fillRect(QRect(60, 50, 60, 50), QColor(240, 240, 60));
    return img;
}

const GoodFiles& Good()
{
    // The lambda runs once, on the first call, and later calls return the same object. It uses
    // EXPECT and not ASSERT because a fatal assertion returns without a value, which a lambda
    // returning a pointer cannot do. The test therefore checks afterwards that ProjectHead was
    // filled.
    static GoodFiles* files = [] {
        auto* g = new GoodFiles;
        const testsupport::TestLibrary lib =
            testsupport::MakeTestLibrary(QStringLiteral("good"), testsupport::DistinctColors(6), 8);
        g->Library = g->Tmp.file("good-lib");
        const TTileLibHeader header = testsupport::SaveTestLibrary(g->Library, lib);
        g->LibraryFile = testsupport::readAll(TileLibFileName(g->Library));

        const QImage picture = PictureToMatch();
        g->Picture = g->Tmp.file("picture.png");
        EXPECT_TRUE(SaveImageAtomic(picture, g->Picture).ok());
        g->Png = testsupport::readAll(g->Picture);
        EXPECT_TRUE(EncodeImage(picture, "x.jpg", g->Jpeg).ok());

        Workspace ws;
        ws.Start(g->Tmp.file("program"), g->Tmp.file("documents"));
        // SmallMosaic selects library 0, so the good library is listed as the single entry before
        // MakeMosaic is called.
        ws.SetListedLibraries({header});
        ws.SourcePicture = picture;
        EXPECT_TRUE(Ok(MakeMosaic(ws, SmallMosaic(DefaultPattern(), picture))));
        g->Project = g->Tmp.file("good-project");
        EXPECT_TRUE(Ok(SaveProjectFolder(ws, g->Project + "/p.fmp", true)));
        const QByteArray file = testsupport::readAll(g->Project + "/p.fmp");
        // The grid is stored column by column, each column kMaxGridRows cells long even when the
        // mosaic has 4 rows. The used part therefore ends after GridCols whole columns, here 5 x
        // kMaxGridRows cells past the start of CellGrid.
        const qsizetype used = qsizetype(offsetof(TRenderState, CellGrid)) +
                               qsizetype(ws.RenderState->GridCols) * kMaxGridRows * qsizetype(sizeof(TCellRec));
        EXPECT_EQ(file.size(), kProjectFileSize);
        // This proves what CraftedProject relies on: the tail that is dropped here holds nothing
        // but zero bytes, so growing the file recreates it exactly. If saving ever wrote something
        // behind the last used column, the crafted projects would differ from the good one in more
        // than their edit.
        EXPECT_EQ(file.mid(used).count('\0'), file.size() - used);
        g->ProjectHead = file.left(used);
        return g;
    }();
    return *files;
}

// ------------------------------------------------------------------ crafting

template <typename T>
void Put(QByteArray& bytes, size_t offset, T value)
{
    // The type of the value decides how many bytes are written. Callers name int32_t for integer
    // fields and pass float literals for float fields; a plain -10.0 would be a double and spill
    // over into the field behind.
    WriteAt<T>(bytes, qsizetype(offset), value);
}

// The three kinds of offset below are counted from the start of the file, because a library file
// and a project file are the raw bytes of TTileLib and TRenderState. Being constexpr on offsetof,
// they follow the records when a field moves.
constexpr size_t TileAt(int i, size_t field) { return offsetof(TTileLib, Tiles) + size_t(i) * sizeof(TTileRec) + field; }
constexpr size_t ProjectAt(size_t field) { return offsetof(TRenderState, CurrentProject) + field; }
constexpr size_t ProjectPatternAt(size_t field) { return ProjectAt(offsetof(TMosaicProject, Pattern) + field); }
constexpr size_t CellAt(int c, int r, size_t field)
{
    // The column is the slow index: cell (4, 3) lies 4 x kMaxGridRows + 3 records behind the start
    // of CellGrid. Swapping c and r would still hit a valid place in the file, but a different
    // cell.
    return offsetof(TRenderState, CellGrid) + (size_t(c) * kMaxGridRows + size_t(r)) * sizeof(TCellRec) + field;
}

QByteArray PatternBytes(const TPatternRec& p) { return testsupport::RecordBytes(p); }

TPatternRec Brick()
{
    // Rows alternate with a period of 2, and the second row, Cells[1][0], is shifted by 0.5. Cases
    // that need a cell beyond Cells[0][0] to be in use start from this pattern; those that damage
    // an unused cell do so to show that it is ignored.
    TPatternRec p = DefaultPattern();
    p.PeriodRows = 2;
    p.Cells[1][0].OffsetX = 0.5;
    return p;
}

// The library folder with its tilelib.dat changed by edit.
QString CraftedLibrary(const QString& folder, const std::function<void(QByteArray&)>& edit)
{
    // The folder must exist before the copying, since QFile::copy does not create it. The good
    // tilelib.dat is copied along with the map pictures and then replaced by the edited bytes, so
    // the edit is the sole difference from a library that loads.
    QDir().mkpath(folder);
    for (const QString& name : QDir(Good().Library).entryList(QDir::Files))
        QFile::copy(JoinPath(Good().Library, name), JoinPath(folder, name));
    // A QByteArray shares its data until it is written to, so edit changes this copy and leaves
    // the bytes held by Good() as they are for the next case.
    QByteArray bytes = Good().LibraryFile;
    edit(bytes);
    testsupport::writeAll(TileLibFileName(folder), bytes);
    return folder;
}

// A copy of the good project in folder with p.fmp's used head changed by
// edit; the file is then zero-filled (sparsely) to the given size.
QString CraftedProject(const QString& folder, const std::function<void(QByteArray&)>& edit,
                       qint64 size = kProjectFileSize)
{
    // All files beside p.fmp are copied unchanged, so a project case fails or loads because of its
    // edit and not because a library or side picture is absent.
    QDir().mkpath(folder);
    for (const QString& name : QDir(Good().Project).entryList(QDir::Files))
        if (name != QLatin1String("p.fmp"))
            QFile::copy(JoinPath(Good().Project, name), JoinPath(folder, name));
    QByteArray bytes = Good().ProjectHead;
    edit(bytes);
    const QString file = JoinPath(folder, "p.fmp");
    testsupport::writeAll(file, bytes);
    // The file is grown, never cut, here. A case that wants a short file truncates the bytes in
    // edit and passes a size no larger than what is left: 1000 and 1000 leave the file at 1000
    // bytes. With the default size, truncating in edit alone would be undone by this resize.
    if (size > bytes.size())
        QFile(file).resize(size);
    return file;
}

QString Write(const QString& file, const QByteArray& bytes)
{
    testsupport::writeAll(file, bytes);
    return file;
}

quint32 Crc32(const QByteArray& bytes)
{
    // This is the CRC-32 that PNG chunks carry, computed bit by bit from the low end. It starts
    // with all bits set and is inverted at the end, as PNG requires. A correct checksum matters
    // because a decoder may otherwise reject the header for its checksum before it looks at the
    // size under test.
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // Without the cast, a char of 0x80 or more could be sign-extended and flip the upper 24
        // bits as well. In the loop, 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied without a branch.
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header declares the size; it holds almost no picture data.
QByteArray PngClaiming(quint32 w, quint32 h)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // A chunk is a big-endian length, a four-letter type, the data and a checksum. The length
    // counts the data alone, while the checksum covers type and data together, which is why body
    // is built first. For IEND the data is empty and the length 0.
    auto chunk = [&](const char* type, const QByteArray& data) {
        QByteArray body = QByteArray(type) + data;
        char be[4];
        qToBigEndian(quint32(data.size()), be);
        png += QByteArray(be, 4) + body;
        qToBigEndian(Crc32(body), be);
        png += QByteArray(be, 4);
    };
    // The header data has 13 bytes: width, height, then five single bytes. The three left at zero
    // select the standard compression, the standard filtering and no interlacing, so the claimed
    // size is the one unusual thing about the header.
    QByteArray ihdr(13, '\0');
    qToBigEndian(w, ihdr.data());
    qToBigEndian(h, ihdr.data() + 4);
    ihdr[8] = 8; // bits per channel
    ihdr[9] = 6; // RGBA
    chunk("IHDR", ihdr);
    // qCompress puts its own 4-byte length in front of the zlib stream, which PNG does not have,
    // so mid(4) drops it. The 64 bytes do not fill even one row: at 20000 RGBA pixels a row takes
    // 80001 bytes with its filter byte.
    chunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)); // a zlib stream of the first few bytes
    chunk("IEND", QByteArray());
    return png;
}

// A 24-bit BMP whose header declares the size, followed by a few pixels.
QByteArray BmpClaiming(qint32 w, qint32 h)
{
    // 54 bytes are the 14-byte file header and the 40-byte picture header; the 64 behind them hold
    // 21 pixels of three bytes. Fields not written stay zero, which for the compression field
    // means plain pixels. A claim of 12000 x 9000 is 108 million pixels, just over the limit of
    // 100 megapixels.
    QByteArray bmp(54 + 64, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    WriteAt<quint32>(bmp, 2, quint32(bmp.size()));
    WriteAt<quint32>(bmp, 10, 54);
    WriteAt<quint32>(bmp, 14, 40);
    WriteAt<qint32>(bmp, 18, w);
    WriteAt<qint32>(bmp, 22, h);
    WriteAt<quint16>(bmp, 26, 1);
    WriteAt<quint16>(bmp, 28, 24);
    return bmp;
}

// ------------------------------------------------------------------ the table

enum class Kind { Library, Pattern, Project, Picture };

// The result also fixes what the command line must do. Loaded needs exit code 0 and a written
// picture. Unusable needs exit code 1 and no picture, and its message need not name the file.
// Refused needs the same with the file named, except for a pattern, where the run goes on with the
// plain grid.
enum class Result {
    Refused,  // the reader refuses the file: a message naming it, nothing changed (a pattern on the
              // command line: the mosaic is made on the plain grid, as the wizard then does)
    Unusable, // the file is read, but what it describes cannot be made: a message, nothing changed
    Loaded,   // read and used; Says, when given, is a warning shown with it
};

struct Case {
    const char* Name;
    // Chooses the desktop function, the command-line arguments and the workspace the case runs in.
    Kind Of;
    // Writes the crafted file(s) into an empty folder; returns what is opened
    // (a library folder, a pattern, project or picture file).
    std::function<QString(const QString& folder)> Make;
    Result Expect;
    // Searched for as a part of the desktop message and of the command line's error output, so the
    // wording must fit both. The empty default is found in any text and so asks for nothing.
    const char* Says = "";
    // Further checks of the desktop program's workspace after a load.
    std::function<void(const Workspace&)> Check = {};
    // The file the refusal names, when it is not the one opened.
    const char* Names = nullptr;
};

std::function<QString(const QString&)> Library(std::function<void(QByteArray&)> edit)
{
    // The library gets a subfolder of its own because the desktop path later renames it away,
    // while the command line's out.png stays in the case folder. The edit is captured by value
    // since it runs long after this call has returned.
    return [edit](const QString& folder) { return CraftedLibrary(JoinPath(folder, "lib"), edit); };
}

std::function<QString(const QString&)> LibraryPicture(const char* name, QByteArray bytes)
{
    // The library file itself stays good and one of its map pictures is replaced. The name is
    // captured as a bare pointer, so it must be a string literal or something else that outlives
    // the table.
    return [name, bytes](const QString& folder) {
        const QString lib = CraftedLibrary(JoinPath(folder, "lib"), [](QByteArray&) {});
        Write(JoinPath(lib, name), bytes);
        return lib;
    };
}

std::function<QString(const QString&)> Pattern(std::function<void(TPatternRec&)> edit, int keep = kPatternFileSize,
                                                QByteArray tail = {})
{
    // The file is the first keep bytes of the record followed by tail. A keep of 0 gives an empty
    // file, and offsetof(TPatternRec, Cells) one that ends before the first cell; both are
    // expected to load.
    return [edit, keep, tail](const QString& folder) {
        TPatternRec p = DefaultPattern();
        // The edit works on the record and not on file bytes. Of the two huge scales in the table,
        // 1e300 is above the largest float, about 3.4e38, and is refused, while 1e30 still fits a
        // float and is accepted although it puts cells far outside the picture.
        edit(p);
        return Write(JoinPath(folder, "x.pat"), PatternBytes(p).left(keep) + tail);
    };
}

std::function<QString(const QString&)> Project(std::function<void(QByteArray&)> edit,
                                                qint64 size = kProjectFileSize)
{
    // The size is passed separately because edit sees the used head alone; the length of the
    // finished file is set after it.
    return [edit, size](const QString& folder) { return CraftedProject(folder, edit, size); };
}

// The good project with its library file changed by edit.
std::function<QString(const QString&)> ProjectWithLibrary(std::function<void(QByteArray&)> edit)
{
    // A project keeps its library in its own folder, beside p.fmp. The project file stays
    // untouched here, so a refusal must come from reading the library and name tilelib.dat.
    return [edit](const QString& folder) {
        const QString file = CraftedProject(folder, [](QByteArray&) {});
        QByteArray lib = Good().LibraryFile;
        edit(lib);
        Write(TileLibFileName(folder), lib);
        return file;
    };
}

std::function<QString(const QString&)> Picture(const char* name, std::function<QByteArray()> bytes)
{
    // The bytes come from a function so that Good() is asked when the file is written, not while
    // the table is being built.
    return [name, bytes](const QString& folder) { return Write(JoinPath(folder, name), bytes()); };
}

// Every pixel of the mosaic shows the gap colour: no tile was drawn.
void OnlyGapColour(const Workspace& ws)
{
    // Checked first because a null picture would otherwise be compared with an image of 0 x 0
    // pixels. The assertion leaves this function alone; the case loop goes on.
    ASSERT_FALSE(ws.MosaicPicture.isNull());
    EXPECT_TRUE(testsupport::SamePixels(ws.MosaicPicture,
                                        testsupport::solidImage(ws.MosaicPicture.width(),
                                                                ws.MosaicPicture.height(), kGapColour)));
}

const std::vector<Case>& Cases()
{
    // The expected texts quote the good values next to the damaged one: tiles of 10 x 10 mm, cells
    // of 8 x 8 pixels, a grid of 5 x 4. The fields of an entry are positional, so one that sets
    // Names has to pass {} for Check when it has none.
    static const std::vector<Case> cases = {
        // ---- tile libraries ("tilelib.dat" and its pictures)
        {"library truncated to 1000 bytes", Kind::Library, Library([](QByteArray& b) { b.truncate(1000); }),
         Result::Refused, "it holds 1000 bytes"},
        {"library truncated inside its header", Kind::Library, Library([](QByteArray& b) { b.truncate(300); }),
         Result::Refused, "it holds 300 bytes"},
        {"library with 4096 bytes too many", Kind::Library,
         Library([](QByteArray& b) { b += QByteArray(4096, '\x5a'); }), Result::Loaded},
        {"library tile width NaN", Kind::Library,
         Library([](QByteArray& b) { Put(b, offsetof(TTileLibHeader, TileWidth), kNaN); }), Result::Refused,
         "is damaged: its tile size nan x 10 is not a positive size"},
        {"library tile height infinite", Kind::Library,
         Library([](QByteArray& b) { Put(b, offsetof(TTileLibHeader, TileHeight), kInf); }), Result::Refused,
         "is damaged: its tile size 10 x inf is not a positive size"},
        {"library tile width 0 and height negative", Kind::Library,
         Library([](QByteArray& b) {
             // Both sides are damaged in one case, and the message has to show both values, "0 x
             // -10".
             Put(b, offsetof(TTileLibHeader, TileWidth), 0.0f);
             Put(b, offsetof(TTileLibHeader, TileHeight), -10.0f);
         }),
         Result::Refused, "is damaged: its tile size 0 x -10 is not a positive size"},
        {"library costs NaN and weight infinite", Kind::Library,
         Library([](QByteArray& b) {
             // Damaged costs do not make a library unusable. The infinite weight is not looked at
             // afterwards; the case asks that the library still loads and the brief can be
             // written.
             Put(b, offsetof(TTileLibHeader, CostRaw), kNaN);
             Put(b, offsetof(TTileLibHeader, CostFinish), -kInf);
             Put(b, offsetof(TTileLibHeader, Weight), kInf);
         }),
         Result::Loaded, "",
         [](const Workspace& ws) {
             // count compares whole lines, with the spaces at both ends. Two lines are expected,
             // one for each of the two damaged costs.
             const QStringList brief = WriteProjectBrief(ws.CurrentProject(), ws.WorkingLib);
             EXPECT_EQ(brief.count(" No price info "), 2) << brief.join('\n').toStdString();
         }},
        {"library TileCount -1", Kind::Library,
         Library([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLib, TileCount), -1); }), Result::Refused,
         "claims -1 tiles"},
        {"library TileCount 2147483647", Kind::Library,
         Library([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLib, TileCount), kIntMax); }),
         Result::Refused, "claims 2147483647 tiles"},
        {"library TileCount 5000", Kind::Library,
         Library([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLib, TileCount), 5000); }), Result::Refused,
         "claims 5000 tiles"},
        {"library TileCount 1001 with empty slots", Kind::Library,
         Library([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLib, TileCount), 1001); }), Result::Loaded, "",
         [](const Workspace& ws) {
             // A count of 1001 is accepted where 5000 is refused. The slots behind the six real
             // tiles hold no enabled tile, so the picker counts them in its total but not among
             // the enabled ones.
             EXPECT_EQ(ws.WorkingLib.TileCount, 1001);
             QImage view;
             EXPECT_EQ(DrawPickerView(ws.WorkingLib, view, ws.PickerMap), "Enable : 6 / Total : 1001");
         }},
        {"library cell pixel size 0", Kind::Library,
         Library([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLibHeader, CellWidthPx), 0); }),
         Result::Refused, "cell pixel size 0 x 8 is outside 1 to 80"},
        {"library cell pixel size 81", Kind::Library,
         Library([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLibHeader, CellHeightPx), 81); }),
         Result::Refused, "cell pixel size 8 x 81 is outside 1 to 80"},
        {"library cell pixel size negative", Kind::Library,
         Library([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLibHeader, CellHeightPx), kIntMin); }),
         Result::Refused, "cell pixel size 8 x -2147483648"},
        {"library tiles whose map positions point outside the maps", Kind::Library,
         Library([](QByteArray& b) {
             // Column and row are read in pairs, tile 0 getting 5000 and 0. The pairs cover too
             // large, negative and both int32 ends; the last two break the row alone. At 8 pixels
             // a cell, column 2147483647 would start at pixel 17179869176, beyond int32. All six
             // tiles must be damaged, since one drawable tile would break the gap colour check.
             const int32_t cols[] = {5000, -3, kIntMax, kIntMin, 0, 79};
             const int32_t rows[] = {0, 0, kIntMax, kIntMin, -1, 100000};
             for (int i = 0; i < 6; ++i) {
                 Put(b, TileAt(i, offsetof(TTileRec, MapCol)), cols[i]);
                 Put(b, TileAt(i, offsetof(TTileRec, MapRow)), rows[i]);
             }
         }),
         Result::Loaded, "", OnlyGapColour},
        {"library tiles whose source rectangles lie outside the source map", Kind::Library,
         Library([](QByteArray& b) {
             // The rectangles cover negative, far away, reversed and empty areas. The fourth runs
             // from kIntMin to kIntMax, a span of 4294967295 that does not fit an int32. The case
             // requires the mosaic to be made and says nothing about how it looks.
             const TRectI rects[] = {{-100, -100, 0, 0},     {8000, 0, 8100, 100},   {50, 50, 10, 10},
                                     {kIntMin, 0, kIntMax, 100}, {0, 0, 0, 0},       {kIntMax - 5, 0, kIntMax, 5}};
             for (int i = 0; i < 6; ++i)
                 Put(b, TileAt(i, offsetof(TTileRec, SourceRect)), rects[i]);
         }),
         Result::Loaded},
        {"library name whose length byte says 255 in a 50-byte field", Kind::Library,
         Library([](QByteArray& b) {
             // The field is a length byte followed by 50 characters. All 50 are filled, so a
             // reader that believed the 255 would return more than 50 characters and fail the
             // comparison, as would one that stopped early.
             const size_t at = offsetof(TTileLibHeader, LibName);
             b[qsizetype(at)] = char(255);
             for (int k = 1; k <= 50; ++k)
                 b[qsizetype(at) + k] = 'N';
         }),
         Result::Loaded, "",
         [](const Workspace& ws) {
             EXPECT_EQ(ws.WorkingLib.Header.LibName.ToQString(), QString(50, 'N'));
             EXPECT_EQ(TileLibInfo(ws.WorkingLib.Header).first(), "-= " + QString(50, 'N') + " =-");
         }},
        {"tile short name whose length byte says 255 in a 50-byte field", Kind::Library,
         Library([](QByteArray& b) {
             // The same length check for a name inside a tile record, where the bytes behind the
             // field belong to the rest of the tile.
             const size_t at = TileAt(0, offsetof(TTileRec, ShortName));
             b[qsizetype(at)] = char(255);
             for (int k = 1; k <= 50; ++k)
                 b[qsizetype(at) + k] = 'T';
         }),
         Result::Loaded, "",
         [](const Workspace& ws) {
             EXPECT_EQ(ws.WorkingLib.Tiles[0].ShortName.ToQString(), QString(50, 'T'));
         }},
        {"library with an unknown shape code", Kind::Library,
         Library([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLibHeader, Shape), 99); }), Result::Loaded, "",
         OnlyGapColour},
        {"library whose srcmap.bmp is not a picture", Kind::Library,
         LibraryPicture("srcmap.bmp", QByteArray("BM but no picture follows")), Result::Refused, "Cannot open",
         {}, "srcmap.bmp"},
        {"library whose fastmap.bmp claims 12000 x 9000 pixels", Kind::Library,
         LibraryPicture("fastmap.bmp", BmpClaiming(12000, 9000)), Result::Refused,
         "12000 x 9000 pixels, more than the 100 megapixels", {}, "fastmap.bmp"},

        // ---- pattern files
        {"pattern file empty", Kind::Pattern, Pattern([](TPatternRec&) {}, 0), Result::Loaded},
        {"pattern truncated after its periods", Kind::Pattern,
         Pattern([](TPatternRec& p) { p = Brick(); }, offsetof(TPatternRec, Cells)), Result::Loaded},
        {"pattern with 1000 bytes too many", Kind::Pattern,
         Pattern([](TPatternRec& p) { p = Brick(); }, kPatternFileSize, QByteArray(1000, '\xff')), Result::Loaded},
        {"pattern step factor NaN", Kind::Pattern, Pattern([](TPatternRec& p) { p.StepFactorX = kNaN; }),
         Result::Refused, "its column step factor nan is not a positive number"},
        {"pattern step factor infinite", Kind::Pattern, Pattern([](TPatternRec& p) { p.StepFactorY = kInf; }),
         Result::Refused, "its row step factor inf is not a positive number"},
        {"pattern step factor negative", Kind::Pattern, Pattern([](TPatternRec& p) { p.StepFactorX = -1.0f; }),
         Result::Refused, "its column step factor -1 is not a positive number"},
        {"pattern period 0", Kind::Pattern, Pattern([](TPatternRec& p) { p.PeriodCols = 0; }), Result::Refused,
         "its column period 0 is outside 1 to 8"},
        {"pattern period 9", Kind::Pattern, Pattern([](TPatternRec& p) { p.PeriodRows = 9; }), Result::Refused,
         "its row period 9 is outside 1 to 8"},
        {"pattern period -2147483648", Kind::Pattern, Pattern([](TPatternRec& p) { p.PeriodCols = kIntMin; }),
         Result::Refused, "its column period -2147483648 is outside 1 to 8"},
        {"pattern offset NaN in a cell in use", Kind::Pattern,
         Pattern([](TPatternRec& p) {
             // Brick has two rows in its period, so Cells[1][0] takes part in the layout and its
             // value has to be finite.
             p = Brick();
             p.Cells[1][0].OffsetX = std::nan("");
         }),
         Result::Refused, "a cell's scale or offset is not a finite number"},
        {"pattern offset NaN in a cell outside the period", Kind::Pattern,
         Pattern([](TPatternRec& p) {
             // Cells[5][3] lies outside the period of 2 rows, so its value is not used and must
             // not lead to a refusal.
             p = Brick();
             p.Cells[5][3].OffsetX = std::nan("");
         }),
         Result::Loaded},
        {"pattern scale beyond single precision", Kind::Pattern,
         Pattern([](TPatternRec& p) { p.Cells[0][0].ScaleX = 1e300; }), Result::Refused,
         "a cell's scale or offset is not a finite number"},
        {"pattern scale that places cells far outside the picture", Kind::Pattern,
         Pattern([](TPatternRec& p) { p.Cells[0][0].ScaleX = 1e30; }), Result::Loaded},
        {"pattern step factor tiny", Kind::Pattern, Pattern([](TPatternRec& p) { p.StepFactorX = 1e-30f; }),
         Result::Unusable, "The mosaic would have 2147483647 x 4 cells; at most 1000 x 1000"},
        {"pattern step factor huge", Kind::Pattern, Pattern([](TPatternRec& p) { p.StepFactorY = 1e30f; }),
         Result::Unusable, "The mosaic has no cells (5 x 0)"},

        // ---- project files (".fmp" and its folder)
        {"project truncated to 1000 bytes", Kind::Project, Project([](QByteArray& b) { b.truncate(1000); }, 1000),
         Result::Refused, "it holds 1000 bytes, a project file holds 52002936"},
        {"project one byte too long", Kind::Project, Project([](QByteArray&) {}, kProjectFileSize + 1),
         Result::Refused, "it holds 52002937 bytes"},
        {"project grid of 1001 columns", Kind::Project,
         Project([](QByteArray& b) { Put<int32_t>(b, offsetof(TRenderState, GridCols), 1001); }), Result::Refused,
         "its cell grid of 1001 x 4 cells is outside the 1000 x 1000"},
        {"project grid of -1 rows", Kind::Project,
         Project([](QByteArray& b) { Put<int32_t>(b, offsetof(TRenderState, GridRows), -1); }), Result::Refused,
         "its cell grid of 5 x -1 cells"},
        {"project of 5000 columns", Kind::Project,
         Project([](QByteArray& b) { Put<int32_t>(b, ProjectAt(offsetof(TMosaicProject, Cols)), 5000); }),
         Result::Refused, "its project has 5000 x 4 cells"},
        {"project cell size 5000 pixels", Kind::Project,
         Project([](QByteArray& b) { Put<int32_t>(b, ProjectAt(offsetof(TMosaicProject, CellWidthPx)), 5000); }),
         Result::Refused, "its cell size of 5000 x 8 pixels is not usable"},
        {"project picture width negative", Kind::Project,
         Project([](QByteArray& b) { Put<int32_t>(b, ProjectAt(offsetof(TMosaicProject, PictureWidth)), -40); }),
         Result::Refused, "its mosaic picture of -40 x 32 pixels is not possible"},
        {"project picture of 100000 x 100000 pixels", Kind::Project,
         Project([](QByteArray& b) {
             // The product is 10000000000 pixels, which does not fit an int32, so a check that
             // multiplied in 32 bits could see a small or negative number.
             Put<int32_t>(b, ProjectAt(offsetof(TMosaicProject, PictureWidth)), 100000);
             Put<int32_t>(b, ProjectAt(offsetof(TMosaicProject, PictureHeight)), 100000);
         }),
         Result::Refused, "its mosaic picture of 100000 x 100000 pixels is not possible"},
        {"project pattern period 9", Kind::Project,
         Project([](QByteArray& b) { Put<int32_t>(b, ProjectPatternAt(offsetof(TPatternRec, PeriodCols)), 9); }),
         Result::Refused, "its cell pattern is damaged"},
        {"project pattern step factor NaN", Kind::Project,
         Project([](QByteArray& b) { Put(b, ProjectPatternAt(offsetof(TPatternRec, StepFactorY)), kNaN); }),
         Result::Refused, "its cell pattern is damaged"},
        {"project gap NaN", Kind::Project,
         Project([](QByteArray& b) { Put(b, ProjectAt(offsetof(TMosaicProject, GapSize)), kNaN); }),
         Result::Loaded, "", OnlyGapColour},
        {"project cells whose tile is -1, 1001 or -2147483648", Kind::Project,
         Project([](QByteArray& b) {
             // The damaged cells are the first of the grid, the last one in use and one between
             // them. Cell (2, 1) has its matched tile damaged as well as the tile shown.
             Put<int32_t>(b, CellAt(0, 0, offsetof(TCellRec, Tile)), -1);
             Put<int32_t>(b, CellAt(4, 3, offsetof(TCellRec, Tile)), 1001);
             Put<int32_t>(b, CellAt(2, 1, offsetof(TCellRec, Tile)), kIntMin);
             Put<int32_t>(b, CellAt(2, 1, offsetof(TCellRec, MatchedTile)), kIntMax);
         }),
         Result::Loaded, "",
         [](const Workspace& ws) {
             // Those cells show the gap colour; the others their tiles.
             const QImage& m = ws.MosaicPicture;
             // Each sample lies 3 pixels into its 8-pixel cell, away from the cell's edges. Cell
             // (4, 3) is read at (35, 27). DesktopProject has already hand painted cell (1, 1) by
             // now, which is none of the cells looked at here.
             EXPECT_EQ(m.pixel(3, 3), kGapColour);
             EXPECT_EQ(m.pixel(4 * 8 + 3, 3 * 8 + 3), kGapColour);
             EXPECT_EQ(m.pixel(2 * 8 + 3, 1 * 8 + 3), kGapColour);
             EXPECT_NE(m.pixel(1 * 8 + 3, 3), kGapColour);
             EXPECT_EQ(CellAtPoint(*ws.RenderState, 4 * 8 + 4, 3 * 8 + 4), (TCellPos{4, 3}));
         }},
        {"project ID font size 2147483647", Kind::Project,
         Project([](QByteArray& b) { Put<int32_t>(b, offsetof(TRenderState, IDFontSize), kIntMax); }),
         Result::Loaded},
        {"project whose library claims 5000 tiles", Kind::Project,
         ProjectWithLibrary([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLib, TileCount), 5000); }),
         Result::Refused, "claims 5000 tiles", {}, "tilelib.dat"},
        {"project whose library has an unknown shape code", Kind::Project,
         ProjectWithLibrary([](QByteArray& b) { Put<int32_t>(b, offsetof(TTileLibHeader, Shape), 99); }),
         Result::Loaded, "tilelib.dat\" has the unknown tile shape code 99. The mosaic is drawn with the tiles"},
        {"project without its library", Kind::Project,
         [](const QString& folder) {
             // The folder is complete first and then loses its library, so the refusal has to name
             // the absent tilelib.dat and not the project that was opened.
             const QString file = CraftedProject(folder, [](QByteArray&) {});
             QFile::remove(TileLibFileName(folder));
             return file;
         },
         Result::Refused, "Cannot open", {}, "tilelib.dat"},
        {"project whose Mainimage_ready.bmp is not a picture", Kind::Project,
         [](const QString& folder) {
             // A side picture that cannot be read does not stop the load, because the cells of the
             // mosaic are enough to rebuild it. The load reports that as a warning, which Says
             // looks for.
             const QString file = CraftedProject(folder, [](QByteArray&) {});
             Write(ReadyPictureFileName(folder), QByteArray("BM nothing"));
             return file;
         },
         Result::Loaded, "The picture to match was rebuilt from the mosaic's cells"},
        {"project whose Mainimage_org.JPG is cut short", Kind::Project,
         [](const QString& folder) {
             // The first 200 bytes still start like a JPEG, so the reader meets a file that ends
             // too early and not one of an unknown kind. The load goes on and keeps the source
             // picture already in the workspace.
             const QString file = CraftedProject(folder, [](QByteArray&) {});
             Write(SourcePictureFileName(folder), Good().Jpeg.left(200));
             return file;
         },
         Result::Loaded, "The source picture was left as it was"},
        {"project in a folder whose path is over 300 bytes long", Kind::Project,
         [](const QString& folder) {
             // Three names of 100 letters and two separators make 302 characters on top of the
             // case folder. Splitting them keeps each name within the 255 that common file systems
             // allow, so the length of the whole path is what is tested.
             const QString deep = JoinPath(folder, QString(100, 'a') + "/" + QString(100, 'b') + "/" +
                                                       QString(100, 'c'));
             return CraftedProject(deep, [](QByteArray&) {});
         },
         Result::Loaded},

        // ---- pictures from outside
        {"PNG cut short", Kind::Picture, Picture("cut.png", [] { return Good().Png.left(100); }), Result::Refused,
         "Cannot open"},
        {"picture file empty", Kind::Picture, Picture("empty.png", [] { return QByteArray(); }), Result::Refused,
         "Cannot open"},
        {"PNG claiming 20000 x 20000 pixels", Kind::Picture, Picture("big.png", [] { return PngClaiming(20000, 20000); }),
         Result::Refused, "the picture is 20000 x 20000 pixels, more than the 100 megapixels"},
        {"PNG claiming 2147483647 x 2147483647 pixels", Kind::Picture,
         Picture("huge.png", [] { return PngClaiming(0x7FFFFFFF, 0x7FFFFFFF); }), Result::Refused, "Cannot open"},
        {"BMP claiming 12000 x 9000 pixels", Kind::Picture,
         Picture("big.bmp", [] { return BmpClaiming(12000, 9000); }), Result::Refused,
         "the picture is 12000 x 9000 pixels, more than the 100 megapixels"},
        {"BMP claiming 70000 x 70000 pixels (more than the decoder reads)", Kind::Picture,
         Picture("huge.bmp", [] { return BmpClaiming(70000, 70000); }), Result::Refused, "Cannot open"},
        {"BMP with a negative width", Kind::Picture, Picture("neg.bmp", [] { return BmpClaiming(-64, 8); }),
         Result::Refused, "Cannot open"},
        {"JPEG cut after its header", Kind::Picture, Picture("cut.jpg", [] { return Good().Jpeg.left(300); }),
         Result::Refused, "Cannot open"},
        {"random bytes named .jpg", Kind::Picture,
         Picture("noise.jpg", [] { return QByteArray("\xff\xd8\xff\x01 not really a JPEG at all", 30); }),
         Result::Refused, "Cannot open"},
        {"a PNG named .jpg", Kind::Picture, Picture("png.jpg", [] { return Good().Png; }), Result::Loaded},
    };
    return cases;
}

// ------------------------------------------------------------------ the desktop program's path

// The good library listed in the user's library folder of a fresh workspace.
std::unique_ptr<Workspace> WorkspaceWithGoodLibrary(const QString& documents)
{
    // The library is copied into the user's folder between Start, which sets that folder, and
    // ListTileLibs, which scans it. SmallMosaic picks entry 0 of the resulting list, so swapping
    // these steps would leave it nothing to select.
    auto ws = std::make_unique<Workspace>();
    ws->Start(JoinPath(documents, "program"), documents);
    CraftedLibrary(JoinPath(ws->Folders.UserTileLibFolder, "good"), [](QByteArray&) {});
    ws->ListTileLibs();
    ws->SourcePicture = PictureToMatch();
    return ws;
}

struct Outcome {
    bool Ok = false;
    QString Message; // the refusal, or the warnings of a load
};

// The wizard: the library list (the header of every library folder), the
// library's information lines, then Make Mosaic with the selected library.
Outcome DesktopLibrary(const Case&, const QString& folder, Workspace& ws)
{
    Outcome o;
    // The crafted library was moved in after the last scan, so the list has to be read again. The
    // folders are compared as QDir and not as text, so a different spelling of the same path still
    // matches.
    ws.ListTileLibs();
    int index = -1;
    for (int i = 0; i < ws.LibraryCount(); ++i)
        if (QDir(ws.LibraryList[i].Folder.ToQString()) == QDir(folder))
            index = i;
    if (index < 0) {
        // Not listed: the list skips a folder whose header cannot be read.
        TTileLibHeader header;
        // The list drops an unreadable library without a word, so its header is read again to get
        // the message. The read must fail: a library that is readable but not listed is an error
        // of the list. Damage outside the header, such as a wrong TileCount, passes this point and
        // is refused by MakeMosaic.
        EXPECT_FALSE(ReadTileLibHeader(TileLibFileName(folder), header).ToError(&o.Message));
        return o;
    }
    // The number of information lines must not depend on how odd the header's values are.
    EXPECT_EQ(TileLibInfo(ws.LibraryList[index]).size(), 18);
    MakeMosaicSettings settings = SmallMosaic(DefaultPattern(), ws.SourcePicture);
    settings.Library.Selected = index;
    o.Ok = MakeMosaic(ws, settings).ToError(&o.Message);
    // The results are dropped. The calls are there to show that the picker and the brief cope with
    // whatever a damaged but accepted library holds.
    if (o.Ok) {
        QImage view;
        DrawPickerView(ws.WorkingLib, view, ws.PickerMap);
        WriteProjectBrief(ws.CurrentProject(), ws.WorkingLib);
    }
    return o;
}

// The wizard's pattern click (the plain grid stays when the file is refused),
// then Make Mosaic with the good library.
Outcome DesktopPattern(const Case& c, const QString& file, Workspace& ws)
{
    Outcome o;
    TPatternRec pattern;
    const bool read = LoadPattern(file, pattern).ToError(&o.Message);
    // A refused pattern must leave exactly the plain grid, compared byte by byte, cells outside
    // the period included. Returning here means MakeMosaic is not reached, so the workspace stays
    // as the snapshot has it; a pattern that is read but gives an impossible grid fails below
    // instead.
    if (!read) {
        EXPECT_EQ(testsupport::RecordBytes(pattern), testsupport::RecordBytes(DefaultPattern())) << c.Name;
        return o;
    }
    o.Ok = MakeMosaic(ws, SmallMosaic(pattern, ws.SourcePicture)).ToError(&o.Message);
    return o;
}

// The main window's Load, then what a user does with a loaded project: a
// click on a cell, hand painting it, the numbered view, the brief, the quote
// and a workplan.
Outcome DesktopProject(const Case&, const QString& file, Workspace& ws)
{
    Outcome o;
    ProjectLoadReport report;
    o.Ok = LoadProjectFolder(ws, file, &report).ToError(&o.Message);
    if (!o.Ok)
        return o;
    // From here on the message holds the load's warnings, which is where the Says of a loaded
    // project is searched.
    o.Message = report.Warnings.join('\n');
    const TMosaicProject& p = ws.CurrentProject();
    // With cells of 8 pixels, point (12, 12) falls in cell (1, 1). Its tile is changed in the grid
    // first, because RepaintCell draws what the grid holds.
    const TCellPos cell = CellAtPoint(*ws.RenderState, 12, 12);
    ws.RenderState->Cell(cell.Col, cell.Row).Tile = 1;
    RepaintCell(ws, cell.Col, cell.Row, p);
    WriteProjectBrief(p, ws.WorkingLib);
    WritePackageQuote(p, ws.WorkingLib);
    // Refreshed after the painting and before the workplan inputs are gathered, so the plan gets a
    // thumbnail of the mosaic as it now is.
    RefreshMosaicThumbnail(ws);
    const WorkplanInputs in{*ws.RenderState, p, ws.WorkingLib, ws.PickerMap, ws.MosaicThumbnail};
    QString error;
    // The plan goes beside the opened project file, in a folder named differently from the command
    // line's "cli-plan", so the two sets of sheets do not mix.
    const QString plan = JoinPath(QFileInfo(file).path(), "plan");
    QDir().mkpath(plan);
    EXPECT_TRUE(GenerateSheets(in, MakeWorkplanSettings(in, 30, 30, 12, true, true), plan, nullptr, {}).ToError(&error))
        << error.toStdString();
    // DrawMosaicAsID replaces the mosaic picture with the numbered view. The picture is put back
    // afterwards because the case's Check looks at the tile colours.
    QImage photo = ws.MosaicPicture;
    DrawMosaicAsID(ws, p);
    ws.MosaicPicture = photo;
    return o;
}

// The wizard's Load Pic.
Outcome DesktopPicture(const Case&, const QString& file, Workspace& ws)
{
    Outcome o;
    // The picture is loaded into a local copy and handed to the workspace when the load succeeds,
    // so a refused file cannot disturb the current source picture.
    QImage picture = ws.SourcePicture;
    o.Ok = LoadImageFile(file, picture).ToError(&o.Message);
    if (o.Ok)
        ws.SourcePicture = picture;
    return o;
}

// The library editor's Save with the picture as the second sample: the
// library folder is written only when every sample could be read.
Outcome DesktopLibraryBuild(const QString& file, const QString& folder)
{
    Outcome o;
    auto lib = std::make_unique<TTileLib>();
    // The record is cleared before NewTileLib fills it, so no leftover heap bytes remain in fields
    // that are not set. It lives on the heap because it holds the whole tile array.
    std::memset(static_cast<void*>(lib.get()), 0, sizeof(TTileLib));
    NewTileLib(*lib);
    lib->Header.CellWidthPx = lib->Header.CellHeightPx = 16;
    QImage sourceMap, fastMap, pickerMap;
    // The good sample comes first, so the build has already accepted one tile when it meets the
    // crafted picture. The folder check below then shows that such a half-done build writes no
    // library.
    const QList<SampleRow> rows = {{"good", Good().Picture, "1"}, {"crafted", file, "2"}};
    o.Ok = BuildAndSaveTileLib(*lib, rows, folder, sourceMap, fastMap, pickerMap, NullProgress()).ToError(&o.Message);
    EXPECT_EQ(TileLibExists(folder), o.Ok);
    return o;
}

// What a refusal must leave alone: the working library, the cell grid's
// head and cells, the pictures.
struct Snapshot {
    // The records are copied as raw bytes, which covers every field without naming it. The
    // pictures are cheap to keep: a QImage shares its pixels until one side is written to, and
    // then the workspace gets its own copy while the snapshot keeps the old one.
    explicit Snapshot(const Workspace& ws)
        : Lib(testsupport::RecordBytes(ws.WorkingLib)),
          State(reinterpret_cast<const char*>(ws.RenderState.get()), sizeof(TRenderState)),
          Mosaic(ws.MosaicPicture), Source(ws.SourcePicture), Fast(ws.FastMap)
    {
    }
    void ExpectSame(const Workspace& ws, const char* name) const
    {
        // The records are compared inside EXPECT_TRUE so that a failure prints one short line and
        // not the bytes of both.
        EXPECT_TRUE(testsupport::RecordBytes(ws.WorkingLib) == Lib) << name << ": the working library changed";
        EXPECT_TRUE(std::memcmp(State.constData(), ws.RenderState.get(), sizeof(TRenderState)) == 0)
            << name << ": the project changed";
        EXPECT_TRUE(testsupport::SamePixels(ws.MosaicPicture, Mosaic)) << name << ": the mosaic changed";
        EXPECT_TRUE(testsupport::SamePixels(ws.SourcePicture, Source)) << name << ": the source picture changed";
        EXPECT_TRUE(testsupport::SamePixels(ws.FastMap, Fast)) << name << ": the fast map changed";
    }
    QByteArray Lib, State;
    QImage Mosaic, Source, Fast;
};

// ------------------------------------------------------------------ the command-line program's path

QStringList CliArguments(const Case& c, const QString& opened, const QString& out, const QString& folder)
{
    // The same size and gap as SmallMosaic, so both paths arrive at 5 x 4 cells and at the same
    // numbers in their messages. A project brings its own size, so its arguments leave this out.
    const QStringList size = {"--width", "60", "--height", "50", "--gap", "1"};
    switch (c.Of) {
    case Kind::Library:
        return QStringList{"make", Good().Picture, "--lib", opened, "-o", out, "--brief", "-"} + size;
    case Kind::Pattern:
        return QStringList{"make", Good().Picture, "--lib", Good().Library, "--pattern", opened, "-o", out} + size;
    case Kind::Project:
        return {"open", opened, "-o", out, "--brief", "-", "--quote", "-", "--workplan", JoinPath(folder, "cli-plan")};
    case Kind::Picture:
        return QStringList{"make", opened, "--lib", Good().Library, "-o", out} + size;
    }
    // Every Kind returns above; this line satisfies compilers that want a value after the switch.
    return {};
}

// The file a refusal must name: the one opened (a library's "tilelib.dat"),
// or the one of its folder the case names.
QString NamedFile(const Case& c, const QString& opened)
{
    // A library is opened by its folder, the other kinds by a file whose folder has to be worked
    // out. For a project with Names set to "tilelib.dat", opening case/p.fmp gives
    // case/tilelib.dat.
    const QString folder = c.Of == Kind::Library ? opened : QFileInfo(opened).path();
    if (c.Names)
        return JoinPath(folder, QString::fromLatin1(c.Names));
    return c.Of == Kind::Library ? TileLibFileName(opened) : opened;
}

} // namespace

TEST(HostileFiles, RefusedOrHandledByTheDesktopAndTheCommandLinePaths)
{
    testsupport::TempFolder tmp;
    // This first call builds the good files. An empty head means that building or saving them
    // failed, and every case would then fail for the wrong reason, so the test stops here.
    ASSERT_FALSE(Good().ProjectHead.isEmpty());
    const std::vector<Case>& cases = Cases();

    // Every case gets a folder with its crafted files.
    std::vector<QString> opened;
    for (size_t i = 0; i < cases.size(); ++i)
        opened.push_back(cases[i].Make(tmp.mkdir(QStringLiteral("case%1").arg(i))));

    // The command-line program, several cases at a time.
    QList<QStringList> runs;
    // The runs are queued in the order of the table, so the result of case i is found at index i
    // further down.
    for (size_t i = 0; i < cases.size(); ++i)
        runs.append(CliArguments(cases[i], opened[i], tmp.file(QStringLiteral("case%1/out.png").arg(i)),
                                 tmp.file(QStringLiteral("case%1").arg(i))));
    // All runs finish before the desktop loop starts. That order is needed because the loop
    // renames the library folders these commands open.
    const QList<testsupport::ProgramResult> cli = testsupport::RunPrograms(CliPath(), runs, 4);

    // The desktop program: one workspace per kind of file, holding a made
    // mosaic (for projects, a loaded project) before the first case; each
    // case starts from whatever the one before left.
    std::unique_ptr<Workspace> workspaces[4];
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        // The kind serves as the array index, so the array needs as many places as Kind has
        // values.
        std::unique_ptr<Workspace>& ws = workspaces[int(c.Of)];
        if (!ws) {
            ws = WorkspaceWithGoodLibrary(tmp.mkdir(QStringLiteral("desktop%1").arg(int(c.Of))));
            if (c.Of == Kind::Project)
                ASSERT_TRUE(Ok(LoadProjectFolder(*ws, Good().Project + "/p.fmp")));
            else
                ASSERT_TRUE(Ok(MakeMosaic(*ws, SmallMosaic(DefaultPattern(), ws->SourcePicture))));
        }
        QString opening = opened[i];
        // The number of the case keeps the names apart, since libraries of earlier cases stay in
        // this folder and in the list. From here on opened[i] no longer exists for a library, but
        // it is still the path the command line was given.
        if (c.Of == Kind::Library) {
            // The library moves into the user's library folder, where the wizard lists it.
            opening = JoinPath(ws->Folders.UserTileLibFolder, QStringLiteral("crafted%1").arg(i));
            QDir().rename(opened[i], opening);
        }
        // Taken after the workspace is ready and right before the load, so it holds whatever the
        // previous case left and not a fixed starting state.
        const Snapshot before(*ws);

        Outcome o;
        switch (c.Of) {
        case Kind::Library: o = DesktopLibrary(c, opening, *ws); break;
        case Kind::Pattern: o = DesktopPattern(c, opening, *ws); break;
        case Kind::Project: o = DesktopProject(c, opening, *ws); break;
        case Kind::Picture: o = DesktopPicture(c, opening, *ws); break;
        }
        const QString named = NamedFile(c, opening);
        if (c.Expect == Result::Loaded) {
            EXPECT_TRUE(o.Ok) << "desktop: " << o.Message.toStdString();
            EXPECT_TRUE(o.Message.contains(QString::fromUtf8(c.Says))) << "desktop: " << o.Message.toStdString();
            // Check runs on the workspace as the desktop function left it, and is skipped after a
            // failed load, where it would look at the results of an earlier case.
            if (o.Ok && c.Check)
                c.Check(*ws);
        } else {
            EXPECT_FALSE(o.Ok) << "desktop: accepted";
            EXPECT_TRUE(o.Message.contains(QString::fromUtf8(c.Says))) << "desktop: " << o.Message.toStdString();
            if (c.Expect == Result::Refused) {
                EXPECT_TRUE(o.Message.contains(named))
                    << "desktop: the message does not name " << named.toStdString() << ": "
                    << o.Message.toStdString();
            }
            // Holds for Unusable as well: a mosaic that cannot be made must leave the old one in
            // place.
            before.ExpectSame(*ws, c.Name);
        }
        if (c.Of == Kind::Picture) {
            // A picture is also a sample of a library the editor builds.
            const Outcome built = DesktopLibraryBuild(opening, tmp.file(QStringLiteral("case%1/built").arg(i)));
            // The editor has to accept and refuse the same pictures as Load Pic, and a refusal
            // must carry the same text, so the library build cannot have a reader with rules of
            // its own.
            EXPECT_EQ(built.Ok, o.Ok) << "library build: " << built.Message.toStdString();
            EXPECT_TRUE(built.Ok || built.Message == o.Message) << "library build: " << built.Message.toStdString();
        }

        const testsupport::ProgramResult& r = cli[qsizetype(i)];
        const QString out = tmp.file(QStringLiteral("case%1/out.png").arg(i));
        if (c.Expect == Result::Loaded) {
            EXPECT_EQ(r.ExitCode, 0) << "command line: " << r.Err.toStdString();
            EXPECT_TRUE(QFileInfo::exists(out)) << "command line: no picture written";
            EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Says))) << "command line: " << r.Err.toStdString();
        } else if (c.Of == Kind::Pattern && c.Expect == Result::Refused) {
            // As the wizard does, the command line says why and keeps the plain grid.
            EXPECT_EQ(r.ExitCode, 0) << "command line: " << r.Err.toStdString();
            EXPECT_TRUE(QFileInfo::exists(out)) << "command line: no picture written";
            EXPECT_TRUE(r.Err.contains(QStringLiteral("The pattern \"%1\" cannot be used: ").arg(opened[i])))
                << "command line: " << r.Err.toStdString();
            // The remark about the plain grid follows Says directly, so for a refused pattern Says
            // has to run to the very end of the reason. A shortened text would pass on the desktop
            // and fail here.
            EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Says) + "; the plain grid is used instead"))
                << "command line: " << r.Err.toStdString();
        } else {
            // The exact code matters: a program that crashed would also give a value other than 0,
            // but not the 1 of an orderly refusal.
            EXPECT_EQ(r.ExitCode, 1) << "command line: " << r.Err.toStdString();
            EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Says))) << "command line: " << r.Err.toStdString();
            // Worked out again from opened[i], because for a library the name used on the desktop
            // side is the one after the move.
            const QString cliNamed = NamedFile(c, opened[i]);
            if (c.Expect == Result::Refused) {
                EXPECT_TRUE(r.Err.contains(cliNamed)) << "command line: the message does not name "
                                                      << cliNamed.toStdString() << ": " << r.Err.toStdString();
            }
            EXPECT_FALSE(QFileInfo::exists(out)) << "command line: a picture was written";
        }
    }
}
