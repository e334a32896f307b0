// The masks of password values in captured texts, in each form a text takes
// (plain, the inside of a JSON document, a stored XML file). The input's first
// line is a configured secret and the rest the text: where the secret shares
// no character with the marker, the plain copy may not hold it (unless the
// text holds a sudo prompt "Password:", which the mask removes and whose
// removal may join the parts of a secret that the text never showed whole).
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/utils/secrets.h"
#include "pkg/nvx-shared/nvxlogger/secret_marker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    const auto [secret, text] = fuzz::Split(fuzz::Text(data, size), '\n');
    std::vector<std::string> secrets;
    if (!secret.empty()) secrets.emplace_back(secret);
    const bool checkable = secret.size() >= 2 &&
                           secret.find_first_of(nvxlogger::kSecretMarker) == std::string::npos &&
                           text.find("Password:") == std::string_view::npos;
    for (auto form : {utils::TextForm::Plain, utils::TextForm::Json, utils::TextForm::Xml}) {
        const std::string masked = utils::MaskConfidential(text, secrets, form);
        if (form == utils::TextForm::Plain && checkable && masked.find(secret) != std::string::npos)
            __builtin_trap();
    }
    return 0;
}
