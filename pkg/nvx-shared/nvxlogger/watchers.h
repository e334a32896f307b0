// The logger's two helpers besides its consumer: one watches the log directory
// for removed files, one acts on an interrupt of the process.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::nvxlogger {

// A running directory watch; destroying it stops it (and joins its thread,
// where it has one).
class DirWatch {
  public:
    virtual ~DirWatch() = default;
    // Hands the removals seen since the last call to onRemoved, on the
    // caller's thread, without waiting. A watch with a thread of its own
    // reports there and has nothing to do here.
    virtual void Poll() {}
};

// Watches dir. onRemoved gets the name (within dir) of every entry that is
// removed; onError gets the text of a watch error, after which the watch goes
// on. Natively the watch reports on a thread of its own; on Windows it has no
// thread (under Wine every thread costs resident memory) and reports from
// Poll, which the logger's consumer calls before each line it writes and
// while it waits for lines. Fails when the directory cannot be watched.
result::Result<std::unique_ptr<DirWatch>> WatchDirectory(
    const std::string& dir, std::function<void(const std::string&)> onRemoved,
    std::function<void(const std::string&)> onError);

// A running interrupt watch; destroying it stops and joins its thread (the
// process keeps ignoring the interrupts it caught).
class InterruptWatch {
  public:
    virtual ~InterruptWatch() = default;
};

// On the first interrupt or terminate request (natively SIGINT/SIGTERM; on
// Windows Ctrl+C, Ctrl+Break, closing the console, log-off and shut-down)
// calls onInterrupt once on the watch's thread (on Windows started by that
// request, so that an uninterrupted run has no such thread). The request does
// not end the process; for the close, log-off and shut-down requests, after
// which Windows ends the process, the handler waits for onInterrupt to return.
std::unique_ptr<InterruptWatch> WatchInterrupts(std::function<void()> onInterrupt);

// Delivers an interrupt to the running watches as the system would (the
// native build raises SIGINT; Windows calls the console control handler).
void DeliverInterrupt();

// The stack of the calling thread as text, one frame a line (best effort).
std::string StackTrace();

}  // namespace quillet::nvxlogger
