/*
 * Works from a private snapshot of the session's library list and drives the panel, the folder
 * line and the buttons from it. FillLibraryList takes the snapshot and adds one row per entry in
 * the same order, so a row number indexes listed_ and listedFolders_ alike. Selecting a row
 * updates the folder line and Delete, while clicking it loads the pictures. New and Modify hand a
 * library to the shared editor, which SetEditor must have supplied, or they do nothing. The
 * editor's buildingChanged signal locks both and Delete while a build runs.
 */
#include "ui/tilelib_manager.h"

#include "common/file_io.h"
#include "imaging/shapes.h"
#include "tilelib/library_folders.h"
#include "tilelib/tilelib.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/tilelib_editor.h"
#include "ui/window_state.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <cstring>

namespace pc {

namespace {
// Copies the headers by value, so the result outlasts a later refill of LibraryList.
QList<TTileLibHeader> ListedHeaders(const Workspace& ws)
{
    QList<TTileLibHeader> headers;
    for (int i = 0; i < ws.LibraryCount(); ++i)
        headers.append(ws.LibraryList[i]);
    return headers;
}

// Compares raw bytes in order, so the same two libraries listed the other way round count as
// different. The size test comes first so that memcmp never reads past the shorter list. This
// holds only while the header is a flat record: a member owning memory would be compared by its
// address.
bool SameHeaders(const QList<TTileLibHeader>& a, const QList<TTileLibHeader>& b)
{
    return a.size() == b.size() &&
           (a.isEmpty() || std::memcmp(a.constData(), b.constData(), sizeof(TTileLibHeader) * size_t(a.size())) == 0);
}
} // namespace

TForm_Tilelibmanage::TForm_Tilelibmanage(Session& session, QWidget* owner)
    : TToolWindow("Form_Tilelibmanage", DesignCaption(), kClientWidth, kClientHeight, owner), session_(session),
      ws_(session.workspace())
{
    // Top bar.
    bt_newlib = MakeKeyButton(this, "bt_newlib", QStringLiteral("TLM_New Tile Lib"), 8, 8, 110, 32);
    bt_EditTileLib = MakeKeyButton(this, "bt_EditTileLib", QStringLiteral("TLM_Modify"), 124, 8, 90, 32);
    Button_deltilelib = MakeKeyButton(this, "Button_deltilelib", QStringLiteral("Delete"), 220, 8, 90, 32);
    // No row exists yet; SelectionChanged enables the button once a deletable library is selected.
    Button_deltilelib->setEnabled(false);
    Label_folder = MakeKeyLabel(this, "Label_folder", QString(), 320, 8, 352, 32);
    Label_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The library list on its rounded panel.
    Panel_tilelib = new QFrame(this);
    Panel_tilelib->setObjectName(QStringLiteral("Panel_tilelib"));
    Panel_tilelib->setGeometry(8, 52, 205, 425);
    // The object name selector keeps the background and the round corners off the heading and the
    // list inside the frame.
    Panel_tilelib->setStyleSheet(QStringLiteral("#Panel_tilelib { background: palette(mid); border-radius: 20px; }"));
    MakeKeyLabel(Panel_tilelib, nullptr, QStringLiteral("TLM_Tile Lib List"), 14, 14, 177);
    ListBox_tilelib = new QListWidget(Panel_tilelib);
    ListBox_tilelib->setObjectName(QStringLiteral("ListBox_tilelib"));
    ListBox_tilelib->setGeometry(10, 44, 185, 361);
    ListBox_tilelib->setSelectionMode(QAbstractItemView::SingleSelection);

    // Shape and sample.
    MakeKeyLabel(this, nullptr, QStringLiteral("TLM_Shape"), 224, 52, 233);
    TLS_Image_shapesample = MakePictureView(this, "TLS_Image_shapesample", true, 224, 76, 113, 113);
    TLS_Image_shapesample->setAccessibleName(QStringLiteral("Tile shape"));
    TLS_Image_singlesample = MakePictureView(this, "TLS_Image_singlesample", true, 344, 76, 113, 113);
    TLS_Image_singlesample->setAccessibleName(QStringLiteral("Sample tile"));

    // Information.
    MakeKeyLabel(this, nullptr, QStringLiteral("TLM_Info and Availability"), 224, 196, 233);
    Memo_info = new QPlainTextEdit(this);
    Memo_info->setObjectName(QStringLiteral("Memo1"));
    Memo_info->setReadOnly(true);
    Memo_info->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_info->setGeometry(224, 220, 233, 265);

    // Overview: the picker map, one picture pixel per screen pixel.
    MakeKeyLabel(this, nullptr, QStringLiteral("TLM_Overview"), 472, 52, 185);
    // The call sets Img_imglibpreview through its last parameter, so the view can be used only
    // after it.
    VertScrollBox_libpreview =
        MakeOverviewBox(this, "VertScrollBox_libpreview", 472, 76, 185, 411, Img_imglibpreview);
    Img_imglibpreview->setAccessibleName(QStringLiteral("Tiles of the library"));

    connect(ListBox_tilelib, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { ListBox_tilelibClick(); });
    connect(bt_newlib, &QPushButton::clicked, this, &TForm_Tilelibmanage::bt_newlibClick);
    connect(bt_EditTileLib, &QPushButton::clicked, this, &TForm_Tilelibmanage::bt_EditTileLibClick);
    connect(Button_deltilelib, &QPushButton::clicked, this, &TForm_Tilelibmanage::Button_deltilelibClick);
    // This signal also comes when the keyboard moves the selection, so the folder line and Delete
    // follow even when no click loads the pictures.
    connect(ListBox_tilelib, &QListWidget::itemSelectionChanged, this, &TForm_Tilelibmanage::SelectionChanged);
}

LibraryPanel TForm_Tilelibmanage::Panel() const
{
    // The order must match the fields of LibraryPanel. Three of them have the same type, so the
    // compiler would not notice a swap.
    return {Memo_info, Img_imglibpreview, TLS_Image_singlesample, TLS_Image_shapesample};
}

void TForm_Tilelibmanage::SetEditor(TFTilelibEditor* editor)
{
    // Without this a replaced editor would go on switching the buttons, and setting the same
    // editor twice would connect it twice.
    if (editor_)
        disconnect(editor_, nullptr, this, nullptr);
    editor_ = editor;
    if (editor)
        connect(editor, &TFTilelibEditor::buildingChanged, this, &TForm_Tilelibmanage::EditorBuildingChanged);
    // A build that began before the connection has already sent its signal, so the present state
    // is fetched here. With no editor this passes false.
    EditorBuildingChanged(editor && editor->Building());
}

// New and Modify replace the editor's library, and Delete could take the
// folder being written: none of them while a library is being built.
void TForm_Tilelibmanage::EditorBuildingChanged(bool building)
{
    bt_newlib->setEnabled(!building);
    bt_EditTileLib->setEnabled(!building);
    // Delete depends on the selection as well as on the build, so it is worked out there and not
    // simply switched here.
    SelectionChanged();
}

void TForm_Tilelibmanage::SelectionChanged()
{
    const int i = SelectedLibrary();
    const QString folder = i < 0 ? QString() : QDir::toNativeSeparators(listed_[i].Folder.ToQString());
    Label_folder->setToolTip(folder);
    // Shortening in the middle keeps both the start of the path and the library's own folder name
    // readable; the tool tip holds the full path.
    SetKeyText(Label_folder, folder.isEmpty() ? QString()
                                              : Label_folder->fontMetrics().elidedText(
                                                    QStringLiteral("Folder: ") + folder, Qt::ElideMiddle,
                                                    Label_folder->width()));
    const bool building = editor_ && editor_->Building();
    // The row test comes first, so the empty folder of "nothing selected" is never checked.
    Button_deltilelib->setEnabled(
        i >= 0 && !building &&
        CheckLibraryDeletable(folder, ws_.Folders.UserTileLibFolder, ws_.Folders.BuiltinTileLibFolder).ok());
}

void TForm_Tilelibmanage::FillLibraryList()
{
    // Must be read before ListLibraries, which refills the very list it copies.
    const QList<TTileLibHeader> before = ListedHeaders(ws_);
    const QStringList texts = session_.ListLibraries();
    listed_ = ListedHeaders(ws_);
    listedFolders_ = ws_.LibraryFolders;
    ListBox_tilelib->clear();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The check boxes are shown and do nothing; the tip tells libraries
        // of one name apart.
        auto* item = new QListWidgetItem(texts[i], ListBox_tilelib);
        item->setToolTip(QDir::toNativeSeparators(listed_[i].Folder.ToQString()));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The new rows start unselected, so this blanks the folder line and disables Delete, even if
    // clearing the list sent no selection signal.
    SelectionChanged();
    // Going from no libraries to three emits the signal; listing the same three again does not.
    if (!SameHeaders(before, listed_))
        emit librariesChanged();
}

int TForm_Tilelibmanage::SelectedLibrary() const
{
    const QList<QListWidgetItem*> selected = ListBox_tilelib->selectedItems();
    const int i = selected.isEmpty() ? -1 : ListBox_tilelib->row(selected.first());
    // Gives -1 both for no selection and for a row beyond the snapshot: with three headers, row 2
    // gives 2 and row 3 would give -1.
    return i < listed_.size() ? i : -1;
}

void TForm_Tilelibmanage::ListBox_tilelibClick()
{
    const int i = SelectedLibrary();
    if (i < 0)
        return;
    // Cancels the window scale, so a scale of 1.25 gives a picture scale of 0.8. It is set at each
    // click to follow a scale that has changed since.
    Img_imglibpreview->SetScale(1.0 / WindowState::Of(session_).Scale());
    QString error;
    if (!ShowLibraryPanel(Panel(), listed_[i], listedFolders_.value(i), ws_.Folders.BuiltinTileLibFolder,
                          float(WindowState::Of(session_).Scale()), &error))
        ShowError(error);
}

void TForm_Tilelibmanage::Button_deltilelibClick()
{
    const int i = SelectedLibrary();
    // The slot is public and can be called without the button, so the disabled state alone does
    // not protect a running build.
    if (i < 0 || (editor_ && editor_->Building()))
        return;
    // Copies are taken because the question box runs an event loop, during which the list could be
    // refilled.
    const TTileLibHeader header = listed_[i];
    const QString folder = header.Folder.ToQString();
    const QString userRoot = ws_.Folders.UserTileLibFolder;
    const QString builtinRoot = ws_.Folders.BuiltinTileLibFolder;
    // Asked before the question, so the user never confirms a deletion that is then refused.
    if (const Status allowed = CheckLibraryDeletable(folder, userRoot, builtinRoot); !allowed) {
        ShowError(allowed.message());
        return;
    }
    // Both values go into one arg call, so a "%2" inside a library name is not mistaken for the
    // folder's place.
    const QString question = DisplayText(QStringLiteral("Move the tile library \"%1\" with its folder \"%2\" to the trash?"))
                                 .arg(header.LibName.ToQString(), QDir::toNativeSeparators(folder));
    if (!AskYesNo(question))
        return;
    if (const Status moved = MoveLibraryToTrash(folder, userRoot, builtinRoot); !moved) {
        ShowError(moved.message());
        return;
    }
    // The panel may still show the library that has just gone. Listing again does not empty it, so
    // it is cleared here.
    ClearLibraryPanel(Panel());
    FillLibraryList();
}

void TForm_Tilelibmanage::bt_newlibClick()
{
    if (!editor_ || editor_->Building())
        return;
    NewTileLib(editor_->EditorLib());
    // Has to follow NewTileLib, which can leave pixel sizes of 0, and precede FillEditorFromLib,
    // which shows them.
    TFTilelibEditor::FillUnsetPixelSizes(editor_->EditorLib().Header);
    editor_->ClearEditorGrid();
    editor_->FillEditorFromLib();
    editor_->ShowAndRaise();
}

void TForm_Tilelibmanage::bt_EditTileLibClick()
{
    const int i = SelectedLibrary();
    if (i < 0 || !editor_ || editor_->Building())
        return;
    // A library whose file has gone opens the editor as it was.
    const QString file = TileLibFileName(listedFolders_.value(i));
    // The result is not needed: on failure the editor tells the user, keeps the library it had and
    // is opened all the same.
    if (FileExists(file))
        editor_->LoadEditorLib(file);
    editor_->ShowAndRaise();
}

} // namespace pc
