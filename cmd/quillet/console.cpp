#include "cmd/quillet/console.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "pkg/nvx-shared/nvxlogger/output.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace quillet::cmd {

namespace {

class StdConsole : public Console {
  public:
    StdConsole() {
#ifdef _WIN32
        // Line ends are written exactly as given.
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
#endif
    }
    void Out(std::string_view text) override {
        Write(stdout, text);
    }
    // Through the process's one sink of standard error, which masks the
    // run's secrets.
    void Err(std::string_view text) override {
        if (!silent_) nvxlogger::WriteStderr(text);
    }
    void Silence() override {
        silent_ = true;
    }

  private:
    void Write(std::FILE* f, std::string_view text) {
        if (silent_ || nvxlogger::OutputSilenced()) return;
        std::lock_guard<std::mutex> lock(mu_);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fflush(f);
    }
    std::atomic<bool> silent_{false};
    std::mutex mu_;
};

}  // namespace

Console& ProcessConsole() {
    static StdConsole console;
    return console;
}

}  // namespace quillet::cmd
