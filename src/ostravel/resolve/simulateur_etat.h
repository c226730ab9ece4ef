#pragma once
// The simulator's state: plain records behind the objects it hands out. Private to the
// simulator's sources.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/fondation/verrou_fichier.h"
#include "ostravel/resolve/simulateur.h"
#include "ostravel/resolve/valeur.h"

namespace vireline::ostravel::resolve::sim {

struct TimelineSim;

struct Marqueur {
    std::string couleur, nom, note, donnees;
    std::int64_t duree = 1;
};

struct Media {
    std::string uid;
    std::map<std::string, std::string> proprietes;  // "File Path", "Clip Name", "FPS", ...
    // The clip's own rate; for sound only, the project's rate at import, frozen.
    double fps = 0;
    std::int64_t frames = 0;
    std::int64_t start = 0;  // the start timecode as a frame number (timecode space only)
    bool video = false;
    bool audio = false;
    bool sous_titres = false;
    std::string couleur;
    std::map<std::int64_t, Marqueur> marqueurs;      // source frames
    std::weak_ptr<TimelineSim> timeline;             // a timeline's own entry in its bin
    std::shared_ptr<TimelineSim> sequence_composee;  // a compound clip's contents (from frame 0)
};

struct Dossier {
    std::string nom;
    std::vector<std::shared_ptr<Media>> clips;
    std::vector<std::shared_ptr<Dossier>> sous_dossiers;
};

struct Noeud {
    std::string label;
    std::string lut;
    Dict cdl;
};

struct Plan {
    std::string uid;
    std::shared_ptr<Media> media;  // null for generated items
    std::string nom;
    std::string type_piste;
    std::int64_t debut = 0, fin = 0;  // timeline frames, absolute
    // Source frames from the file's first frame (0), in the media's rate, [debut, fin).
    std::int64_t source_debut = 0, source_fin = 0;
    std::string couleur;
    double vitesse = 100.0;  // retimed by SetSpeed (builds that offer it)
    Dict proprietes;
    // The clip's sound as Resolve keeps it ("AudioVolume" in dB, the Dialogue Leveler keys),
    // whether or not the build lets a script reach it; unset keys read 0 dB / off.
    Dict son;
    std::vector<std::string> drapeaux;
    std::vector<Noeud> noeuds;
    std::map<std::int64_t, Marqueur> marqueurs;  // frames from the item's first frame
    // Placed by an append call that also dropped a record: gone at the next SaveProject.
    bool perdu_a_la_sauvegarde = false;
};

struct Piste {
    std::string nom;
    std::string sous_type;
    bool verrouillee = false;
    std::vector<std::shared_ptr<Plan>> plans;  // kept in timeline order
};

struct TimelineSim {
    std::string uid;
    std::string nom;
    std::map<std::string, std::string> reglages;
    std::int64_t debut = 0;
    std::map<std::string, std::vector<Piste>> pistes;  // "video", "audio", "subtitle"
    std::map<std::int64_t, Marqueur> marqueurs;        // frame from the timeline's start
    std::int64_t tete_lecture = 0;                     // absolute frame of the playhead
    std::shared_ptr<Media> entree;                     // its entry in a bin

    double cadence() const;
    bool vide() const;
    std::int64_t fin() const;  // exclusive: the start frame when empty
    std::int64_t fin_piste(const Piste& piste) const;
};

struct Projet {
    std::string nom;
    std::map<std::string, std::string> reglages;
    std::shared_ptr<Dossier> racine;
    std::shared_ptr<Dossier> courant;
    std::vector<std::shared_ptr<TimelineSim>> timelines;
    std::shared_ptr<TimelineSim> timeline_courante;
    // Changed since it was last saved or loaded: Resolve will not switch away from it.
    bool modifie = false;
};

struct Refus {
    Valeur reponse;
    int fois = -1;
    std::function<bool(const Liste&)> quand;
    std::function<std::optional<Valeur>(const Liste&)> calcul;  // nothing: the usual handler
};

}  // namespace vireline::ostravel::resolve::sim

namespace vireline::ostravel::resolve {

struct EtatSimulateur {
    std::recursive_mutex verrou;  // an answer given by a test may call the simulator again
    Simulateur::Options options;
    bool ouvert = true;
    bool pret = true;
    std::string page = "edit";
    std::vector<std::shared_ptr<sim::Projet>> projets;
    std::shared_ptr<sim::Projet> projet_courant;
    std::map<std::string, sim::Refus> refus;
    std::vector<std::string> appels;
    std::uint64_t compteur = 0;

    // Where the state is kept between commands (simulateur_fichier.cpp); nothing: in memory.
    std::optional<std::filesystem::path> fichier;
    std::string enregistre;                                    // the text written to `fichier` last
    std::unique_ptr<fondation::VerrouFichier> verrou_fichier;  // held while `fichier` is kept
    int profondeur = 0;  // calls in progress: an answer given by a test may call again

    std::string nouvel_uid();
    std::shared_ptr<sim::Projet> nouveau_projet(const std::string& nom);
    // The build played, as numbers: "21.0.4" gives {21, 0, 4, 0}.
    std::vector<int> version() const;
};

}  // namespace vireline::ostravel::resolve
