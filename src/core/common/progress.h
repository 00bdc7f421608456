#pragma once
// How long-running engine work talks to whoever started it. The desktop
// program shows the texts in its progress label and bar and lets pending
// window events run; the command-line program prints them; tests record them.

#include <QString>

namespace pc {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // A step of a long operation: text for the progress label, value 0..100 for the bar.
    virtual void ReportProgress(const QString& text, double value) { (void)text; (void)value; }
    // A text for the progress label only (the bar is left as it is).
    virtual void ProgressText(const QString& text) { (void)text; }
    // A value for the progress bar only (the label is left as it is).
    virtual void ProgressValue(double value) { (void)value; }
    // Let pending window events run. Long work calls this between steps and
    // rows; a sink that runs work off the window thread throws
    // OperationCancelled here (and in the reports above) once the user
    // cancelled, which unwinds the work on its copies.
    virtual void ProcessEvents() {}
    // Whether the user asked to stop: for loops that end on their own
    // instead of being unwound (an encoder writing into a file).
    virtual bool Cancelled() const { return false; }
};

// Thrown by a progress sink to stop the operation it reports for.
struct OperationCancelled {};

// A sink that ignores everything, for callers without a display.
inline ProgressSink& NullProgress()
{
    static ProgressSink sink;
    return sink;
}

} // namespace pc
