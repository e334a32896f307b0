#include "pkg/agent-types/utils/ostypes.h"

namespace quillet::utils {

const std::map<int, std::string>& OSTypeNames() {
    static const std::map<int, std::string> names = {
        {0, "None"},       {1, "Linux"},       {2, "Ubuntu"},
        {3, "Debian"},     {4, "Mageia"},      {5, "Fedora"},
        {6, "RedHat"},     {7, "OracleLinux"}, {8, "OpenSUSEProject"},
        {9, "Arch"},       {10, "CentOS"},     {11, "PCLinuxOS"},
        {12, "Slackware"}, {13, "OpenBSD"},    {14, "FreeBSD"},
        {15, "Mac"},       {16, "Solaris"},    {17, "AIX"},
        {18, "HP-UX"},     {19, "Mint"},       {20, "OpenVMS"},
        {21, "ASA"},       {22, "NX-OS"},      {OSTypeWindows, "Windows"},
    };
    return names;
}

}  // namespace quillet::utils
