/*
 * Gives tests temporary files, generated pictures and a way to operate modal dialogs. A dialog
 * opened with exec() blocks the test, so the action on it is queued beforehand: a timer polls from
 * inside the dialog's own event loop until the expected window is active, then runs the action
 * once. Choosing a file is built on that same mechanism.
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

TempFolder::TempFolder() { EXPECT_TRUE(dir_.isValid()); }

QString TempFolder::path() const { return dir_.path(); }

QString TempFolder::file(const QString& name) const { return dir_.filePath(name); }

QString TempFolder::mkdir(const QString& name) const
{
    QDir(dir_.path()).mkpath(name);
    return dir_.filePath(name);
}

QByteArray readAll(const QString& fileName)
{
    QFile f(fileName);
    // A file that cannot be opened gives the same empty result as a file without content.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString& fileName, const QByteArray& bytes)
{
    QFile f(fileName);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fileName.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QImage solidImage(int w, int h, quint32 argb)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(argb);
    return img;
}

QImage gradientImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // For a width of 100, red climbs from 0 to 99 * 255 / 100 = 252; blue wraps at 256.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) % 256));
    return img;
}

bool SamePixels(const QImage& a, const QImage& b)
{
    // pixel() returns ARGB whatever the storage format, so pictures of different formats can still
    // match.
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

QString sourceDataFolder()
{
#ifdef PEBBLECRAFT_SOURCE_DIR
    return QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/tests/data");
#else
    return QString();
#endif
}

} // namespace testsupport

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace testsupport {

void OnNextModal(const char* className, std::function<void(QWidget*)> act, int timeoutMs)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The function is held by a shared pointer that it captures itself, so that it can queue
    // itself again after this call has returned.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [className, act, clock, poll, timeoutMs]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->inherits(className)) {
            // No timer is pending while act runs, so act is not entered a second time even if it
            // runs an event loop itself. The timer calls its own copy of the function, so clearing
            // *poll afterwards does not destroy the code being run.
            act(modal);
            *poll = nullptr; // break the self-reference
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            ADD_FAILURE() << "no modal " << className << " appeared";
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

void ChooseFileInNextDialog(const QString& fileName)
{
    OnNextModal("QFileDialog", [fileName](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(fileName); // as typed: the view's selection follows the text
        auto* box = w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(box, nullptr);
        // A saving dialog has a Save button; without one the dialog is taken to be opening a file.
        QAbstractButton* ok = box->button(QDialogButtonBox::Save) ? box->button(QDialogButtonBox::Save)
                                                                  : box->button(QDialogButtonBox::Open);
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
}

} // namespace testsupport
