#pragma once
// A reader that replays observations written in a JSON fixture: the tests' stand-in for a real
// image reader.
// It never looks at the image: frames are found by clip and instant.
//
// {"clips": {CLE_CLIP: {CLE_INSTANT: IMAGE, …}, …}}
//   CLE_CLIP: the clip's full path, else its file name, else "*" (any clip)
//   CLE_INSTANT: the instant with two decimals ("2.40"), else "*" (any instant)
//   IMAGE: {
//     "echec": true                 the call reports failure
//     "exception": "texte"          the reader raises with this message
//     "humains": [0.9, …]           confidences of human rectangles
//     "etiquettes": {"people": 0.8} scene labels
//     "visages": [VISAGE, …]        one observation per face request asked
//     "corps": [{"left_hand_joint": [y, confiance], …}, …]
//     "empreinte": [réels, …]       feature print written as little-endian 32-bit floats
//     "empreinte_octets": "0a0b…"   or its raw bytes in hexadecimal
//     "echec_empreinte": true       a call asking for the print reports failure
//   }
//   VISAGE: {"boite": [x, y, largeur, hauteur], "lacet": r, "qualite": q,
//            "expressions": {"Smile": 0.9, …}, "regard": "…Camera…",
//            "oeil_gauche": [[x, y], …], "oeil_droit": [[x, y], …],
//            "seulement": ["visages", "qualite_visages", "expressions", "regard", "reperes"]}
//   Missing "lacet"/"qualite" give no value; "seulement" limits the requests the face answers.
// Unknown clips and instants give empty observations.

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/vision/lecteur.h"
#include "ostravel/vision/moteur.h"

namespace vireline::test {

// Names the fixture that the test builds replay (they are their own analysis workers, and the
// `vireline_essai` executable is the application with this reader added).
inline constexpr const char* VARIABLE_SCRIPT = "VIRELINE_VISION_SCRIPT";

class LecteurScripte : public ostravel::vision::LecteurImages {
public:
    explicit LecteurScripte(nlohmann::json script);
    // Raises (French message) when the file cannot be read or is not such a fixture.
    static std::shared_ptr<LecteurScripte> depuis_fichier(const std::filesystem::path& fichier);

    std::optional<ostravel::vision::Observations> lire(const ostravel::vision::Image& image,
                                                       const ostravel::vision::Demande& demande) override;

    struct Appel {
        std::string clip;
        double instant_s = 0.0;
        ostravel::vision::Demande demande;
    };
    // Every call received so far, in order.
    std::vector<Appel> appels() const;

private:
    const nlohmann::json* image_du_script(const ostravel::vision::Image& image) const;

    nlohmann::json script_;
    mutable std::mutex mutex_;
    std::vector<Appel> appels_;
};

// The source of readers of the test builds: when VIRELINE_VISION_SCRIPT is set (read at each
// choice), the replaying reader of that file (kept while the name stays the same), or no reader
// with the reason when the file cannot be read.
ostravel::vision::SourceLecteur source_du_script();

}  // namespace vireline::test
