#pragma once
// Checksums of downloaded files, read in pieces so that a 1.5 GB model never sits in memory.

#include <filesystem>
#include <string>

namespace vireline::ostravel::parole {

// Lower-case hexadecimal digest of the file with OpenSSL's algorithm `algorithme` ("sha1",
// "sha256"). Raises std::runtime_error (French message) when the file cannot be read.
std::string empreinte_fichier(const std::filesystem::path& fichier, const std::string& algorithme);

}  // namespace vireline::ostravel::parole
