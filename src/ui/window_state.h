#pragma once
// What the windows share beyond the engine state: kept beside the session
// (one per session, created on first use and let go with it), so each window
// that needs it reaches it through the session it was given.

#include <QObject>

namespace pc {

class Session;

class WindowState : public QObject {
    Q_OBJECT
public:
    // The session's window state, created as the session's child on first use.
    static WindowState& Of(Session& session);

    // The screen's device pixel ratio as the main window found it when first
    // shown (shown in its caption); the windows draw their pictures at it.
    float DisplayScale = 1.0f;
    // DisplayScale, or 1 before it is known.
    double Scale() const { return DisplayScale > 0 ? double(DisplayScale) : 1.0; }

private:
    explicit WindowState(QObject* parent) : QObject(parent) {}
};

} // namespace pc
