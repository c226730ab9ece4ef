// A timeline item's node graph: labels, LUTs resolved under the master LUT folder, resets and
// grades applied from a .drx.

#include "ostravel/resolve/simulateur_objets.h"

namespace vireline::ostravel::resolve::sim {

namespace {

// The LUT path Resolve keeps for `demande`: relative to the master LUT folder, with forward
// slashes; nothing when it does not resolve there (an absolute path, a way out of the folder,
// a file that is not there).
std::optional<std::string> lut_resolue(const fs::path& dossier_maitre, std::string demande) {
    if (dossier_maitre.empty() || demande.empty()) return std::nullopt;
    for (char& c : demande)
        if (c == '\\') c = '/';
    const fs::path relatif = fs::path(demande).lexically_normal();
    if (relatif.is_absolute() || relatif.has_root_name() || relatif.empty()) return std::nullopt;
    for (const auto& partie : relatif)
        if (partie == "..") return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(dossier_maitre / relatif, ec)) return std::nullopt;
    return relatif.generic_string();
}

}  // namespace

Valeur ObjGraphe::traiter(const std::string& m, const Liste& a) {
    auto noeud = [&](const char* methode) -> Noeud* {
        const std::int64_t n = arg_entier(a, 0, methode);
        if (n < 1 || n > static_cast<std::int64_t>(plan->noeuds.size())) return nullptr;
        return &plan->noeuds[static_cast<std::size_t>(n - 1)];
    };
    if (m == "GetNumNodes") return static_cast<std::int64_t>(plan->noeuds.size());
    if (m == "GetNodeLabel") {
        Noeud* n = noeud("GetNodeLabel");
        return n ? Valeur(n->label) : Valeur(std::string());
    }
    if (m == "GetLUT") {
        Noeud* n = noeud("GetLUT");
        return n ? Valeur(n->lut) : Valeur(std::string());
    }
    if (m == "SetLUT") {
        Noeud* n = noeud("SetLUT");
        auto lut = lut_resolue(etat_->options.dossier_lut_maitre, arg_texte(a, 1, "SetLUT"));
        if (!n || !lut) return false;
        n->lut = *lut;
        return true;
    }
    if (m == "ResetAllGrades") {
        // What a reset leaves of the tree is not measured: both outcomes are offered.
        if (etat_->options.reset_garde_les_noeuds) {
            for (auto& n : plan->noeuds) {
                n.lut.clear();
                n.cdl.clear();
            }
        } else {
            plan->noeuds.assign(1, Noeud{});
        }
        return true;
    }
    if (m == "ApplyGradeFromDRX") {
        // The grade itself sits compressed in the still: the graph is replaced by one node
        // carrying the still's name, which is all that can be checked of it.
        const fs::path chemin = arg_texte(a, 0, "ApplyGradeFromDRX");
        const std::int64_t mode = arg_entier(a, 1, "ApplyGradeFromDRX");
        std::error_code ec;
        if (mode < 0 || mode > 2 || chemin.extension() != ".drx" || !fs::is_regular_file(chemin, ec)) return false;
        plan->noeuds.assign(1, Noeud{chemin.stem().string(), {}, {}});
        return true;
    }
    absente(m);
}

}  // namespace vireline::ostravel::resolve::sim
