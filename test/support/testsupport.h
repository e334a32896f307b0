// Paths for tests. Under Wine a host path such as /work/x must be reached as
// Z:\work\x (a path starting with "/" is relative to the current drive, C:).
#pragma once

#include <string>

namespace quillet::testsupport {

// A host path as this program must open it.
std::string HostPath(const std::string& hostPath);
// A file of the source tree, by its path relative to the top directory.
std::string SourcePath(const std::string& relative);
// A file of the repository's Windows captures, test/fixtures/windows (netstat/,
// schtasks/, wmi/).
std::string FixturePath(const std::string& relative);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// A fresh, empty directory for one test, below the working directory.
std::string ScratchDir(const std::string& name);
// Whether an HTTP request read so far holds its headers and the whole body
// that its Content-Length announces (stand-in services read until then).
bool HttpRequestComplete(const std::string& request);

}  // namespace quillet::testsupport
