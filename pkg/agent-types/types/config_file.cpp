// Storing captured configuration files into an application record.
#include <algorithm>

#include "pkg/agent-types/types/base_data.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::types {

namespace {

// Caps the head kept from an oversize file at one million bytes, whatever the limit.
constexpr int64_t kMaxShownBytes = 1000000;
// Text that marks a file the capture could not find; content holding it is kept whole.
constexpr std::string_view kMissingFile = "The system cannot find the path specified";

}  // namespace

DiscoveryScoreStatus BaseData::addConfigFile(const std::string& name, const std::string& content,
                                             int64_t limit, ConfigFileMap& files) {
    std::string key = name;
    // Each suffix is added to the key built so far, so a third copy of "hosts" carries two
    // suffixes. The loop stops at the first free key.
    for (int copy = 2; files.count(key) != 0; ++copy) {
        key = gofmt::Sprintf("%s (%d) - NORVANE DUPLICATE", key, copy);
    }

    DiscoveryScoreStatus status = DiscoveryScoreOK;
    std::string stored;
    // The checks run in order: blank content, then the missing-file text, then the size limit. A
    // blank or missing file is therefore never truncated.
    if (utils::TrimSpace(content).empty()) {
        stored = "*** NORVANE - config file is empty - NORVANE ***";
        status = DiscoveryScorePartial;
    } else if (content.find(kMissingFile) != std::string::npos) {
        stored = content;
        status = DiscoveryScorePartial;
    } else if (limit > 0 && static_cast<uint64_t>(limit) < content.size()) {
        const int64_t actual = static_cast<int64_t>(content.size());
        // Half the limit, rounded down. Limit 100 with 150 bytes keeps 50; limit 3 keeps 1.
        const int64_t shown = std::min(limit / 2, kMaxShownBytes);
        stored = gofmt::Sprintf(
            "*** NORVANE - config file exceeds limit %d actual %d - NORVANE ***", limit, actual);
        stored += "\r\n";
        stored += gofmt::Sprintf("*** NORVANE - first %d bytes shown - NORVANE ***", shown);
        stored += "\r\n";
        stored.append(content, 0, static_cast<size_t>(shown));
        stored += "\r\n...";
    } else {
        stored = content;
    }
    files[key] = std::move(stored);
    // Truncation alone still reports OK; only blank and missing files are partial.
    return status;
}

void BaseData::ClearConfigs() {
    XMLConfigFiles.clear();
    TextConfigFiles.clear();
}

void BaseData::WriteConfigFiles(json::Writer& w) const {
    json::FieldOmitEmpty(w, "xml_config_files", XMLConfigFiles);
    json::FieldOmitEmpty(w, "text_config_files", TextConfigFiles);
}

}  // namespace quillet::types
