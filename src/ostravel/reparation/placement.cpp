#include "ostravel/reparation/placement.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

fs::path temporaire_pour(const fs::path& cible) {
    return cible.parent_path() / ("." + cible.filename().string() + ".partiel");
}

void placer_sans_ecraser(const fs::path& temporaire, const fs::path& cible) {
#ifdef SYS_renameat2
    // RENAME_NOREPLACE (1): the kernel refuses atomically when the target exists.
    if (::syscall(SYS_renameat2, AT_FDCWD, temporaire.c_str(), AT_FDCWD, cible.c_str(), 1U) == 0) return;
    if (errno == EEXIST) throw std::runtime_error(cible.filename().string() + " existe déjà : il n'est pas remplacé");
    if (errno != EINVAL && errno != ENOSYS)
        throw std::runtime_error("impossible de placer " + cible.string() + " : " + std::strerror(errno));
#endif
    // File systems without that flag: a hard link fails as atomically when the name is taken.
    if (::link(temporaire.c_str(), cible.c_str()) != 0) {
        if (errno == EEXIST) throw std::runtime_error(cible.filename().string() + " existe déjà : il n'est pas remplacé");
        throw std::runtime_error("impossible de placer " + cible.string() + " : " + std::strerror(errno));
    }
    std::error_code ec;
    fs::remove(temporaire, ec);
}

TemporaireSurveille::~TemporaireSurveille() {
    if (garde_) return;
    std::error_code ec;
    fs::remove(chemin_, ec);
}

}  // namespace vireline::ostravel::reparation
