// Where the run writes its standard output and standard error text. The
// process console writes binary bytes to the real streams, standard error
// through nvxlogger::WriteStderr, which masks the run's secrets; a run with the
// quiet option silences it so that nothing at all reaches them.
#pragma once

#include <string>
#include <string_view>

namespace quillet::cmd {

class Console {
  public:
    virtual ~Console() = default;
    virtual void Out(std::string_view text) = 0;
    virtual void Err(std::string_view text) = 0;
    // Drops everything written from now on.
    virtual void Silence() = 0;
};

// The process's standard output and standard error (binary mode, flushed at
// every write).
Console& ProcessConsole();

// A console that keeps what is written, for tests.
class CaptureConsole : public Console {
  public:
    void Out(std::string_view text) override {
        if (!silent_) out.append(text);
    }
    void Err(std::string_view text) override {
        if (!silent_) err.append(text);
    }
    void Silence() override { silent_ = true; }
    bool Silenced() const { return silent_; }

    std::string out;
    std::string err;

  private:
    bool silent_ = false;
};

}  // namespace quillet::cmd
