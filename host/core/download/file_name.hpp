// Names of downloaded files.
//
// Contract: `safe_file_name` turns a name suggested by a server or a page into one plain file
// name that is safe in any folder on every platform, so that no suggestion can reach outside
// the download folder, hide the file or disguise its type: only the last path component
// (after the last '/' or '\'), valid UTF-8, control and bidirectional-formatting characters
// and the characters < > : " | ? * replaced by '_', no leading dots or spaces, no trailing
// dots or spaces, no device name of Windows as its stem ("CON", "lpt1.txt" get a leading '_'),
// at most kMaxNameBytes bytes with its extension kept; a name with nothing left is
// "Download". `numbered_name(name, n)` is the n-th alternative (n >= 1) the way desktop
// browsers number them: "bericht.csv" -> "bericht (1).csv", "daten.tar.gz" ->
// "daten (1).tar.gz", "README" -> "README (1)". Pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::download {

// Leaves room for a number and a partial file's suffix within the 255 bytes that file
// systems allow for one name.
inline constexpr std::size_t kMaxNameBytes = 200;

[[nodiscard]] std::string safe_file_name(std::string_view suggested);
[[nodiscard]] std::string numbered_name(std::string_view name, unsigned n);

}  // namespace host::download
