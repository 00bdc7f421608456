#pragma once
// Helpers shared by every test program: the offscreen application and
// temporary folders that tests may write into.

#include "common/status.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>

#include <cstring>

// Success, or a failure that shows the status's message.
inline ::testing::AssertionResult Ok(const pc::Status& s)
{
    if (s)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << s.message().toStdString();
}

namespace testsupport {

// A fresh temporary folder, removed when the object goes out of scope.
class TempFolder {
public:
    TempFolder();
    QString path() const;                       // without trailing separator
    QString file(const QString& name) const;    // path joined with name
    QString mkdir(const QString& name) const;   // creates a sub-folder, returns its path
private:
    QTemporaryDir dir_;
};

// Whole-file helpers.
QByteArray readAll(const QString& fileName);
void writeAll(const QString& fileName, const QByteArray& bytes);

// A picture of the given size filled with one ARGB colour.
QImage solidImage(int w, int h, quint32 argb);
// An opaque picture whose pixels differ from their neighbours (gradients and a pattern).
QImage gradientImage(int w, int h);

// True when both pictures have the same size and the same ARGB value in every pixel.
bool SamePixels(const QImage& a, const QImage& b);

// A little-endian value at a byte offset of a file image.
template <typename T>
T ReadAt(const QByteArray& bytes, qsizetype offset)
{
    T v;
    std::memcpy(&v, bytes.constData() + offset, sizeof v);
    return v;
}
template <typename T>
void WriteAt(QByteArray& bytes, qsizetype offset, T v)
{
    std::memcpy(bytes.data() + offset, &v, sizeof v);
}

// The byte image of a stored record.
template <typename T>
QByteArray RecordBytes(const T& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// Restores the default locale when a test that changes it ends.
struct LocaleGuard {
    QLocale saved;
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

// Folder of the test data kept in the source tree (tests/data).
QString sourceDataFolder();

// Sets an environment variable while it lives and puts the old value back
// (for example XDG_DATA_HOME, where the desktop's trash is).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

} // namespace testsupport

#include <functional>

class QWidget;

namespace testsupport {

// Runs `act` on the next modal window of the given class (a dialog or message
// box opened with exec(), e.g. "QFileDialog", "QMessageBox") as soon as it is
// the active modal window; gives up after timeoutMs. Call it before the
// action that opens the window.
void OnNextModal(const char* className, std::function<void(QWidget*)> act, int timeoutMs = 5000);

// Writes the file name into the file dialog that the next action opens and
// presses its Save (Open) button.
void ChooseFileInNextDialog(const QString& fileName);

} // namespace testsupport
