// A command-line option parser with the agent's option semantics: one or two
// leading dashes, a value after "=" or as the next argument, Boolean options as
// switches ("=false" turns one off), parsing stops at the first argument that
// is not an option. Complaints and the usage text are returned as text; the
// caller decides where they go and with which exit code the process ends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillet::cmd {

class FlagSet {
  public:
    enum class Kind { Bool, String, Int };

    // How Parse ended.
    enum class Outcome {
        Ok,    // every option parsed; Args() holds the rest
        Help,  // -h or -help was given and is not an option of its own
        Error  // unknown option or a value that does not parse
    };

    explicit FlagSet(std::string program) : program_(std::move(program)) {}
    FlagSet(const FlagSet&) = delete;
    FlagSet& operator=(const FlagSet&) = delete;

    // Registration: the variable receives the default now and the option's
    // value when Parse meets it; it must outlive the FlagSet's use.
    void BoolVar(bool* p, const std::string& name, bool def, const std::string& usage);
    void StringVar(std::string* p, const std::string& name, const std::string& def,
                   const std::string& usage);
    // An integer option takes the values of int; any other is out of range.
    void IntVar(int64_t* p, const std::string& name, int64_t def, const std::string& usage);

    Outcome Parse(const std::vector<std::string>& args);

    // The complaint of a failed Parse followed by the usage text (Error), or
    // the usage text alone (Help); empty after a successful Parse.
    const std::string& Diagnostic() const { return diagnostic_; }
    // "Usage of <program>:" and one entry per option in alphabetical order.
    std::string Usage() const;
    // True when the option was given on the command line (not merely defaulted).
    bool IsSet(const std::string& name) const;
    // The arguments after the last option.
    const std::vector<std::string>& Args() const { return rest_; }

  private:
    struct Flag {
        std::string name;
        Kind kind;
        std::string usage;
        std::string defText;
        bool* b = nullptr;
        std::string* s = nullptr;
        int64_t* i = nullptr;
    };
    Flag& Add(const std::string& name, Kind kind, const std::string& usage);
    // Parses one argument at args[pos]; advances pos. Returns false when
    // parsing stops (non-option or "--"), sets outcome on failure or help.
    bool ParseOne(const std::vector<std::string>& args, size_t& pos, Outcome& outcome);
    Outcome Fail(const std::string& complaint);

    std::string program_;
    std::map<std::string, std::unique_ptr<Flag>> flags_;
    std::map<std::string, bool> set_;
    std::vector<std::string> rest_;
    std::string diagnostic_;
};

// Text to Boolean as the option parser reads it: 1 t T TRUE true True and
// 0 f F FALSE false False. False when the text is none of these.
bool ParseBoolText(const std::string& text, bool& out);
// Text to a signed 64-bit integer with an optional sign and the base prefixes
// 0x, 0o, 0b or a leading 0 (octal); "_" may separate digits after a prefix.
// Returns "" on success, else "parse error" or "value out of range".
std::string ParseIntText(const std::string& text, int64_t& out);

}  // namespace quillet::cmd
