// Normalisation of hardware parts: disk interface and spindle speed from the
// model name, extra facts, the NVIDIA driver version.
#include <map>

#include "pkg/agent-types/types/hardware.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::types {

namespace {

// Lookup upper-cases the letter before searching, so every key here is an upper-case letter; a
// letter absent from a table yields 0.
const std::map<char, int64_t>& WdcSpeeds() {
    static const std::map<char, int64_t> t = {{'A', 5400}, {'B', 7200},  {'C', 5400},  {'D', 5400},
                                              {'E', 7200}, {'F', 10000}, {'G', 10000}, {'H', 10000},
                                              {'J', 7200}, {'K', 7200},  {'L', 7200},  {'R', 5400},
                                              {'S', 7200}, {'T', 10000}, {'V', 5400},  {'Y', 7200}};
    return t;
}

const std::map<char, int64_t>& SamsungSpeeds() {
    static const std::map<char, int64_t> t = {{'I', 5400}, {'J', 7200}, {'B', 4200}, {'Q', 4200},
                                              {'C', 5400}, {'D', 7200}, {'N', 7200}, {'H', 5400}};
    return t;
}

const std::map<char, int64_t>& FujitsuSpeeds() {
    static const std::map<char, int64_t> t = {{'H', 5400},  {'K', 7200},  {'J', 7200},
                                              {'C', 10000}, {'G', 10000}, {'P', 10000},
                                              {'M', 15000}, {'S', 15000}, {'U', 15000}};
    return t;
}

// Keyed by the fourth and fifth characters of Name, as SetRPM reads them: "HDS72 HITACHI" gives
// "72", so 7200.
const std::map<std::string, int64_t>& HitachiSpeeds() {
    static const std::map<std::string, int64_t> t = {{"36", 3600}, {"42", 4200},  {"54", 5400},
                                                     {"72", 7200}, {"10", 10000}, {"15", 15000}};
    return t;
}

int64_t Lookup(const std::map<char, int64_t>& table, char letter) {
    auto it = table.find(unicode::AsciiUpper(letter));
    return it == table.end() ? 0 : it->second;
}

// The second-to-last character of the second word, looked up.
void SecondWordSpeed(const std::vector<std::string>& words, const std::map<char, int64_t>& table,
                     int64_t& rpm) {
    // Fewer than two words, or a one-character second word, leave rpm unchanged; a letter missing
    // from the table sets it to 0.
    if (words.size() < 2 || words[1].size() < 2) return;
    rpm = Lookup(table, words[1][words[1].size() - 2]);
}

bool HasWord(const std::vector<std::string>& words, const char* word) {
    return utils::InSlice(word, words);
}

}  // namespace

std::vector<std::string> Part::SplitAndTrim(const std::string& text) const {
    return utils::SplitAndTrim(text, "\t\n ");
}

std::vector<std::string> Part::SplitAndTrimChar(const std::string& text, char separator) const {
    return utils::SplitAndTrim(text, std::string("\t\n ") + separator);
}

void Part::SetTransport(const std::string& interfaceText) {
    static const std::vector<std::string> kKnown = {"ata", "sata", "ide", "pata",
                                                    "fc",  "scsi", "sasi"};
    // The last word matching a known interface wins and is stored as written, so "SCSI sata" gives
    // "sata".
    if (!interfaceText.empty()) {
        for (const std::string& word : SplitAndTrim(interfaceText)) {
            if (utils::InSlice(word, kKnown)) HDDType = word;
        }
    }
    // Without a match the whole text becomes the type ("USB" stays "USB"), unless a type was
    // already set before the call.
    if (HDDType.empty()) HDDType = interfaceText;
    SetRPM();
}

// Only the first of these words found in Name is acted on, in this order, so an "ssd" word wins
// over any brand: "Samsung SSD 860 EVO" becomes SSD with no speed. A name with none of them
// changes nothing.
void Part::SetRPM() {
    std::vector<std::string> words = SplitAndTrim(Name);
    if (HasWord(words, "ssd")) {
        HDDType = "SSD";
    } else if (HasWord(words, "wdc") || HasWord(words, "wd")) {
        RPMWDC();
    } else if (HasWord(words, "kingston")) {
        HDDType = "SSD";
    } else if (HasWord(words, "samsung")) {
        RPMSamsung();
    } else if (HasWord(words, "hitachi")) {
        // Shorter names keep the earlier speed; a key missing from the table sets 0, as with "7 "
        // from "HDS7 hitachi".
        if (Name.size() < 5) return;
        auto it = HitachiSpeeds().find(Name.substr(3, 2));
        HDDRPM = it == HitachiSpeeds().end() ? 0 : it->second;
    } else if (HasWord(words, "fujitsu")) {
        RPMFujitsu();
    }
}

void Part::RPMWDC() {
    // '-' also splits here: "WDC WD5000AAKS-00V1A0" has the second word "WD5000AAKS", whose
    // second-to-last letter 'K' gives 7200.
    SecondWordSpeed(SplitAndTrimChar(Name, '-'), WdcSpeeds(), HDDRPM);
}

void Part::RPMSamsung() {
    SecondWordSpeed(SplitAndTrim(Name), SamsungSpeeds(), HDDRPM);
}

void Part::RPMFujitsu() {
    // The third character from the end of the whole name is looked up: "FUJITSU MAX3073MAB" gives
    // 'M', so 15000.
    if (Name.size() < 3) return;
    HDDRPM = Lookup(FujitsuSpeeds(), Name[Name.size() - 3]);
}

void Part::SetExtraField(const std::string& name, const json::Value& value) {
    AddPartDetails = true;
    // AddPartDetails is set even for a null value, which stores nothing and leaves any entry
    // already held under the name.
    if (value.IsNull()) return;
    if (const std::string* text = value.AsString()) {
        ExtraInfo[name] = json::Value(utils::TrimSpace(*text));
    } else {
        ExtraInfo[name] = value;
    }
}

result::Result<std::string> ExtractNvidiaDriverVersion(const std::string& driverVersion) {
    // Trace of "31.0.15.3623": the last six characters "5.3623" lose their dot to give "53623",
    // and the first three digits, a dot and the rest give "536.23".
    if (driverVersion.size() < 6) return result::Error("version string is too short");
    std::string digits;
    for (char c : driverVersion.substr(driverVersion.size() - 6)) {
        if (c != '.') digits += c;
    }
    if (digits.size() < 3) return result::Error("version string has too few digits");
    return digits.substr(0, 3) + "." + digits.substr(3);
}

}  // namespace quillet::types
