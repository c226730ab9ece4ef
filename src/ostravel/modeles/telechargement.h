#pragma once
// Fetching a model file over HTTPS, certificates checked, into its final name only once complete.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace vireline::ostravel::modeles {

class TelechargementImpossible : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionsTelechargement {
    std::optional<std::filesystem::path> certificats;  // bundle to trust instead of the system's
    std::chrono::seconds delai{60};                    // longest wait without a byte (and to connect)
};

// Writes the body of `adresse` to `destination` with the extension ".part", then renames it to
// `destination`. Only HTTPS is accepted, redirects included. On any failure (no connection,
// time-out, HTTP error, body cut short) raises TelechargementImpossible and leaves neither
// file behind. An existing ".part" is overwritten.
void telecharger(const std::string& adresse, const std::filesystem::path& destination,
                 const OptionsTelechargement& options = {});

// "yunet.onnx" → "yunet.part", beside it.
std::filesystem::path chemin_partiel(const std::filesystem::path& destination);

}  // namespace vireline::ostravel::modeles
