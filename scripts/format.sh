#!/usr/bin/env bash
# Applies the project's clang-format style to every tracked and new C++ file.
set -eu
cd "$(dirname "$0")/.."
{ git ls-files -- '*.cpp' '*.h'; git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } |
    sort -u | xargs -r clang-format -i
