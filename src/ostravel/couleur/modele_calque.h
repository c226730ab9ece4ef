#pragma once
// The two templates of the colour layers: each holds one clip element of a Resolve timeline
// archive (an <Element> around a <Sm2TiVideoClip>), copied into the exported timeline at the
// frames wanted. They are data files of the application (data/couleur), checked when loaded so
// that a damaged or foreign file is refused before any archive is written with it.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::couleur {

inline constexpr const char* MODELE_CALQUE = "modele_calque.xml";  // V5: plain adjustment clip
inline constexpr const char* MODELE_ARBRE = "modele_arbre.xml";    // V4: adjustment clip with the node tree
// The names our layers carry in the timeline: how they are told from an editor's own items.
inline constexpr const char* NOM_CALQUE_BANDES = "Vireline — bandes";
inline constexpr const char* NOM_CALQUE_LOOK = "Vireline — look";
inline constexpr const char* NOEUD_LUT = "LUT/Look";
// A layer's source in-point is its start frame minus this.
inline constexpr std::int64_t DECALAGE_IN = 37;

// A template refused: the message (French) names the file and what is wrong.
class ErreurModele : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SorteModele { calque, arbre };

// True for 8-4-4-4-12 hexadecimal digits joined by hyphens.
bool est_identifiant(const std::string& texte);

class ModeleCalque {
public:
    // Checks: one <Element> holding one <Sm2TiVideoClip> whose DbId is an identifier, named
    // as our layers of that sort are, with Start and Duration, an In (empty or a number), no
    // pool clip, and its grade entry "Version 1" — carrying a correction for the tree.
    static ModeleCalque depuis_texte(const std::string& texte, SorteModele sorte, const std::string& nom_fichier);
    static ModeleCalque lire(const std::filesystem::path& fichier, SorteModele sorte);

    SorteModele sorte() const { return sorte_; }
    // A copy appended to `items` (before `avant` when given) at timeline frame `debut` for
    // `duree` frames: every identifier of the template replaced by a fresh one, Start,
    // Duration and In (debut − DECALAGE_IN, written <In/> when zero, as Resolve does) set, and
    // with `cadence` above 0 its <MediaFrameRate> (the timeline's rate, NTSC rates exact).
    pugi::xml_node copier(pugi::xml_node items, pugi::xml_node avant, std::int64_t debut, std::int64_t duree,
                          double cadence = 0) const;

    ModeleCalque(const ModeleCalque& autre);
    ModeleCalque& operator=(const ModeleCalque&) = delete;

private:
    ModeleCalque() = default;
    pugi::xml_document doc_;
    SorteModele sorte_ = SorteModele::calque;
};

// Where the application's templates are: data/couleur among the resources.
std::filesystem::path dossier_modeles();
// Where the editor's own templates are (the tree captured from Resolve): the application's
// support folder, which an update of the application leaves alone.
std::filesystem::path dossier_modeles_utilisateur(const fondation::Environnement& env);
// The one lookup of a template: the editor's copy when there is one, else the application's.
std::filesystem::path chemin_modele(const std::string& nom, const std::filesystem::path& utilisateur,
                                    const std::filesystem::path& application);

}  // namespace vireline::ostravel::couleur
