#pragma once
// The Final Cut Pro 7 interchange document (xmeml version 4) that Premiere Pro imports: bins of
// master clips and sequences of plans with their sound, speeds, labels and markers. Element
// order, links and timecodes follow what Premiere itself writes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ostravel/premiere/infos.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace vireline::ostravel::premiere {

// One placed piece of a rush: seconds in the file, playback speed (0.5 = half speed) and the
// Premiere label name (empty for none).
struct Plan {
    std::string chemin;
    double entree = 0.0;
    double sortie = 0.0;
    double vitesse = 1.0;
    std::string etiquette;
};

// Where a plan lies, in sequence frames: [debut, fin) on the sequence, [entree, sortie) in
// the (speed-adjusted) clip.
struct PlanPlace {
    std::int64_t debut = 0;
    std::int64_t fin = 0;
    std::int64_t entree = 0;
    std::int64_t sortie = 0;
};

// One running position in whole frames: each plan's in and out are rounded once at the
// sequence rate and the next plan starts where this one ends, so nothing drifts however many
// plans there are.
std::vector<PlanPlace> placer(const std::vector<Plan>& plans, double cadence);

struct Marqueur {
    std::int64_t image = 0;  // sequence frame
    std::string nom;
    std::string commentaire;
};

// Frames at `cadence` (nearest, halves to even).
std::int64_t images(double secondes, double cadence);

// The key naming a rush's master clip: a decimal number from the path's bytes (FNV-1a), the
// same from one run to the next.
std::string cle_rush(const std::string& chemin);

class Xmeml {
public:
    Xmeml(const std::string& projet, double cadence, int largeur, int hauteur);
    ~Xmeml();
    Xmeml(const Xmeml&) = delete;
    Xmeml& operator=(const Xmeml&) = delete;

    // A bin holding one master clip per rush (rushes without information are skipped).
    void chutier(const std::string& nom, const std::vector<std::string>& chemins,
                 const std::map<std::string, InfosMedia>& infos, const std::string& etiquette = {});

    // A sequence of `plans` on video track 1 with their sound on the audio tracks (one per
    // channel), `marqueurs`, and, when `image_bandes` is given, that image on video track 5
    // over the whole sequence. Gives the sequence's length in frames. Every plan's rush must
    // be in `infos`.
    std::int64_t sequence(const std::string& nom, const std::vector<Plan>& plans,
                          const std::vector<Marqueur>& marqueurs, const std::map<std::string, InfosMedia>& infos,
                          const std::filesystem::path& image_bandes = {});

    // The document: XML declaration, document type, two-space indentation, UTF-8.
    std::string xml() const;

private:
    std::string nouvel_id(const std::string& prefixe);
    void ajouter_fichier(pugi::xml_node parent, const std::string& chemin, const InfosMedia& infos);

    std::unique_ptr<pugi::xml_document> document_;
    double cadence_;
    int largeur_;
    int hauteur_;
    int compteur_ = 0;
    std::map<std::string, std::string> fichiers_;  // path -> id of its file element
};

}  // namespace vireline::ostravel::premiere
