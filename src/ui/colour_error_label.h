#pragma once
// The colour error of the open mosaic in the main window's status bar:
// "colour error: mean 3.21, 95% 7.90 (CIEDE2000)", the mean and 95th
// percentile of CIE Delta E 2000 between each cell's colour and the average
// colour of the tile it shows. It follows every change of the cells: after
// Make Mosaic, Render Again and a project load it shows the figure their
// matching reported; after painting, undo and redo it measures again on a
// worker thread (a grid of a million cells takes a while), on a copy of the
// cells, and shows the result when it is still current.

#include "engine/colour_matching.h"
#include "session/session.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QTimer>
#include <optional>

namespace pc {

class TColourErrorLabel : public QLabel {
    Q_OBJECT
public:
    explicit TColourErrorLabel(Session& session, QWidget* parent = nullptr);
    // Waits for a running measurement (it works on its own copy).
    ~TColourErrorLabel() override;

    // After a change of the cells (the session's mosaicChanged): empty
    // without a mosaic, otherwise the figure follows.
    void Refresh();
    // Whether a figure is still to come.
    bool Measuring() const { return deferred_.isActive() || running_; }

private:
    void OperationFinished(Operation op, const Status& status);
    void StartMeasuring();
    void MeasuringDone();

    Session& session_;
    // Started by Refresh; an operation's finished, which follows its
    // mosaicChanged at once, stops it and shows the figure it reported.
    QTimer deferred_;
    QFutureWatcher<ColourError> watcher_;
    bool running_ = false;      // from the start of a measurement until its result is taken
    bool measureAgain_ = false; // the cells changed again while measuring
    bool discard_ = false;      // the running measurement is no longer wanted
    std::optional<ColourError> shown_; // the measure the label shows
};

} // namespace pc
