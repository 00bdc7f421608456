#include "ui/tilelib_manager.h"

#include "common/file_io.h"
#include "imaging/shapes.h"
#include "tilelib/tilelib.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/tilelib_editor.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <cstring>

namespace pc {

namespace {
// Picture pixels per screen unit; a missing scale counts as 1.
double ScaleOf(const Workspace& ws) { return ws.DisplayScale > 0 ? double(ws.DisplayScale) : 1.0; }

QList<TTileLibHeader> ListedHeaders(const Workspace& ws)
{
    QList<TTileLibHeader> headers;
    for (int i = 0; i < ws.LibraryCount(); ++i)
        headers.append(ws.LibraryList[i]);
    return headers;
}

bool SameHeaders(const QList<TTileLibHeader>& a, const QList<TTileLibHeader>& b)
{
    return a.size() == b.size() &&
           (a.isEmpty() || std::memcmp(a.constData(), b.constData(), sizeof(TTileLibHeader) * size_t(a.size())) == 0);
}
} // namespace

TForm_Tilelibmanage::TForm_Tilelibmanage(Workspace& ws, QWidget* owner)
    : TToolWindow("Form_Tilelibmanage", DesignCaption(), kClientWidth, kClientHeight, owner), ws_(ws)
{
    // Top bar.
    bt_newlib = MakeKeyButton(this, "bt_newlib", QStringLiteral("TLM_New Tile Lib"), 8, 8, 110, 32);
    bt_EditTileLib = MakeKeyButton(this, "bt_EditTileLib", QStringLiteral("TLM_Modify"), 124, 8, 90, 32);
    Button_deltilelib = MakeKeyButton(this, "Button_deltilelib", QStringLiteral("Delete"), 220, 8, 90, 32);
    Button_deltilelib->setVisible(false);

    // The library list on its rounded panel.
    Panel_tilelib = new QFrame(this);
    Panel_tilelib->setObjectName(QStringLiteral("Panel_tilelib"));
    Panel_tilelib->setGeometry(8, 52, 205, 425);
    Panel_tilelib->setStyleSheet(QStringLiteral("#Panel_tilelib { background: palette(mid); border-radius: 20px; }"));
    MakeKeyLabel(Panel_tilelib, nullptr, QStringLiteral("TLM_Tile Lib List"), 14, 14, 177);
    ListBox_tilelib = new QListWidget(Panel_tilelib);
    ListBox_tilelib->setObjectName(QStringLiteral("ListBox_tilelib"));
    ListBox_tilelib->setGeometry(10, 44, 185, 361);
    ListBox_tilelib->setSelectionMode(QAbstractItemView::SingleSelection);

    // Shape and sample.
    MakeKeyLabel(this, nullptr, QStringLiteral("TLM_Shape"), 224, 52, 233);
    TLS_Image_shapesample = MakePictureView(this, "TLS_Image_shapesample", true, 224, 76, 113, 113);
    TLS_Image_singlesample = MakePictureView(this, "TLS_Image_singlesample", true, 344, 76, 113, 113);

    // Information.
    MakeKeyLabel(this, nullptr, QStringLiteral("TLM_Info and Availability"), 224, 196, 233);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setGeometry(224, 220, 233, 265);

    // Overview: the picker map, one picture pixel per screen pixel.
    MakeKeyLabel(this, nullptr, QStringLiteral("TLM_Overview"), 472, 52, 185);
    VertScrollBox_libpreview =
        MakeOverviewBox(this, "VertScrollBox_libpreview", 472, 76, 185, 411, Img_imglibpreview);

    connect(ListBox_tilelib, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { ListBox_tilelibClick(); });
    connect(bt_newlib, &QPushButton::clicked, this, &TForm_Tilelibmanage::bt_newlibClick);
    connect(bt_EditTileLib, &QPushButton::clicked, this, &TForm_Tilelibmanage::bt_EditTileLibClick);
}

void TForm_Tilelibmanage::SetEditor(TFTilelibEditor* editor)
{
    if (editor_)
        disconnect(editor_, nullptr, this, nullptr);
    editor_ = editor;
    if (editor)
        connect(editor, &TFTilelibEditor::buildingChanged, this, &TForm_Tilelibmanage::EditorBuildingChanged);
    EditorBuildingChanged(editor && editor->Building());
}

// New and Modify replace the editor's library; not while it is being built.
void TForm_Tilelibmanage::EditorBuildingChanged(bool building)
{
    bt_newlib->setEnabled(!building);
    bt_EditTileLib->setEnabled(!building);
}

void TForm_Tilelibmanage::FillLibraryList()
{
    const QList<TTileLibHeader> before = ListedHeaders(ws_);
    const QStringList texts = ws_.ListTileLibs();
    listed_ = ListedHeaders(ws_);
    listedFolders_ = ws_.LibraryFolders;
    ListBox_tilelib->clear();
    for (const QString& text : texts) {
        // The check boxes are shown and do nothing.
        auto* item = new QListWidgetItem(text, ListBox_tilelib);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    if (!SameHeaders(before, listed_))
        emit librariesChanged();
}

int TForm_Tilelibmanage::SelectedLibrary() const
{
    const QList<QListWidgetItem*> selected = ListBox_tilelib->selectedItems();
    const int i = selected.isEmpty() ? -1 : ListBox_tilelib->row(selected.first());
    return i < listed_.size() ? i : -1;
}

void TForm_Tilelibmanage::ListBox_tilelibClick()
{
    const int i = SelectedLibrary();
    if (i < 0)
        return;
    Img_imglibpreview->SetScale(1.0 / ScaleOf(ws_));
    QString error;
    if (!ShowLibraryPanel({Memo1, Img_imglibpreview, TLS_Image_singlesample, TLS_Image_shapesample}, listed_[i],
                          listedFolders_.value(i), ws_.Folders.BuiltinTileLibFolder, float(ScaleOf(ws_)), &error))
        ShowError(error);
}

void TForm_Tilelibmanage::bt_newlibClick()
{
    if (!editor_ || editor_->Building())
        return;
    NewTileLib(ws_.EditorLib);
    TFTilelibEditor::FillUnsetPixelSizes(ws_.EditorLib.Header);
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
    if (FileExists(file))
        editor_->LoadEditorLib(file);
    editor_->ShowAndRaise();
}

} // namespace pc
