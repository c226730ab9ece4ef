#include "ostravel/fondation/dossier_temporaire.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vireline::ostravel::fondation {

namespace fs = std::filesystem;

DossierTemporaire::DossierTemporaire(const std::string& prefixe) {
    std::string modele = (fs::temp_directory_path() / (prefixe + "XXXXXX")).string();
    std::vector<char> tampon(modele.begin(), modele.end());
    tampon.push_back('\0');
    if (::mkdtemp(tampon.data()) == nullptr) {
        throw std::runtime_error("Impossible de créer un dossier temporaire (" + modele +
                                 ") : " + std::strerror(errno));
    }
    chemin_ = tampon.data();
}

DossierTemporaire::~DossierTemporaire() {
    std::error_code ec;
    fs::remove_all(chemin_, ec);
}

}  // namespace vireline::ostravel::fondation
