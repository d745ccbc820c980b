#pragma once
// Runs a function on the main thread as soon as a file descriptor has bytes
// to read, from whichever event loop is running: the main loop's, a modal
// dialog's or a chooser's. A signal handler that writes into a pipe reaches
// the program this way even while a question waits for an answer.

// Watches inFD for reading; inHandler runs once per readiness and must read
// the bytes (or end the program), or it runs again. False without an event
// loop to watch from.
bool WatchDescriptorForReading(int inFD, void (*inHandler)());
