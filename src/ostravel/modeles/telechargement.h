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

// Writes the body of `adresse` to a hidden file of this process beside `destination`, flushes
// it to the disk, then renames it to `destination` (replacing a file of that name). Only HTTPS
// is accepted, redirects included. On any failure (no connection, time-out, HTTP error, body
// cut short, disk full) raises TelechargementImpossible and leaves no file of its own behind:
// a model file is never half there.
void telecharger(const std::string& adresse, const std::filesystem::path& destination,
                 const OptionsTelechargement& options = {});

}  // namespace vireline::ostravel::modeles
