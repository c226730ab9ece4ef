#pragma once
// An exclusive lock on a folder, held by one process at a time while its owner lives. It is
// the system's advisory lock on the folder itself (no lock file is left behind), and the
// system releases it when the process ends in any way, killed included, so a crash never
// leaves a folder locked.

#include <filesystem>
#include <optional>

namespace vireline::ostravel::fondation {

class VerrouDossier {
public:
    // The lock, or nothing when another owner holds it. Raises std::runtime_error (French) when
    // the folder cannot be opened.
    static std::optional<VerrouDossier> essayer(const std::filesystem::path& dossier);

    VerrouDossier(VerrouDossier&& autre) noexcept;
    VerrouDossier& operator=(VerrouDossier&& autre) noexcept;
    VerrouDossier(const VerrouDossier&) = delete;
    VerrouDossier& operator=(const VerrouDossier&) = delete;
    ~VerrouDossier();

private:
    explicit VerrouDossier(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace vireline::ostravel::fondation
