// The application's own temporary directory: $TMPDIR/vortana-<user> (else
// /tmp/vortana-<user>), created with mode 0700 when missing. Render caches,
// save and share files live there; it is emptied at launch and when the
// edit screen closes.
#pragma once

#include <filesystem>

namespace vortana {

std::filesystem::path temporaryDirectory();

// Removes every entry of `folder` except ".LINKS" (files and folders alike);
// errors are ignored, as nothing depends on a leftover going away.
void emptyTemporaryDirectory(const std::filesystem::path& folder);

}  // namespace vortana
