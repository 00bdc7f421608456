#pragma once
// What the fuzz harnesses and their seed maker share: the offscreen
// application, a private work folder, the small library the project harness
// loads its projects with, and the compact form of project files.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace pcfuzz {

// The offscreen application painting and text need. Created once, never destroyed.
void StartApplication();

// A folder of the process's own, removed when the process exits normally.
QString WorkFolder();

// Writes the bytes to the file, replacing it (plainly: speed matters here).
bool WriteWholeFile(const QString& fileName, const char* data, qint64 size);

// Builds the project harness's library into folder: 24 tiles of 8 x 8 pixels,
// made by the program's own library builder from small drawn samples.
bool BuildFixtureLibrary(const QString& folder, QString* error);
// The work folder with the fixture library built into it; aborts when it
// cannot be built.
QString FixtureLibraryFolder();

// Compact project inputs. A project file is 52,002,936 bytes, almost all of
// them cells that no mosaic smaller than 1000 x 1000 reads. A compact input
// is the block's head (everything before the cells) followed by the first
// kWindowRows cells of column 0, of column 1, and so on; the cells outside
// that window are zero. Expanding writes a sparse file of the full size.
constexpr int kWindowRows = 16;
QByteArray CompactProject(const QByteArray& projectFile);
bool ExpandProject(const uint8_t* data, size_t size, const QString& fileName);

} // namespace pcfuzz
