// Test tool: a stand-in for a program the agent runs. Installed under the
// program's own name, it writes a prepared reply to standard output byte for
// byte and exits 0.
//
// The reply is the file "<program>.<key>.out" beside it, where the key is the
// arguments, each reduced to its lower-case letters and digits, joined by
// "-" (so "schtasks /Query /FO csv /V" reads "schtasks.query-fo-csv-v.out");
// when that file is missing, "<program>.out"; when that is missing too, the
// reply is empty. Every start is appended to "<program>.calls" as its
// command line, so a test can see what ran.
#include <windows.h>

#include <string>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/platform/handle_win.h"

namespace {

using quillet::platform::UniqueHandle;
using quillet::unicode::AsciiAlnum;
using quillet::unicode::AsciiLower;

std::wstring Key(int argc, wchar_t** argv) {
    std::wstring key;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) key += L'-';
        for (const wchar_t* p = argv[i]; *p; ++p) {
            if (*p >= 0x80) continue;
            const char c = static_cast<char>(*p);
            if (AsciiAlnum(c)) key += static_cast<wchar_t>(AsciiLower(c));
        }
    }
    return key;
}

bool Append(const std::wstring& path, const void* data, DWORD size) {
    const UniqueHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.Get(), data, size, &written, nullptr) && written == size;
}

// Copies the file to standard output; false when it cannot be opened.
bool Replay(const std::wstring& path) {
    const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // Standard output is the process's own: not closed here.
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(file.Get(), buf, sizeof(buf), &got, nullptr) && got > 0) {
        DWORD done = 0;
        while (done < got) {
            DWORD written = 0;
            if (!::WriteFile(out, buf + done, got - done, &written, nullptr) || written == 0)
                return true;
            done += written;
        }
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH * 4];
    DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    if (n == 0 || n >= MAX_PATH * 4) return 0;
    std::wstring base(self, n);
    size_t dot = base.find_last_of(L'.');
    if (dot != std::wstring::npos && base.find_last_of(L"\\/") < dot) base.resize(dot);
    std::wstring line = ::GetCommandLineW();
    line += L"\r\n";
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
        std::string utf8(static_cast<size_t>(bytes), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(),
                              bytes, nullptr, nullptr);
        Append(base + L".calls", utf8.data(), static_cast<DWORD>(utf8.size()));
    }
    std::wstring key = Key(argc, argv);
    if (!key.empty() && Replay(base + L"." + key + L".out")) return 0;
    Replay(base + L".out");
    return 0;
}
