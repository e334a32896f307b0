// The tnsnames reader: a scanner of words and the characters "(", ")" and
// "=", and one pass over its tokens that counts the depth of the
// parentheses, so nesting costs no stack.
#include "pkg/agent-types/modules/common/tnsnames.h"

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::common {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

struct Token {
    enum Kind { Open, Close, Equals, Word } kind = Word;
    // A word's text; a quoted word without its quotes.
    std::string_view text;
    // Blanks, line breaks or a comment stand between this token and the one
    // before it.
    bool spaced = false;
    // The token is the first character of its line.
    bool lineStart = false;
};

class Scanner {
  public:
    explicit Scanner(std::string_view text) : t_(text) {}

    bool Next(Token& token) {
        bool spaced = false;
        while (i_ < t_.size()) {
            if (IsBlank(t_[i_])) {
                ++i_;
                spaced = true;
            } else if (t_[i_] == '#') {
                size_t eol = t_.find('\n', i_);
                i_ = eol == std::string_view::npos ? t_.size() : eol;
                spaced = true;
            } else {
                break;
            }
        }
        if (i_ >= t_.size()) return false;
        token.spaced = spaced;
        token.lineStart = i_ == 0 || t_[i_ - 1] == '\n';
        const char c = t_[i_];
        if (c == '(' || c == ')' || c == '=') {
            token.kind = c == '(' ? Token::Open : c == ')' ? Token::Close : Token::Equals;
            token.text = t_.substr(i_, 1);
            ++i_;
            return true;
        }
        token.kind = Token::Word;
        if (c == '"' || c == '\'') {
            // A word in double or single quotes holds the reserved
            // characters as text; an unclosed quote ends with its line.
            const char ends[] = {c, '\n', '\0'};
            size_t close = t_.find_first_of(ends, i_ + 1);
            size_t end = close == std::string_view::npos ? t_.size() : close;
            token.text = t_.substr(i_ + 1, end - i_ - 1);
            token.text = unicode::TrimRightChars(token.text, "\r");
            i_ = close != std::string_view::npos && t_[close] == c ? close + 1 : end;
            return true;
        }
        size_t b = i_;
        while (i_ < t_.size() && !IsBlank(t_[i_]) && t_[i_] != '(' && t_[i_] != ')' &&
               t_[i_] != '=' && t_[i_] != '#' && t_[i_] != '"')
            ++i_;
        token.text = t_.substr(b, i_ - b);
        return true;
    }

  private:
    std::string_view t_;
    size_t i_ = 0;
};

// Words joined as written: one blank where the text had any space.
void Append(std::string& to, const Token& token) {
    if (!to.empty() && token.spaced) to += ' ';
    to.append(token.text);
}

void Keep(std::string& field, const std::string& value) {
    if (field.empty()) field = value;
}

void Assign(TnsEntry& entry, const std::string& key, const std::string& value) {
    if (value.empty()) return;
    if (key == "INSTANCE_NAME") Keep(entry.instanceName, value);
    if (key == "SERVICE_NAME") Keep(entry.serviceName, value);
    if (key == "SID") Keep(entry.sid, value);
    if (key == "HOST") Keep(entry.host, value);
    if (key == "PORT" && unicode::IsDigits(value)) Keep(entry.port, value);
}

}  // namespace

std::vector<TnsEntry> ReadTnsNames(std::string_view text) {
    enum class State {
        Alias,        // words before "="
        AfterEquals,  // the value's first token comes
        Key,          // just after "("
        KeyEquals,    // after a keyword
        Value,        // after "keyword ="
        List,         // after a ")" inside an open parenthesis
        Skip,         // up to the next entry
    };
    std::vector<TnsEntry> entries;
    TnsEntry entry;
    bool started = false;  // entry holds something seen
    State state = State::Alias;
    size_t depth = 0;
    std::string key;
    std::string value;

    auto finish = [&]() {
        if (started) entries.push_back(std::move(entry));
        entry = TnsEntry();
        started = false;
        depth = 0;
        state = State::Alias;
    };
    auto open = [&]() {
        ++depth;
        key.clear();
        value.clear();
        state = State::Key;
    };
    auto close = [&]() {
        --depth;
        if (depth == 0) {
            entry.complete = true;
            finish();
            return;
        }
        state = State::List;
    };

    Scanner scanner(text);
    Token token;
    while (scanner.Next(token)) {
        if (token.kind == Token::Word && token.lineStart) {
            finish();
            state = State::Alias;
        }
        switch (state) {
            case State::Skip:
                break;
            case State::Alias:
                // Only a word begins an entry; a stray "(", ")" or "=" and
                // what follows it up to the next entry are passed over.
                if (token.kind == Token::Word) {
                    Append(entry.alias, token);
                    started = true;
                } else if (token.kind == Token::Equals && started) {
                    state = State::AfterEquals;
                } else {
                    state = State::Skip;
                }
                break;
            case State::AfterEquals:
                if (token.kind == Token::Open) {
                    open();
                } else {
                    // A plain value (IFILE = path) or a stray character.
                    entry.complete = token.kind == Token::Word;
                    state = State::Skip;
                }
                break;
            case State::Key:
                if (token.kind == Token::Word) {
                    key = utils::ToUpper(token.text);
                    if (depth == 1 && entry.keyword.empty()) entry.keyword = key;
                    state = State::KeyEquals;
                } else if (token.kind == Token::Open) {
                    open();
                } else if (token.kind == Token::Close) {
                    close();
                } else {
                    state = State::Value;
                }
                break;
            case State::KeyEquals:
                if (token.kind == Token::Equals) {
                    state = State::Value;
                } else if (token.kind == Token::Open) {
                    open();
                } else if (token.kind == Token::Close) {
                    close();
                }
                break;
            case State::Value:
                if (token.kind == Token::Open) {
                    open();
                } else if (token.kind == Token::Close) {
                    Assign(entry, key, value);
                    close();
                } else {
                    Append(value, token);
                }
                break;
            case State::List:
                if (token.kind == Token::Open) {
                    open();
                } else if (token.kind == Token::Close) {
                    close();
                }
                break;
        }
    }
    finish();
    return entries;
}

}  // namespace quillet::common
