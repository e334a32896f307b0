/*
 * Go-style printf: Format walks the format text, reads flags, width, precision and verb after each
 * percent sign, and hands them to the next Arg's Render. Render picks a text form by the
 * argument's kind and passes it through Pad for width and alignment. Numbers go through Signed and
 * Unsigned, floats through FloatText, and %q texts through Quote. Mismatched verbs, missing
 * arguments and leftover arguments are written into the output as "%!" markers instead of failing.
 */
#include "pkg/nvx-shared/gofmt/gofmt.h"

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/hex_text.h"
#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/nvx-shared/unicode/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quillet::gofmt {
namespace {

// Writes body to out, widened to spec.width; a negative width, or a body already that wide, leaves
// it as is. Left alignment wins over zero fill, and zeros go only to numbers, after any sign, so
// "-7" at width 5 becomes "-0007".
void Pad(std::string& out, std::string body, const Spec& spec, bool numeric) {
    if (spec.width < 0 || static_cast<int>(body.size()) >= spec.width) {
        out += body;
        return;
    }
    size_t fill = static_cast<size_t>(spec.width) - body.size();
    if (spec.minus) {
        out += body;
        out.append(fill, ' ');
    } else if (spec.zero && numeric) {
        size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
        out.append(body, 0, sign);
        out.append(fill, '0');
        out.append(body, sign, std::string::npos);
    } else {
        out.append(fill, ' ');
        out += body;
    }
}

// The digits of v in base 2, 8, 10 or 16, its letters upper case when upper.
std::string Unsigned(uint64_t v, int base, bool upper) {
    char buf[64];  // 64 binary digits at the most
    const char* end = std::to_chars(buf, buf + sizeof buf, v, base).ptr;
    const std::string_view digits(buf, static_cast<size_t>(end - buf));
    return upper ? unicode::AsciiUpper(digits) : std::string(digits);
}

std::string Signed(int64_t v, int base, bool upper, bool plus) {
    // The magnitude is taken in unsigned arithmetic by two's complement, so INT64_MIN, whose
    // negation overflows int64_t, still gives 9223372036854775808.
    uint64_t mag = v < 0 ? (~static_cast<uint64_t>(v) + 1) : static_cast<uint64_t>(v);
    std::string s = Unsigned(mag, base, upper);
    if (v < 0) return "-" + s;
    return plus ? "+" + s : s;
}

void AppendRune(std::string& out, uint32_t r) {
    unicode::AppendRune(out, r);
}

// Formats v with the C verb at precision prec, or 6 when prec is negative. It first measures the
// length with a null snprintf, then writes into a string of exactly that size, so any precision
// fits.
std::string FixedOrExp(double v, char verb, int prec) {
    // Room for "%." and every digit an int can have, the verb and the end.
    char fmt[24];
    std::snprintf(fmt, sizeof fmt, "%%.%d%c", prec < 0 ? 6 : prec, verb);
    int n = std::snprintf(nullptr, 0, fmt, v);
    if (n < 0) return "%!(BADPREC)";
    std::string s(static_cast<size_t>(n), '\0');
    std::snprintf(s.data(), s.size() + 1, fmt, v);
    return s;
}

// %f and %F use fixed notation and %e and %E exponent notation. %g with a precision uses
// snprintf's %g, while %g without one, and %v, use the shortest round-trip digits with exponents
// from 21 on. NaN and infinities return early as fixed words.
std::string FloatText(double v, const Spec& spec) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? (spec.plus ? "+Inf" : "+Inf") : "-Inf";
    std::string s;
    switch (spec.verb) {
        case 'f':
        case 'F':
            s = FixedOrExp(v, 'f', spec.prec);
            break;
        case 'e':
        case 'E':
            s = FixedOrExp(v, spec.verb, spec.prec);
            break;
        case 'g':
        case 'G':
            s = spec.prec < 0 ? FormatFloatShortest(v, 'g', 21) : FixedOrExp(v, 'g', spec.prec);
            break;
        default:  // %v
            s = FormatFloatShortest(v, 'g', 21);
            break;
    }
    // Any result not starting with '-' gets a '+' when plus is set, e.g. %+.1f of 2 gives "+2.0".
    if (spec.plus && !s.empty() && s[0] != '-') s = "+" + s;
    return s;
}

// Type names printed inside a mismatch marker, as in "%!d(string=x)".
const char* KindName(Arg::Kind k) {
    switch (k) {
        case Arg::Kind::Str:
            return "string";
        case Arg::Kind::Int:
            return "int";
        case Arg::Kind::Uint:
            return "uint";
        case Arg::Kind::Float:
            return "float64";
        case Arg::Kind::Bool:
            return "bool";
        case Arg::Kind::Nil:
            return "<nil>";
        case Arg::Kind::Custom:
            return "value";
    }
    return "?";
}

}  // namespace

// Starts from std::to_chars in scientific form, which gives the fewest digits that read back as v,
// then lays those digits out with an exponent or as a plain decimal. NaN, infinities and both
// zeros are handled first, keeping the sign of negative zero.
std::string FormatFloatShortest(double v, char fmt, int exponentThreshold) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    // Shortest digits in scientific form, then laid out the way Go does.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool neg = sci[0] == '-';
    if (neg) sci.erase(0, 1);
    size_t epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    int exp = unicode::ParseInteger<int>(std::string_view(sci).substr(epos + 1)).value_or(0);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    int decExp = exp;  // value = 0.d1d2... * 10^(exp+1)
    // 'e' always uses an exponent; 'g' does so below 1e-4 or at the threshold and up, so 1e21 with
    // threshold 21 gives "1e+21"; any other fmt, such as 'f', never does.
    bool useExp = (fmt == 'e') || (fmt == 'g' && (decExp < -4 || decExp >= exponentThreshold));
    std::string out = neg ? "-" : "";
    if (useExp) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += decExp < 0 ? '-' : '+';
        int a = decExp < 0 ? -decExp : decExp;
        // Exponents get at least two digits, so 1e-6 prints "1e-06", while three-digit ones like
        // 300 print unchanged.
        if (a < 10) out += '0';
        out += std::to_string(a);
        return out;
    }
    // Traced: 0.0001234 has digits "1234" and exponent -4, so point is -3 and the output is "0."
    // then three zeros then "1234"; 1.5e22 has point 23 and gets 21 zeros after "15".
    int point = decExp + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point >= static_cast<int>(digits.size())) {
        out += digits;
        out.append(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(point));
        out += '.';
        out.append(digits, static_cast<size_t>(point), std::string::npos);
    }
    return out;
}

// Quote, backslash and the named control characters get backslash escapes. Other ASCII control
// bytes and DEL become \x plus hex. Valid multi-byte UTF-8 is copied as it is, and a byte starting
// no valid sequence is written as \x.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\a':
                    out += "\\a";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\v':
                    out += "\\v";
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        out += "\\x";
                        unicode::AppendHex(out, s.substr(i, 1));
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // Multi-byte UTF-8: copy valid sequences, escape invalid bytes.
        unicode::DecodedRune d = unicode::DecodeRune(s, i);
        if (d.valid) {
            out.append(s.substr(i, d.size));
        } else {
            out += "\\x";
            unicode::AppendHex(out, s.substr(i, 1));
        }
        i += d.size;
    }
    return out + "\"";
}

// Each kind accepts its own set of verbs and sends anything else to bad. Width applies to every
// kind through Pad, but zero fill only to integers and floats.
void Arg::Render(std::string& out, const Spec& spec) const {
    // Writes "%!verb(kind=value)", rendering the value again with a default Spec whose verb is
    // 'v'; every kind accepts 'v', so this recursion ends after one step.
    auto bad = [&]() {
        out += "%!";
        out += spec.verb;
        out += '(';
        out += KindName(kind_);
        out += '=';
        Spec v;
        Render(out, v);
        out += ')';
    };
    switch (kind_) {
        case Kind::Str: {
            switch (spec.verb) {
                case 's':
                case 'v': {
                    std::string_view s = str_;
                    // A precision cuts the text to that many bytes, e.g. %.2s of "abc" gives "ab";
                    // a precision at or above the length keeps it whole.
                    if (spec.prec >= 0 && static_cast<size_t>(spec.prec) < s.size())
                        s = s.substr(0, spec.prec);
                    Pad(out, std::string(s), spec, false);
                    return;
                }
                case 'q':
                    Pad(out, Quote(str_), spec, false);
                    return;
                // %x of a text gives the hex of every byte, so "z" becomes "7a" and an empty text
                // an empty result.
                case 'x':
                case 'X': {
                    Pad(out,
                        unicode::EncodeHex(str_, spec.verb == 'x' ? unicode::HexCase::Lower
                                                                  : unicode::HexCase::Upper),
                        spec, false);
                    return;
                }
                default:
                    bad();
                    return;
            }
        }
        case Kind::Int:
        case Kind::Uint: {
            bool sgn = kind_ == Kind::Int;
            switch (spec.verb) {
                case 'd':
                case 'v':
                    Pad(out, sgn ? Signed(int_, 10, false, spec.plus) : Unsigned(uint_, 10, false),
                        spec, true);
                    return;
                case 'x':
                case 'X':
                    Pad(out,
                        sgn ? Signed(int_, 16, spec.verb == 'X', spec.plus)
                            : Unsigned(uint_, 16, spec.verb == 'X'),
                        spec, true);
                    return;
                case 'o':
                    Pad(out, sgn ? Signed(int_, 8, false, false) : Unsigned(uint_, 8, false), spec,
                        true);
                    return;
                case 'b':
                    Pad(out, sgn ? Signed(int_, 2, false, false) : Unsigned(uint_, 2, false), spec,
                        true);
                    return;
                // Both 'c' and 'q' take the integer as a code point, cut to 32 bits, and write its
                // UTF-8; 'q' wraps it in single quotes without escaping.
                case 'c': {
                    std::string r;
                    AppendRune(r, static_cast<uint32_t>(sgn ? int_ : static_cast<int64_t>(uint_)));
                    Pad(out, r, spec, false);
                    return;
                }
                case 'q': {
                    std::string r;
                    AppendRune(r, static_cast<uint32_t>(sgn ? int_ : static_cast<int64_t>(uint_)));
                    Pad(out, "'" + r + "'", spec, false);
                    return;
                }
                default:
                    bad();
                    return;
            }
        }
        case Kind::Float:
            switch (spec.verb) {
                case 'v':
                case 'f':
                case 'F':
                case 'e':
                case 'E':
                case 'g':
                case 'G':
                    // Floats pad as numbers, so a zero-padded width keeps a leading '-' ahead of
                    // the zeros.
                    Pad(out, FloatText(flt_, spec), spec, true);
                    return;
                default:
                    bad();
                    return;
            }
        case Kind::Bool:
            if (spec.verb == 't' || spec.verb == 'v') {
                Pad(out, int_ ? "true" : "false", spec, false);
            } else {
                bad();
            }
            return;
        case Kind::Nil:
            Pad(out, "<nil>", spec, false);
            return;
        case Kind::Custom:
            // The type's callback gets the plus flag, so %+v can select a record's field-named
            // form; %q quotes that same text.
            if (spec.verb == 'v' || spec.verb == 's') {
                Pad(out, render_(obj_, spec.plus), spec, false);
            } else if (spec.verb == 'q') {
                Pad(out, Quote(render_(obj_, spec.plus)), spec, false);
            } else {
                bad();
            }
            return;
    }
}

// Consumes args in order, one per verb other than %%; the reserve of 16 bytes per argument is only
// a size guess.
std::string Format(std::string_view fmt, std::initializer_list<Arg> args) {
    std::string out;
    out.reserve(fmt.size() + 16 * args.size());
    auto next = args.begin();
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= fmt.size()) {
            out += "%!(NOVERB)";
            break;
        }
        Spec spec;
        for (; i < fmt.size(); ++i) {
            char f = fmt[i];
            if (f == '+')
                spec.plus = true;
            else if (f == '-')
                spec.minus = true;
            else if (f == '#')
                spec.sharp = true;
            else if (f == '0')
                spec.zero = true;
            else if (f == ' ')
                spec.space = true;
            else
                break;
        }
        // A width or precision: the digits at i, of which the first six that
        // are not leading zeros count (a million or more stops growing).
        auto number = [&](int& target) {
            size_t end = unicode::DigitsEnd(fmt, i);
            if (end == i) return;
            std::string_view digits = fmt.substr(i, end - i);
            // Traced: "0000002" loses its zeros to "2", giving 2; "00099999999" becomes
            // "99999999", whose first six digits give 999999.
            digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
            target = digits.empty()
                         ? 0
                         : *unicode::DigitsAt(digits, 0, std::min<size_t>(digits.size(), 6));
            i = end;
        };
        number(spec.width);
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            // Setting prec to 0 before reading digits makes a bare '.' as in "%.f" mean precision
            // zero, not the default.
            spec.prec = 0;
            number(spec.prec);
        }
        if (i >= fmt.size()) {
            out += "%!(NOVERB)";
            break;
        }
        spec.verb = fmt[i++];
        // "%%" writes one percent sign and takes no argument, even after flags or a width.
        if (spec.verb == '%') {
            out += '%';
            continue;
        }
        // A verb with no argument left writes a MISSING marker and scanning goes on, so later
        // verbs report missing too.
        if (next == args.end()) {
            out += "%!";
            out += spec.verb;
            out += "(MISSING)";
            continue;
        }
        next->Render(out, spec);
        ++next;
    }
    // Leftover arguments are listed with %v, comma-separated, inside one EXTRA marker, e.g.
    // Sprintf("a", 1) gives "a%!(EXTRA 1)".
    if (next != args.end()) {
        out += "%!(EXTRA ";
        bool first = true;
        for (; next != args.end(); ++next) {
            if (!first) out += ", ";
            first = false;
            Spec v;
            next->Render(out, v);
        }
        out += ')';
    }
    return out;
}

}  // namespace quillet::gofmt
