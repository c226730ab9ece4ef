/*
 * Puts the application's LUTs into Resolve's master folder and sets a LUT on a node.
 * `installer_luts` has to run before `poser_lut` is given one of these files, because the node
 * names it by its path under that folder. The LUTs that Resolve supplies itself are not copied;
 * `lut_resolve_absente` looks for their file on disk and words the refusal.
 */
#include "ostravel/couleur/luts_resolve.h"

#include <fstream>
#include <sstream>

#include "ostravel/couleur/lut_cube.h"
#include "ostravel/fondation/ecriture_atomique.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> contenu(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

std::string sans_antislash(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace

int installer_luts(const resolve::Project& projet, const fs::path& luts, const fs::path& maitre) {
    const fs::path cible = maitre / "Vireline";
    std::error_code ec;
    fs::create_directories(cible, ec);
    if (ec)
        throw std::runtime_error("Impossible de créer le dossier des LUT de Resolve « " + cible.string() + " » (" +
                                 ec.message() + ") : rien n'a été touché.");
    int copies = 0;
    bool une = false;
    // A missing `luts` folder only sets `ec` and gives an empty loop; `une` then stays false and
    // the test after the loop raises the error.
    for (const auto& e : fs::directory_iterator(luts, ec)) {
        if (e.path().extension() != ".cube") continue;
        une = true;
        const auto source = contenu(e.path());
        if (!source) throw std::runtime_error("LUT illisible : « " + e.path().string() + " ».");
        lire_cube_texte(*source, e.path().filename().string());  // never install a damaged LUT
        const fs::path destination = cible / e.path().filename();
        // An absent destination reads as nullopt, which never equals the bytes just read, so a
        // first install and a changed file take the same path.
        if (contenu(destination) == source) continue;
        try {
            fondation::ecrire_atomiquement(destination, *source);
        } catch (const std::exception& err) {
            throw std::runtime_error("Impossible de copier les LUT dans le dossier de Resolve « " + cible.string() +
                                     " » : " + err.what());
        }
        ++copies;
    }
    if (!une)
        throw std::runtime_error("Les LUT de conversion de l'application sont introuvables (« " + luts.string() +
                                 " »).");
    // Runs even when `copies` is 0: files already in place do not prove that Resolve has listed
    // them.
    projet.RefreshLUTList();
    return copies;
}

bool poser_lut(const resolve::NodeGraph& graphe, int noeud, const std::string& relatif, const fs::path& maitre) {
    if (!graphe) return false;
    const bool pose = graphe.SetLUT(noeud, relatif) || graphe.SetLUT(noeud, (maitre / relatif).string());
    // Only Resolve's answer has its backslashes turned, so `relatif` must be written with forward
    // slashes. This holds after the full-path attempt too: an answer that is still an absolute
    // path gives false.
    return pose && sans_antislash(graphe.GetLUT(noeud)) == relatif;
}

std::optional<std::string> lut_resolve_absente(const ProfilCamera& camera, const fs::path& maitre) {
    if (camera.lut_propre) return std::nullopt;
    const fs::path chemin = maitre / fs::path(camera.lut);
    std::error_code ec;
    if (fs::is_regular_file(chemin, ec)) return std::nullopt;
    return "la LUT de DaVinci Resolve pour le " + camera.nom + " est introuvable : le fichier « " +
           chemin.filename().string() + " » n'est pas dans le dossier « " + chemin.parent_path().string() +
           " » (Resolve l'installe avec ses LUT ; réinstalle-les ou copie ce fichier à cet endroit). Plan laissé tel quel.";
}

}  // namespace vireline::ostravel::couleur
