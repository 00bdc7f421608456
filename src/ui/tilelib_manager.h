#pragma once
// The tile library manager: lists the libraries of both library roots, shows
// the information, shape, sample, overview and folder of the one clicked,
// opens the tile library editor on a new library or on the clicked one, and
// deletes a user library (after asking) by moving its folder to the desktop's
// trash. It never touches the working library.

#include "engine/workspace.h"
#include "session/session.h"
#include "ui/tool_window.h"

#include <QList>
#include <QPointer>

class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace pc {

class TFTilelibEditor;
class TPictureView;

class TForm_Tilelibmanage : public TToolWindow {
    Q_OBJECT
public:
    TForm_Tilelibmanage(Session& session, QWidget* owner = nullptr);

    static constexpr int kClientWidth = 680;
    static constexpr int kClientHeight = 508;
    static QString DesignCaption() { return QStringLiteral("Tile Lib Manage"); }

    // The editor that "New Tile Lib" and "Modify" open.
    void SetEditor(TFTilelibEditor* editor);

    // Lists the libraries of both roots into the workspace's LibraryList
    // (through the session) and the list (done at every opening from the
    // menu). The manager keeps the headers it listed, so its items stay
    // right whoever lists next. Emits
    // librariesChanged when LibraryList now differs from what it held.
    void FillLibraryList();
    // The headers behind the items, item i <-> entry i.
    const QList<TTileLibHeader>& ListedLibraries() const { return listed_; }
    int SelectedLibrary() const;

signals:
    // The shared LibraryList was refilled with other contents.
    void librariesChanged();

public slots:
    void ListBox_tilelibClick();
    void bt_newlibClick();
    void bt_EditTileLibClick();
    // Asks, then moves the selected user library's folder to the trash and
    // lists the libraries again. Built-in libraries are refused.
    void Button_deltilelibClick();

private:
    void EditorBuildingChanged(bool building);
    // The folder line and the Delete button follow the selected library.
    void SelectionChanged();
    LibraryPanel Panel() const;

    Session& session_;
    const Workspace& ws_;
    // The controls (member name = objectName, but for Memo_info: Memo1).
    QPushButton* bt_newlib = nullptr;
    QPushButton* bt_EditTileLib = nullptr;
    QPushButton* Button_deltilelib = nullptr;
    // The folder of the selected library (two libraries may share a name).
    QLabel* Label_folder = nullptr;
    QFrame* Panel_tilelib = nullptr;
    QListWidget* ListBox_tilelib = nullptr;
    TPictureView* TLS_Image_shapesample = nullptr;
    TPictureView* TLS_Image_singlesample = nullptr;
    QPlainTextEdit* Memo_info = nullptr;
    QScrollArea* VertScrollBox_libpreview = nullptr;
    TPictureView* Img_imglibpreview = nullptr;
    QPointer<TFTilelibEditor> editor_;
    QList<TTileLibHeader> listed_;
    QStringList listedFolders_; // the real folder of each listed library
};

} // namespace pc
