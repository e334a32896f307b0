// Fibre Channel host bus adapters with their ports.
#include <map>
#include <vector>

#include "pkg/agent-types/modules/windows/part_tables.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/hex_text.h"

namespace quillet::windows {

namespace {

using windata::WMIRow;

// One byte of an element of the port's address list: its digits without
// blanks and quotes (the list text may quote its elements).
std::optional<int64_t> AddressByte(const std::string& piece) {
    // Blanks, tabs and both quote marks are dropped, so "'32'" or " 32" read as 32; unreadable
    // digits or values outside 0–255 give no byte.
    std::string digits;
    for (char c : piece) {
        if (c != ' ' && c != '"' && c != '\'' && c != '\t') digits += c;
    }
    auto v = WmiInt(digits);
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    return v;
}

// The byte as two lower-case hexadecimal digits.
void AppendByte(std::string& out, int64_t value) {
    // The byte goes through unsigned char before the hex text is made; 32 becomes "20" and 255
    // becomes "ff".
    const char byte = static_cast<char>(static_cast<unsigned char>(value));
    unicode::AppendHex(out, std::string_view(&byte, 1));
}

}  // namespace

void FillPortAddress(const std::string& wwnText, types::FCPort& port,
                     const std::function<void(const std::string&)>& logError) {
    // Port gets one byte per comma element that reads as a whole byte, WWN one byte per
    // blank-separated piece. "[32, 0, 0, 17]" gives "20000011" for both; one element "32 0 0 17"
    // reads as 320017, too big for a byte, so only WWN gets "20000011".
    const std::string list = utils::TrimChars(wwnText, "[]");
    for (const std::string& element : utils::Split(list, ",")) {
        std::vector<std::string> pieces;
        for (const std::string& piece : utils::Split(element, " ")) {
            if (!utils::IsBlank(piece)) pieces.push_back(piece);
        }
        // An element that holds several bytes apart ("32 0 0 17", as a remote
        // read joins the list) gives no port byte but still its name bytes;
        // only its pieces can be wrong.
        if (auto whole = AddressByte(element)) {
            AppendByte(port.Port, *whole);
        } else if (pieces.size() < 2) {
            logError(gofmt::Sprintf("HBA Port WWN Parsing error: %+v", element));
        }
        for (const std::string& piece : pieces) {
            auto b = AddressByte(piece);
            if (!b) {
                logError(gofmt::Sprintf("HBA Port WWN Parsing error: %+v", piece));
                continue;
            }
            AppendByte(port.WWN, *b);
        }
    }
    // When no element gave a port byte, as in the joined form, the port address copies WWN.
    if (port.Port.empty()) port.Port = port.WWN;
}

std::vector<types::Part> windowsModule::getHbaDevicesAndPorts() {
    // Errors are dropped when no logger is set.
    auto logError = [this](const std::string& message) {
        if (Logger) Logger->Error(message);
    };
    std::vector<types::Part> parts;
    types::DiscoveryScoreStatus st = Connector->CachedWMIData(
        "MSFC_FCAdapterHBAAttributes", true,
        [&](const windata::WMIRows& adapters) -> types::DiscoveryScoreStatus {
            // No adapters means the port query is never made and no card is built.
            if (adapters.empty()) return types::DiscoveryScorePartial;
            std::map<std::string, types::Part> cards;
            types::DiscoveryScoreStatus portStatus = Connector->CachedWMIData(
                "MSFC_FibrePortHBAAttributes", true, [&](const windata::WMIRows& ports) {
                    types::DiscoveryScoreStatus status = types::DiscoveryScorePartial;
                    for (const WMIRow& adapter : adapters) {
                        for (const WMIRow& row : ports) {
                            // Every adapter is compared with every port; a port belongs to an
                            // adapter when their InstanceName texts are equal.
                            if (Col(row, "InstanceName") != Col(adapter, "InstanceName")) continue;
                            // Cards are keyed by model text followed by serial, so adapters with
                            // the same model and serial share one card holding all their ports; an
                            // adapter without a matching port yields no card.
                            std::string key =
                                Col(adapter, "ModelDescription") + Col(adapter, "SerialNumber");
                            if (cards.count(key) == 0) {
                                types::Part card;
                                card.Type = "HBA Card";
                                card.Manufacturer = Col(adapter, "Manufacturer");
                                card.Name = Col(adapter, "ModelDescription");
                                card.SerialNumber = Col(adapter, "SerialNumber");
                                cards[key] = std::move(card);
                            }
                            windata::WMIRow attributes;
                            // The Attributes column may hold the port fields as a text object;
                            // failing that, the row itself is read when it has PortState. A port
                            // with neither is logged and skipped, but its card, already made,
                            // remains.
                            if (auto parsed = ParseTextObject(Col(row, "Attributes"))) {
                                attributes = std::move(*parsed);
                            } else if (Has(row, "PortState")) {
                                attributes = row;
                            } else {
                                logError(gofmt::Sprintf(
                                    "HBA Port Parsing error: %+v",
                                    "the port attributes are not an object of texts"));
                                continue;
                            }
                            types::FCPort port;
                            port.State = HbaPortStateName(Col(attributes, "PortState"));
                            port.Type = HbaPortTypeName(Col(attributes, "PortType"));
                            port.Speed = HbaPortSpeedName(Col(attributes, "PortSpeed"));
                            FillPortAddress(Col(attributes, "PortWWN"), port, logError);
                            cards[key].Ports.push_back(std::move(port));
                            // The port status turns OK once one port is added and stays partial
                            // otherwise.
                            status = types::DiscoveryScoreOK;
                        }
                    }
                    return status;
                });
            // The port query's status is scored under the HBA list key here, and the outer status
            // is scored again under that key below.
            AddScore(false, portStatus, {types::ScoreKeyPartsHbaList});
            for (auto& [key, card] : cards) parts.push_back(std::move(card));
            // Cards enter parts in key order; no card at all scores partial.
            return parts.empty() ? types::DiscoveryScorePartial : types::DiscoveryScoreOK;
        });
    AddScore(false, st, {types::ScoreKeyPartsHbaList});
    return parts;
}

}  // namespace quillet::windows
