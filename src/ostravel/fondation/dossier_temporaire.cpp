/*
 * Gives one operation its own folder under the system's temporary folder and deletes it with the
 * owning object. Each construction first sweeps the leftovers of dead processes, which it
 * recognises by the process id in the folder name. The naming pattern is therefore shared by the
 * constructor and the sweep, and must change in both together.
 */
#include "ostravel/fondation/dossier_temporaire.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vireline::ostravel::fondation {

namespace fs = std::filesystem;

namespace {

// The folders "{prefixe}{pid}_XXXXXX" of this user whose process is gone (killed before its
// folder could be removed) are removed.
void nettoyer_abandonnes(const fs::path& dossier, const std::string& prefixe) {
    std::error_code ec;
    for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
        const std::string nom = it->path().filename().string();
        if (!nom.starts_with(prefixe)) continue;
        const char* debut = nom.data() + prefixe.size();
        const char* bout = nom.data() + nom.size();
        pid_t pid = 0;
        const auto [apres, erreur] = std::from_chars(debut, bout, pid);
        // "{prefixe}4321_aB3xYz" parses as 4321 and stops at "_"; other shapes are left alone.
        // Zero and negative ids are refused because kill would take them for process groups.
        if (erreur != std::errc() || apres == bout || *apres != '_' || pid <= 0) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or someone else's
        struct stat info {};
        // lstat does not follow links, so a link bearing such a name is never taken for a folder
        // to empty.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        std::error_code ignore;
        fs::remove_all(it->path(), ignore);
    }
}

}  // namespace

DossierTemporaire::DossierTemporaire(const std::string& prefixe) {
    const fs::path temporaire = fs::temp_directory_path();
    nettoyer_abandonnes(temporaire, prefixe);
    std::string modele = (temporaire / (prefixe + std::to_string(::getpid()) + "_XXXXXX")).string();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> tampon(modele.begin(), modele.end());
    tampon.push_back('\0');
    if (::mkdtemp(tampon.data()) == nullptr) {
        throw std::runtime_error("Impossible de créer un dossier temporaire (" + modele +
                                 ") : " + std::strerror(errno));
    }
    chemin_ = tampon.data();
}

DossierTemporaire::~DossierTemporaire() {
    // With an error code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(chemin_, ec);
}

}  // namespace vireline::ostravel::fondation
