#pragma once

// SIGTERM, SIGHUP and SIGINT end the program as a normal exit does: the event loop is left, so
// that the window's parts and the bases close (the encrypted ones sealed, their plain copies
// removed) on the way out. Call once the application object exists.
namespace vort::exitsignals {

void quitOnTerminationSignals();

} // namespace vort::exitsignals
