#pragma once
// The tile library editor (and, for the manager's tests, the manager) on a
// started workspace with temporary program and documents folders. The file
// and folder choosers and the error box are replaced by the fixture: they
// answer with what a test set beforehand and record what they were asked.

#include "session_fixtures.h"
#include "library_fixture.h"
#include "library_fixtures.h"
#include "test_support.h"
#include "ui/tilelib_editor.h"
#include "ui/window_state.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QDir>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

class TileLibWindowTest : public ::testing::Test {
protected:
    TileLibWindowTest() : session(SharedSession()), ws(testsupport::FixtureWorkspace(session))
    {
        // The workspace is made once for all tests (its records are large);
        // every test starts it on its own folders and display scale 1.
        ws.SetListedLibraries({});
        pc::WindowState::Of(session).DisplayScale = 1.0f;
        folders.Start(ws);
        editor = std::make_unique<pc::TFTilelibEditor>(session);
        editor->ChooseFiles = [this] { return filesToChoose; };
        editor->ChooseFolder = [this](const QString& caption, const QString& start) {
            chooserCaption = caption;
            chooserStart = start;
            chooserStartExisted = QDir(start).exists();
            return takeStartFolder ? start : folderToChoose;
        };
        editor->ShowError = [this](const QString& text) { errors << text; };
        editor->ShowWarning = [this](const QString& text) { warnings << text; };
        editor->show();
    }

    // A picture file of one colour in the fixture's picture folder.
    QString Picture(const QString& name, quint32 argb, int w = 40, int h = 30) const
    {
        const QString path = pictures.file(name);
        EXPECT_TRUE(solidImage(w, h, argb).save(path));
        return path;
    }

    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // The control of the editor (or the manager) with this objectName.
    template <typename T>
    T* InEditor(const char* name) const
    {
        return Child<T>(editor.get(), name);
    }

    // "Save" in the editor, and what follows once the library is built
    // (or its build failed).
    void Save()
    {
        Click(InEditor<QPushButton>("Button_Save"));
        Settle(session);
    }

    // A click on a grid cell, as the user makes it.
    void ClickCell(int row, int column) const
    {
        QTableWidget* grid = InEditor<QTableWidget>("sgrid1");
        const QModelIndex index = grid->model()->index(row, column);
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    }

    // Puts a library into EditorLib (with its pictures) and shows it.
    void ShowInEditor(const TestLibrary& lib)
    {
        std::memcpy(static_cast<void*>(&editor->EditorLib()), lib.Lib.get(), sizeof(pc::TTileLib));
        editor->EditorPickerMap() = lib.PickerMap;
        editor->FillEditorFromLib();
    }

    // The library file of a folder as a record (zero where the file is short).
    static std::unique_ptr<pc::TTileLib> ReadLibrary(const QString& folder)
    {
        const QByteArray bytes = readAll(pc::TileLibFileName(folder));
        EXPECT_EQ(bytes.size(), qsizetype(sizeof(pc::TTileLib)));
        auto lib = pc::MakeZeroed<pc::TTileLib>();
        std::memcpy(static_cast<void*>(lib.get()), bytes.constData(),
                    std::min(size_t(bytes.size()), sizeof(pc::TTileLib)));
        return lib;
    }

    static QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

    static pc::Session& SharedSession()
    {
        static pc::Session session;
        return session;
    }

    pc::Session& session;
    pc::Workspace& ws;
    ProgramFolders folders;
    TempFolder pictures;
    std::unique_ptr<pc::TFTilelibEditor> editor;

    QStringList filesToChoose;
    QString folderToChoose;
    // The folder chooser answers with the folder it was opened in (the user
    // accepts what Save proposes).
    bool takeStartFolder = false;
    QString chooserCaption, chooserStart;
    bool chooserStartExisted = false;
    QStringList errors;
    QStringList warnings;
};

} // namespace testsupport
