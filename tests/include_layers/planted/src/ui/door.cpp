// Planted: a window that writes into the session's workspace and waits.
#include "session/session.h"
void Touch(pc::Session& s) { s.MutableWorkspace().Matching.Stock.clear(); }
void Hold(pc::Session& s) { (void)s.Wait(); }
// Allowed: reading, and a continuation.
void Read(const pc::Session& s) { (void)s.workspace(); }
