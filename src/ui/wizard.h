#pragma once
// The new-project wizard: choosing the tile libraries, the cell pattern and
// the mosaic size, loading, cropping and adjusting the source picture, and
// starting "Make Mosaic". It edits its own project settings (Project()) and
// library header (LibraryHeader()), reads the workspace through the session
// and changes it only through the session's edits and operations (the
// source picture, Make Mosaic), and keeps the crop view and crop preview
// pictures. Beside the tabs, seen with each of them, a column holds the live
// mosaic preview (which opens larger in a window of its own) and the
// picture's name and size. Once a mosaic is made the wizard closes.

#include "common/progress.h"
#include "common/status.h"
#include "engine/pipeline.h"
#include "engine/workspace.h"
#include "session/session.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;

namespace pc {

class TColorBox;
class TFLargePreview;
class TFlowingChoices;
class TGuideLinesWindow;
struct MosaicPreviewInputs;
class TCropSelection;
class TMosaicPreview;
class TNumberBox;
class TPictureView;
class TTrackBar;

class TFAllSteps : public QWidget {
    Q_OBJECT
public:
    TFAllSteps(Session& session, QWidget* parent = nullptr);
    ~TFAllSteps() override;

    static constexpr int kClientWidth = 700;
    static constexpr int kClientHeight = 560;
    static QString DesignCaption() { return QStringLiteral("Create New Mosaic Project"); }

    // Asked before Make Mosaic replaces the mosaic (the main window asks
    // about painted cells that are not saved, and may save them first): it
    // calls proceed, at once or once the save is done, to go on with Make
    // Mosaic, and leaves it uncalled to keep the mosaic. Without a hook Make
    // Mosaic starts at once.
    std::function<void(std::function<void()> proceed)> ConfirmReplaceMosaic;
    // Asked when Make Mosaic is pressed for a mosaic of more than
    // kAdvisedMaxCells columns or rows, with the question to show; true goes
    // on. A size once answered with true is not asked about again. It starts
    // as a Yes/No message box.
    std::function<bool(const QString& question)> ConfirmLargeMosaic;
    static constexpr int kAdvisedMaxCells = 250;

    // The project settings being edited: pattern, sizes, gap.
    TMosaicProject& Project() { return project_; }
    const TMosaicProject& Project() const { return project_; }
    // The header of the library the wizard's choices are for (the first
    // checked, else the selected library): the size figures are computed
    // for it. It is known at once, before the session has loaded the library.
    const TTileLibHeader& LibraryHeader() const { return libHeader_; }
    // The source picture scaled to the crop panel, and the crop rendered at
    // most 320 x 320 (before the sliders' adjustments).
    const QImage& CropViewPicture() const { return cropViewPicture_; }
    const QImage& CropPreviewPicture() const { return cropPreviewPicture_; }

    // ---------------------------------------------------------------- library tab
    // Lists the libraries of both roots into the workspace's LibraryList and
    // the list box. The first time all are unchecked and enabled; later (a
    // library saved, deleted or found) the checked and selected libraries
    // stay so, found again by folder, with their panels; one that is gone is
    // no longer checked or selected.
    void FillLibraryList();
    // Selects the last library named "demo10" (else the first) and shows its
    // information; the session loads it (StartLoadLibrary(SelectedLibrary())).
    // False without libraries, or (after telling the user) when its
    // information cannot be read.
    bool SelectDefaultTileLib();
    // Fills the memo, the picker-map preview, the single sample and the shape
    // preview for LibraryList entry i. Nothing for a negative i. False (after
    // telling the user) when a picture of the library cannot be read.
    bool ShowTileLibInfo(int i);
    // The reaction to a click or a check change in the library list: panels,
    // LibraryHeader(), the library's patterns and the size figures.
    void LibrarySelectionChanged();
    // What the library list says for making a mosaic.
    int LibraryItemCount() const;
    int SelectedLibrary() const;
    QList<int> CheckedLibraries() const;

    // ---------------------------------------------------------------- pattern and size tab
    // Size labels and boxes from a project and a library header; setting the
    // boxes here starts no recomputation.
    void ShowSizeInfo(const TMosaicProject& project, const TTileLibHeader& header);
    // Recomputes Project() from the boxes and shows the figures. A crop frame
    // the user placed keeps its centre and area with the new proportions
    // (KeptCropRect); one the program placed is placed again (ResetCrop).
    void SizeSettingsChanged();
    double MosaicWidthValue() const;
    double MosaicHeightValue() const;
    double GapSizeValue() const;
    TAlphaColor GapColorValue() const;
    // Sets the gap box; its change handler runs when the value changes.
    void SetGapSizeValue(double gap);
    // The matching choices of the "Matching" group: distance, diffusion,
    // serpentine rows and colour budget (no stock: the tile selector keeps it).
    MatchSettings MatchingValue() const;
    // Shows the choices of a made or loaded mosaic in the group.
    void ShowMatchSettings(const MatchSettings& settings);

    // ---------------------------------------------------------------- source picture tab
    // Makes built-in sample picture n (1..4) the source picture and resets
    // crop and preview. While an operation runs the sample follows once it
    // has ended (the picture does not change under a running operation).
    void LoadSamplePicture(int n);
    // Loads a picture file as the source picture and resets the crop. A file
    // that does not exist changes nothing (true). A file that cannot be read,
    // or a picture while an operation runs, changes nothing and gives false
    // with error saying why.
    bool LoadSourcePictureFile(const QString& fileName, QString* error = nullptr);
    // Opens a picture the user names (Load Pic, a file given to the program):
    // the source picture with a new crop and preview, true; a missing or
    // unreadable file changes nothing and is reported in a message box.
    bool OpenSourcePicture(const QString& fileName);
    // Brings the source picture tab to the front.
    void ShowSourcePictureTab();
    // The crop frame with the mosaic's real proportions, 90 % of the crop view, centred.
    void ResetCrop();
    // What the picture is called in the wizard: its file name, a built-in
    // sample's name, or the project it came with; empty without a picture.
    const QString& PictureName() const { return pictureName_; }
    // Opens the preview in a window of its own (also by a double click on the
    // preview); the same preview, larger.
    void OpenLargePreview();
    // The crop rendered at 320 x 320 into CropPreviewPicture, shown adjusted.
    void UpdateCropPreview();
    // The part of the source picture inside the crop frame, fitted into maxW x maxH, into target.
    void RenderCrop(QImage& target, int maxW, int maxH) const;
    // The crop frame in source-picture pixels (empty without a picture).
    QRectF CropSourceRect() const;
    // The adjusted preview, at most once every 50 ms.
    void ApplyPreviewAdjustments();
    // The slider values divided by 100: the arguments of the picture adjustments.
    float BrightnessValue() const;
    float ContrastValue() const;
    float SaturationValue() const;
    float ExposureValue() const;
    // The crop frame in crop-view units.
    QRectF CropRect() const;

    // The wizard's choices as the make-mosaic pipeline takes them.
    MakeMosaicSettings CurrentSettings() const;
    // The layout choice (grid or flowing, the flow detail) on the pattern and size tab.
    TFlowingChoices* LayoutChoices() const { return Panel_layout; }
    // Opens the window the guide lines of a flowing mosaic are drawn in, over the crop.
    void OpenGuideLines();
    TGuideLinesWindow* GuideLinesWindow() const { return guideLines_; }
    // The choices of the last mosaic made (library, pattern, size, gap, gap
    // colour, matching) are remembered in the user's settings, and a new
    // run starts from them: the remembered library is selected and shown
    // (the session loads it, as the default library). False when nothing is
    // remembered or the library is no longer listed (the defaults stay).
    void RememberChoices() const;
    bool RestoreChoices();
    bool MakeMosaicRunning() const { return session_.CurrentOperation() == Operation::MakeMosaic; }

    static constexpr int kPreviewThrottleMs = 50;
    static constexpr int kResetWaitMs = 100;
    static constexpr int kPreviewMaxSize = 320;
    static constexpr int kReadyMaxSize = 1000;
    // Width of the mosaic preview column the window has beside the tabs' design size.
    static constexpr int kMosaicPreviewWidth = 400;

signals:
    // Project()'s sizes were recomputed from the boxes.
    void sizeSettingsRecomputed();
    // The mosaic has been made: the main window shows it and refreshes its views.
    void mosaicMade(const pc::MakeMosaicResult& result);

public slots:
    // A click on a row of the library list (the row already selected).
    void ListBox_tilelibClick();

protected:
    void showEvent(QShowEvent* event) override;
    // On a screen of another device pixel ratio the crop preview is made again at its pixels.
    bool event(QEvent* event) override;

private slots:
    void ListBox_tilelibChangeCheck();
    void lb_PatternsClick();
    void NumberBox_GapsizeChange();
    void BT_loadmainimageClick();
    void Button_randomsampleClick();
    void Button_autocropClick();
    void Button_resetrgbClick();
    void TrackBar_brChange();
    void Selection_cropChange();
    void Button_MakeMosaicClick();
    // Makes the mosaic preview again from the current choices (gathered
    // with other changes that come close together).
    void RefreshMosaicPreview();

private:
    // Starts Make Mosaic with the current choices; MakeMosaicFinished
    // follows when it has ended.
    void StartMakeMosaic();
    void MakeMosaicFinished(const Status& made);
    // The source picture is replaced: crop view, crop and preview follow.
    bool UseSourcePicture(const QImage& picture);

    // Make Mosaic's progress in the label and bar; everything that would
    // change the workspace is disabled while any operation runs.
    void SessionProgress(const QString& text, double value);
    void SessionBusyChanged(bool busy);

    void BuildLibraryTab(QWidget* page);
    void BuildPatternSizeTab(QWidget* page);
    void BuildSourcePictureTab(QWidget* page);
    void BuildMatchingGroup(QWidget* page);
    void BuildMosaicPreview();
    // The picture's name and size under the preview, and the note on a
    // picture a project brought.
    void ShowPictureInfo();
    // After a project was opened: its picture (when it brought one) is the
    // source picture now; when it replaced the wizard's own, a note says so
    // and offers the wizard's picture again.
    void ProjectOpened();
    void UseOwnPictureAgain();
    // The user chose this picture in the wizard (a file or a sample).
    void OwnPictureChosen(const QString& name);
    // The caution beside the sizes when the mosaic is larger than advised.
    void ShowSizeCaution(const TMosaicProject& project);
    // The size labels alone, as last shown (after a language switch).
    void ShowSizeLabels(const TMosaicProject& project, const TTileLibHeader& header);
    // The columns, rows and tile count of the size shown: the grid's, or for a
    // flowing layout the tiles its preview laid ("about N", no columns or rows).
    void ShowTileCounts();
    // Whether Make Mosaic goes on at this size (asking about a large one).
    bool LargeSizeAccepted();
    // What the previews are made of; the large one renders its crop on the
    // worker from the source picture at the size Make Mosaic matches from.
    MosaicPreviewInputs PreviewInputs(bool large) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QLabel* AddLabel(QWidget* parent, const QString& key, int x, int y, const QString& name = QString());

    // Lists the patterns of a library folder and chooses "default.pat" (or the default pattern).
    void ChooseLibraryPattern(const QString& folder);
    // Gap box and thumbnail after a pattern file was chosen.
    void ApplyPatternGapAndThumbnail(const QString& path);
    void RebuildCropView();
    void OnLibraryItemChanged(QListWidgetItem* item);
    // Enables the items that can be merged with the first checked one (all
    // when none is checked); a disabled item loses its selection and, when
    // uncheckDisabled, its check mark.
    void EnableMergeableItems(bool uncheckDisabled);

    Session& session_;
    const Workspace& ws_;
    // The settings being edited and the header of the first checked (else
    // the selected) library; the crop picture shown and its 320 x 320 render.
    TMosaicProject project_{};
    // What the size labels show, kept to write them again in another language.
    std::optional<std::pair<TMosaicProject, TTileLibHeader>> shownSize_;
    TTileLibHeader libHeader_{};
    QString libFolder_; // the real folder of the library libHeader_ was taken from
    QImage cropViewPicture_;
    QImage cropPreviewPicture_;
    qreal cropPreviewRatio_ = 0; // the device pixel ratio the crop preview was made for
    bool shownOnce_ = false;
    bool SizeInfoUpdating = false;
    // The crop frame as the user last placed it; whether the frame shown was
    // placed by the user (else by the program) since the last reset.
    QRectF placedCrop_;
    bool cropPlacedByUser_ = false;
    // The picture's name; the picture the user chose in the wizard and its
    // name; the project whose picture replaced it (empty when none did).
    QString pictureName_;
    QImage ownPicture_;
    QString ownPictureName_;
    QString replacingProject_;
    // The size Make Mosaic was last allowed at after the large-size question.
    QSize acceptedLargeSize_;
    // Monotonic time of the last adjusted-preview update; invalid until the first.
    QElapsedTimer LastPreviewTime;
    QList<Qt::CheckState> checkStates_;

    // Controls, each with its objectName as in the window definition (the
    // numbered ones have descriptive member names: TabControl1 is
    // TabControl_steps, Memo1 Memo_libinfo, Selection1 Selection_crop,
    // ProgressBar1 ProgressBar_make).
    QTabWidget* TabControl_steps = nullptr;
    // Tile Lib
    QListWidget* ListBox_tilelib = nullptr;
    QPlainTextEdit* Memo_libinfo = nullptr;
    TPictureView* TLS_Image_shapesample = nullptr;
    TPictureView* TLS_Image_singlesample = nullptr;
    QScrollArea* VertScrollBox_libpreview = nullptr;
    TPictureView* Img_imglibpreview = nullptr;
    // Pattern and Size
    QListWidget* lb_Patterns = nullptr;
    QListWidget* LB_patternfullname = nullptr;
    TPictureView* Img_patternov = nullptr;
    QLabel* Label_tilesize = nullptr;
    TNumberBox* NumberBox_Gapsize = nullptr;
    QLabel* Label_sizeunit = nullptr;
    TNumberBox* NumberBox_Mosaicwidth = nullptr;
    QLabel* Label_sizeunit2 = nullptr;
    TNumberBox* NumberBox_mosaicheight = nullptr;
    QLabel* Label_sizeunit3 = nullptr;
    QLabel* Label_HCC = nullptr;
    QLabel* Label_VCC = nullptr;
    QLabel* Label_finalwd = nullptr;
    QLabel* Label_finalht = nullptr;
    QLabel* Label_Totalcount = nullptr;
    QLabel* Label_caution = nullptr;
    QGroupBox* GroupBox_matching = nullptr;
    QComboBox* ComboBox_distance = nullptr;
    QComboBox* ComboBox_diffusion = nullptr;
    QCheckBox* CheckBox_serpentine = nullptr;
    QSpinBox* SpinBox_maxcolors = nullptr;
    QComboBox* ComboBox_diffusespace = nullptr; // the space the error is passed on in
    QSpinBox* SpinBox_strength = nullptr;       // the share of the error passed on
    QPushButton* Button_recommended = nullptr;  // sets the recommended matching
    // Source Picture
    QWidget* Panel_Cropper = nullptr;
    TPictureView* Img_maincrop = nullptr;
    TCropSelection* Selection_crop = nullptr;
    TPictureView* Image_maincropPV = nullptr;
    QPushButton* BT_loadmainimage = nullptr;
    QPushButton* Button_autocrop = nullptr;
    QPushButton* Button_randomsample = nullptr;
    TTrackBar* TrackBar_br = nullptr;
    QPushButton* Button_resetrgb = nullptr;
    TTrackBar* TrackBar_co = nullptr;
    TTrackBar* TrackBar_sa = nullptr;
    TTrackBar* TrackBar_ex = nullptr;
    TColorBox* Colorbox_BG = nullptr;
    QPushButton* Button_MakeMosaic = nullptr;
    QPushButton* Button_cancel = nullptr;
    QProgressBar* ProgressBar_make = nullptr;
    QLabel* Label_progress = nullptr;
    QLabel* Label_sizecaution = nullptr;
    QLabel* Label_brvalue = nullptr;
    QLabel* Label_covalue = nullptr;
    QLabel* Label_savalue = nullptr;
    QLabel* Label_exvalue = nullptr;
    // The column beside the tabs, shown with every tab.
    QWidget* Panel_mosaicpreview = nullptr;
    TMosaicPreview* Img_mosaicpreview = nullptr;
    QLabel* Label_previewstatus = nullptr;
    QPushButton* Button_enlargepreview = nullptr;
    QLabel* Label_pictureinfo = nullptr;
    QLabel* Label_picturenote = nullptr;
    QPushButton* Button_ownpicture = nullptr;
    TFLargePreview* largePreview_ = nullptr;
    TFlowingChoices* Panel_layout = nullptr;
    TGuideLinesWindow* guideLines_ = nullptr;
    // The picture the guide lines window draws over, after a change of the crop or the size.
    void ShowGuidePicture();
};

} // namespace pc
