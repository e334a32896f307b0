// Times the PEM scan over hostile key records of growing size (BEGIN lines
// without an END, END markers without a BEGIN, one long line of markers) and
// prints the time per record: it should grow in step with the size.
#include <chrono>
#include <cstdio>
#include <string>

#include "pkg/platform/crypto.h"

namespace {

std::string Repeat(const std::string& unit, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
}

}  // namespace

int main() {
    using Clock = std::chrono::steady_clock;
    const struct {
        const char* name;
        std::string unit;
    } shapes[] = {
        {"BEGIN lines without END", "-----BEGIN PUBLIC KEY-----\n"},
        {"BEGIN lines, one END at the end", "-----BEGIN X-----\nAAAA\n"},
        {"markers on one line", "-----BEGIN -----END -----"},
        {"END markers", "-----END PUBLIC KEY-----\n"},
    };
    for (const auto& shape : shapes) {
        for (size_t kb : {100, 400, 1024}) {
            std::string text = Repeat(shape.unit, kb * 1024) + "-----END X-----\n";
            std::string der;
            auto start = Clock::now();
            bool found = quillet::platform::crypto::FirstPemBlock(text, &der);
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::printf("%-34s %5zu KB  %9.2f ms  %s\n", shape.name, kb, ms,
                        found ? "block" : "no block");
        }
    }
    return 0;
}
