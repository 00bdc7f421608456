#include "ui/colour_error_label.h"

#include "engine/matching.h"
#include "ui/display_texts.h"

#include <QtConcurrent/QtConcurrentRun>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace pc {

namespace {

// The measure in the language of the windows ("colour error: mean 2.10, 95% 5.00 (CIEDE2000)").
QString ShownError(const ColourError& e)
{
    return DisplayText(QStringLiteral("colour error: mean %1, 95% %2 (CIEDE2000)"))
        .arg(DisplayNumber(e.Mean, 2), DisplayNumber(e.P95, 2));
}

} // namespace

TColourErrorLabel::TColourErrorLabel(Session& session, QWidget* parent) : QLabel(parent), session_(session)
{
    setObjectName(QStringLiteral("Label_colourerror"));
    setToolTip(QStringLiteral("How far the tiles are from the picture: the mean and the 95th percentile of CIE "
                              "Delta E 2000 between each cell's colour and its tile's average colour (below 1 "
                              "the eye sees no difference, above 10 another colour)"));
    deferred_.setSingleShot(true);
    deferred_.setInterval(0);
    connect(&deferred_, &QTimer::timeout, this, &TColourErrorLabel::StartMeasuring);
    connect(&watcher_, &QFutureWatcher<ColourError>::finished, this, &TColourErrorLabel::MeasuringDone);
    connect(&session_, &Session::mosaicChanged, this, &TColourErrorLabel::Refresh);
    connect(&session_, &Session::finished, this, &TColourErrorLabel::OperationFinished);
    // The label writes its own words; a switch of the language rewrites them.
    SetTranslate(this, false);
    OnDisplayLanguageChanged(this, [this] {
        if (shown_)
            setText(ShownError(*shown_));
    });
}

TColourErrorLabel::~TColourErrorLabel() { watcher_.waitForFinished(); }

void TColourErrorLabel::Refresh()
{
    if (!session_.HasMosaic()) {
        deferred_.stop();
        discard_ = true;
        measureAgain_ = false;
        shown_.reset();
        clear();
        return;
    }
    deferred_.start();
}

void TColourErrorLabel::OperationFinished(Operation op, const Status& status)
{
    const bool matched = op == Operation::MakeMosaic || op == Operation::RenderAgain || op == Operation::LoadProject;
    if (!status || !matched || !deferred_.isActive())
        return;
    // The operation measured the cells it made on its worker.
    deferred_.stop();
    discard_ = true;
    measureAgain_ = false;
    shown_ = session_.workspace().LastMatch.Error;
    setText(ShownError(*shown_));
}

void TColourErrorLabel::StartMeasuring()
{
    if (running_) {
        // One run at a time: however many changes come meanwhile, MeasuringDone starts one more.
        measureAgain_ = true;
        return;
    }
    // The measurement reads the used cells and the tiles' colours only: a
    // copy of those is all the worker gets.
    const Workspace& ws = session_.workspace();
    const TRenderState& state = *ws.RenderState;
    // Without the memory for the copy (tens of megabytes) the figure is left
    // out: the label is only a hint, and the user's work goes on.
    std::shared_ptr<TRenderState> cells;
    std::shared_ptr<TTileLib> lib;
    try {
        cells.reset(new TRenderState);
        lib = MakeZeroed<TTileLib>();
    } catch (const std::bad_alloc&) {
        clear();
        return;
    }
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    cells->GridCols = cols;
    cells->GridRows = rows;
    for (int c = 0; c < cols; ++c)
        std::memcpy(static_cast<void*>(&cells->Cell(c, 0)), &state.Cell(c, 0), size_t(rows) * sizeof(TCellRec));
    std::memcpy(static_cast<void*>(lib.get()), &ws.WorkingLib, sizeof(TTileLib));
    discard_ = false;
    running_ = true;
    // The lambda holds both shared pointers, so the copies live until the run has ended.
    watcher_.setFuture(QtConcurrent::run([cells, lib] { return MeasureColourError(*cells, *lib); }));
}

void TColourErrorLabel::MeasuringDone()
{
    running_ = false;
    if (std::exchange(measureAgain_, false)) {
        StartMeasuring();
        return;
    }
    if (!discard_) {
        shown_ = watcher_.result();
        setText(ShownError(*shown_));
    }
}

} // namespace pc
