#pragma once
// The tile library editor: the common fields of a library, its tile list
// (one sample picture file, short name and cost per row), and Save, which
// builds the tiles, their average colours and the three library pictures from
// the sample files and writes the library folder. It works on its own
// library record and three pictures and never touches the working library.

#include "engine/workspace.h"
#include "session/session.h"
#include "tilelib/builders.h"
#include "tilelib/tile_pack.h"

#include <QImage>
#include <QList>
#include <memory>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "ui/tool_window.h"

class QComboBox;
class QDoubleSpinBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace pc {

class TNumberBox;
class TPictureView;

class TFTilelibEditor : public TToolWindow {
    Q_OBJECT
public:
    TFTilelibEditor(Session& session, QWidget* owner = nullptr);
    ~TFTilelibEditor() override;

    static constexpr int kClientWidth = 960;
    static constexpr int kClientHeight = 698;
    static QString DesignCaption() { return QStringLiteral("Tile Lib Editor"); }

    // The pixel sizes a fresh window shows.
    static constexpr int kDefaultCellPx = 32;
    static constexpr int kDefaultCellPx2 = 16;
    // A library started before any other was edited has pixel sizes of 0,
    // which would give tiles of no pixels: those take the defaults above.
    static void FillUnsetPixelSizes(TTileLibHeader& header);

    // Grid geometry and column order.
    static constexpr int kGridRows = 1000;
    enum Column { colID = 0, colShortName, colSampleFile, colSampleCount, colCost, colGlyph, kColumnCount };

    // The shape list's index <-> shape code; an unknown index gives code 0
    // and an unknown code index 0.
    static int32_t ShapeCodeOfIndex(int index);
    static int ShapeIndexOfCode(int32_t code);
    // The unit list's index <-> size unit: 1 inch, 2 pixel, else mm.
    static int32_t SizeUnitOfIndex(int index);
    static int SizeUnitIndexOf(int32_t unit);

    // The library being edited and its three pictures (source, fast, picker map).
    TTileLib& EditorLib() { return *lib_; }
    const TTileLib& EditorLib() const { return *lib_; }
    QImage& EditorPickerMap() { return pickerMap_; }

    // Shows EditorLib in the window: grid rows, fields, shape preview, picker
    // map and the count label. Change handlers stay idle meanwhile.
    void FillEditorFromLib();
    // Empties all six cells of every grid row.
    void ClearEditorGrid();
    // Loads a library file into EditorLib with its pictures and its pack,
    // and shows it. When the file cannot be read, the user is told and
    // nothing changes. A damaged pack file is reported with ShowWarning and
    // the library loads without a pack.
    bool LoadEditorLib(const QString& fileName);
    // The pack the library is saved with (empty: sold by the tile), as last
    // loaded or saved; FillEditorFromLib shows it in the two pack fields.
    const std::optional<TilePack>& EditorPack() const { return pack_; }
    void SetEditorPack(const std::optional<TilePack>& pack) { pack_ = pack; }
    // The pack the two pack fields give: empty when both are empty. Fails,
    // naming the field and its text, when only one is filled in or a text is
    // not a number in range.
    Status PackFromFields(std::optional<TilePack>& pack) const;

    // The text of a grid cell (empty for a cell never written).
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    // Grid rows as the library build reads them: short name, sample file, cost.
    QList<SampleRow> SampleRows() const;

    int SelectedRow() const { return selectedRow_; }
    bool Filling() const { return filling_; }
    // True while an operation of the session runs, such as Save building the
    // library (window events keep running then).
    bool Building() const { return building_; }

    // Dialog hooks. ChooseFiles runs the window's file dialog and returns the chosen files
    // (empty when cancelled); ChooseFolder runs the folder chooser with the
    // given caption and start folder and returns the folder (empty when
    // cancelled). Callers may replace them.
    std::function<QStringList()> ChooseFiles;
    std::function<QString(const QString& caption, const QString& startFolder)> ChooseFolder;
    // Tells the user something went wrong on the way that did not stop the
    // load (a damaged pack file); by default a warning box.
    std::function<void(const QString& text)> ShowWarning;

    // The folder chooser's caption of Save, and where it starts: the
    // proposed sub-folder of the user's library folder named after the
    // library (ProposeLibraryFolder), else the user's library folder itself.
    // Save never writes into a library root itself.
    static QString SaveFolderCaption() { return QStringLiteral("Select Directory"); }
    QString SaveStartFolder() const;
    QString ProposedSaveFolder() const;

signals:
    // A library folder was written: lists of libraries should be refilled.
    void librariesChanged();
    // Save started (true) or ended (false).
    void buildingChanged(bool building);

public slots:
    void Button_AddClick();
    void Button_DelClick();
    void Button_ClearClick();
    void Button_SaveClick();
    void Button_loadClick();
    void cbox_tileshapeChange();

private:
    void BuildConfigGroup();
    void BuildTileListGroup();
    void ConnectHandlers();
    void ShowPickerMap();
    // The shape preview at scale 1 of the shape and size the controls show.
    void DrawShapePreviewFromControls();
    void ShowCountLabel();
    void GridCellClick(int row, int column);
    void SetBuilding(bool on);
    // The shape, unit, tile size and pixel sizes from their controls.
    void StoreGeometryInto(TTileLibHeader& header) const;
    // Every header field Save takes from the controls.
    void StoreBoxesInto(TTileLibHeader& header) const;
    // Rewrites the name warning once the grid's current changes are done.
    void ScheduleNameCheck();
    void ShowNameClashes();

    Session& session_;
    const Workspace& ws_;
    // The controls (member name = objectName, but where a comment names the
    // objectName).
    QGroupBox* GroupBox_config = nullptr;
    QLineEdit* Edit_tlname = nullptr;
    QLineEdit* Edit_tlbrand = nullptr;
    QLineEdit* Edit_tlmanufacturer = nullptr;
    QLineEdit* Edit_tlmaterial = nullptr;
    QLineEdit* Edit_tlmoq = nullptr;
    TNumberBox* NumberBox_tlavgcost = nullptr;
    TNumberBox* NumberBox_tlavgcost2 = nullptr;
    TNumberBox* NumberBox_weight = nullptr;
    QLineEdit* Edit_packtiles = nullptr; // tiles per pack, empty: no pack
    QLineEdit* Edit_packprice = nullptr; // price per pack
    QLineEdit* Edit_tlshipto = nullptr;
    QLineEdit* Edit_tlorderlink = nullptr;
    QLineEdit* Edit_tlmemo = nullptr;
    QComboBox* cbox_tileshape = nullptr;
    QComboBox* CBox_sizeunit = nullptr;
    QDoubleSpinBox* sbox_tilewd = nullptr;
    QDoubleSpinBox* sbox_tileht = nullptr;
    TNumberBox* NumberBox_cellwdpx = nullptr;
    TNumberBox* NumberBox_cellhtpx = nullptr;
    TNumberBox* NumberBox_cellwdpxL2 = nullptr;
    TNumberBox* NumberBox_cellhtpxL2 = nullptr;
    TPictureView* Image_ShapeSample = nullptr;

    QGroupBox* GroupBox_tilelist = nullptr;
    QTableWidget* Grid_tiles = nullptr; // sgrid1
    QPushButton* Button_Add = nullptr;
    QPushButton* Button_Del = nullptr;
    QPushButton* Button_Clear = nullptr;
    QPushButton* Button_Save = nullptr;
    QPushButton* Button_load = nullptr;
    QScrollArea* VertScrollBox_libpreview = nullptr; // VertScrollBox1
    TPictureView* Img_imglibpreview = nullptr;
    QLabel* Label_count = nullptr; // Label1_Count
    QLabel* Label_ID = nullptr;
    // The library builder's progress texts while Save runs.
    QLabel* Label_progress = nullptr;
    // Names that two or more tile rows share (orders go by name).
    QLabel* Label_namewarning = nullptr;
    QFileDialog* OpenDialog_samples = nullptr; // OpenDialog1

    std::unique_ptr<TTileLib> lib_;
    QImage sourceMap_;
    QImage fastMap_;
    QImage pickerMap_;
    std::optional<TilePack> pack_;
    // The folder the library was loaded from or last saved into.
    QString libraryFolder_;
    int selectedRow_ = 0;
    bool filling_ = false;
    bool building_ = false;
    bool nameCheckPending_ = false;
};

} // namespace pc
