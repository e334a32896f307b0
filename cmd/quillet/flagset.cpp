#include "cmd/quillet/flagset.h"

#include <limits>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/hex_digit.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::cmd {

namespace {

// The quoted form of a text, as the usage text and the complaints show it.
std::string Quote(const std::string& s) {
    return gofmt::Quote(s);
}

// Underscores must separate digits (a base prefix counts as a digit).
bool UnderscoresOk(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    char saw = '^';
    bool hex = false;
    if (s.size() - i >= 2 && s[i] == '0') {
        const char p = unicode::AsciiLower(s[i + 1]);
        if (p == 'b' || p == 'o' || p == 'x') {
            hex = p == 'x';
            i += 2;
            saw = '0';
        }
    }
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (hex ? unicode::HexDigit(c) >= 0 : unicode::AsciiDigit(c)) {
            saw = '0';
        } else if (c == '_') {
            if (saw != '0') return false;
            saw = '_';
        } else {
            if (saw == '_') return false;
            saw = '!';
        }
    }
    return saw != '_';
}

}  // namespace

bool ParseBoolText(const std::string& t, bool& out) {
    if (t == "1" || t == "t" || t == "T" || t == "TRUE" || t == "true" || t == "True") {
        out = true;
        return true;
    }
    if (t == "0" || t == "f" || t == "F" || t == "FALSE" || t == "false" || t == "False") {
        out = false;
        return true;
    }
    return false;
}

std::string ParseIntText(const std::string& text, int64_t& out) {
    std::string_view rest = text;
    bool neg = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        neg = rest[0] == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    if (rest.size() >= 2 && rest[0] == '0') {
        const char p = unicode::AsciiLower(rest[1]);
        if (p == 'x' || p == 'o' || p == 'b') {
            base = p == 'x' ? 16 : (p == 'o' ? 8 : 2);
            rest.remove_prefix(2);
        } else {
            base = 8;
            rest.remove_prefix(1);
        }
    }
    std::string digits;
    for (char c : rest)
        if (c != '_') digits += c;
    if (digits.size() != rest.size() && !UnderscoresOk(text)) return "parse error";
    if (!unicode::IsDigits(digits, base)) return "parse error";
    // The magnitude is read unsigned so that the most negative value fits.
    const std::optional<uint64_t> v =
        unicode::ParseInteger<uint64_t>(digits, {.sign = unicode::Sign::None, .base = base});
    const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (!v || *v > limit) return "value out of range";
    out = neg ? static_cast<int64_t>(0 - *v) : static_cast<int64_t>(*v);
    return "";
}

FlagSet::Flag& FlagSet::Add(const std::string& name, Kind kind, const std::string& usage) {
    auto f = std::make_unique<Flag>();
    f->name = name;
    f->kind = kind;
    f->usage = usage;
    Flag& ref = *f;
    flags_[name] = std::move(f);
    return ref;
}

void FlagSet::BoolVar(bool* p, const std::string& name, bool def, const std::string& usage) {
    *p = def;
    Add(name, Kind::Bool, usage).b = p;
    flags_[name]->defText = def ? "true" : "false";
}

void FlagSet::StringVar(std::string* p, const std::string& name, const std::string& def,
                        const std::string& usage) {
    *p = def;
    Add(name, Kind::String, usage).s = p;
    flags_[name]->defText = def;
}

void FlagSet::IntVar(int64_t* p, const std::string& name, int64_t def, const std::string& usage) {
    *p = def;
    Add(name, Kind::Int, usage).i = p;
    flags_[name]->defText = std::to_string(def);
}

std::string FlagSet::Usage() const {
    std::string out = "Usage of " + program_ + ":\n";
    for (const auto& [name, f] : flags_) {
        std::string line = "  -" + name;
        if (f->kind == Kind::String) line += " string";
        if (f->kind == Kind::Int) line += " int";
        // A one-letter switch keeps its help on the same line.
        line += line.size() <= 4 ? "\t" : "\n    \t";
        for (char c : f->usage) {
            line += c;
            if (c == '\n') line += "    \t";
        }
        switch (f->kind) {
            case Kind::Bool:
                if (f->defText != "false") line += " (default " + f->defText + ")";
                break;
            case Kind::String:
                if (!f->defText.empty()) line += " (default " + Quote(f->defText) + ")";
                break;
            case Kind::Int:
                if (f->defText != "0") line += " (default " + f->defText + ")";
                break;
        }
        out += line + "\n";
    }
    return out;
}

FlagSet::Outcome FlagSet::Fail(const std::string& complaint) {
    diagnostic_ = complaint + "\n" + Usage();
    return Outcome::Error;
}

bool FlagSet::ParseOne(const std::vector<std::string>& args, size_t& pos, Outcome& outcome) {
    const std::string& arg = args[pos];
    if (arg.size() < 2 || arg[0] != '-') return false;
    size_t dashes = 1;
    if (arg[1] == '-') {
        dashes = 2;
        if (arg.size() == 2) {  // "--" ends the options
            ++pos;
            return false;
        }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
        outcome = Fail("bad flag syntax: " + arg);
        return false;
    }
    ++pos;
    bool hasValue = false;
    std::string value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        hasValue = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
        if (name == "help" || name == "h") {
            diagnostic_ = Usage();
            outcome = Outcome::Help;
            return false;
        }
        outcome = Fail("flag provided but not defined: -" + name);
        return false;
    }
    Flag& f = *it->second;
    if (f.kind == Kind::Bool) {
        bool v = true;
        if (hasValue && !ParseBoolText(value, v)) {
            outcome =
                Fail("invalid boolean value " + Quote(value) + " for -" + name + ": parse error");
            return false;
        }
        *f.b = v;
    } else {
        if (!hasValue) {
            if (pos >= args.size()) {
                outcome = Fail("flag needs an argument: -" + name);
                return false;
            }
            value = args[pos++];
        }
        if (f.kind == Kind::String) {
            *f.s = value;
        } else {
            int64_t v = 0;
            std::string err = ParseIntText(value, v);
            // Integer options are held as int.
            if (err.empty() &&
                (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())) {
                err = "value out of range";
            }
            if (!err.empty()) {
                outcome = Fail("invalid value " + Quote(value) + " for flag -" + name + ": " + err);
                return false;
            }
            *f.i = v;
        }
    }
    set_[name] = true;
    return true;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args) {
    diagnostic_.clear();
    rest_.clear();
    size_t pos = 0;
    Outcome outcome = Outcome::Ok;
    while (pos < args.size() && ParseOne(args, pos, outcome)) {
    }
    if (outcome != Outcome::Ok) return outcome;
    rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(pos), args.end());
    return Outcome::Ok;
}

bool FlagSet::IsSet(const std::string& name) const {
    return set_.count(name) != 0;
}

}  // namespace quillet::cmd
