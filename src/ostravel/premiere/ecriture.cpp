#include "ostravel/premiere/ecriture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ostravel/fondation/deplacement_sur.h"

namespace vireline::ostravel::premiere {

namespace fs = std::filesystem;

namespace {

// The temporary file, removed unless it was renamed into place.
struct Temporaire {
    fs::path chemin;
    bool garde = false;
    ~Temporaire() {
        if (!garde && !chemin.empty()) ::unlink(chemin.c_str());
    }
};

}  // namespace

fs::path ecrire_sans_ecraser(const std::string& contenu, const fs::path& dossier, const std::string& nom,
                             const std::string& extension) {
    std::error_code ec;
    fs::create_directories(dossier, ec);
    if (!fs::is_directory(dossier)) {
        throw std::runtime_error("Impossible de créer le dossier « " + dossier.string() + " ».");
    }
    std::string modele = (dossier / ".vireline_ecriture_XXXXXX").string();
    std::vector<char> tampon(modele.begin(), modele.end());
    tampon.push_back('\0');
    const int fd = ::mkstemp(tampon.data());
    if (fd < 0) {
        throw std::runtime_error("Impossible d'écrire dans « " + dossier.string() + " » : " + std::strerror(errno));
    }
    Temporaire temporaire{fs::path(tampon.data())};
    std::size_t ecrit = 0;
    bool ok = true;
    while (ok && ecrit < contenu.size()) {
        const ssize_t n = ::write(fd, contenu.data() + ecrit, contenu.size() - ecrit);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else ecrit += static_cast<std::size_t>(n);
    }
    const int erreur = errno;
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        throw std::runtime_error("Écriture impossible dans « " + dossier.string() + " » : " + std::strerror(erreur));
    }
    for (int n = 1; n < 1000; ++n) {
        const std::string suffixe = n == 1 ? "" : " (" + std::to_string(n) + ")";
        const fs::path destination = dossier / (nom + suffixe + extension);
        if (fondation::quelque_chose_existe(destination)) continue;
        if (fondation::deplacer_sans_ecraser(temporaire.chemin, destination) == fondation::ResultatDeplacement::Deplace) {
            temporaire.garde = true;
            return destination;
        }
    }
    throw std::runtime_error("Trop de fichiers « " + nom + extension + " » dans « " + dossier.string() + " ».");
}

}  // namespace vireline::ostravel::premiere
