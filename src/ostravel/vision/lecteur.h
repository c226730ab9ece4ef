#pragma once
// The image-reading seam: one JPEG (file or bytes) in, per request the observations the content rules read.
// A back-end answers all requests of one image in a single call, so that they share one
// decoding; it reports a failure of the whole call as "no observations" and raises only when
// it is itself broken. Coordinates are normalised to the image, origin at the bottom left,
// y growing upwards, sizes as fractions of the image.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vireline::ostravel::vision {

enum class Requete {
    humains,          // human rectangles (upper body allowed)
    classification,   // scene labels
    visages,          // face rectangles, at the revision asked
    qualite_visages,  // face capture quality
    expressions,      // face expressions
    regard,           // face gaze
    pose,             // body pose
    reperes,          // face landmarks
    empreinte,        // feature print of the whole image
};

struct Demande {
    std::vector<Requete> requetes;  // performed together, in this order
    int revision_visages = 0;       // revision of the face-rectangles request; 0 = the default
};

struct Boite {
    double x = 0.0;
    double y = 0.0;
    double largeur = 0.0;
    double hauteur = 0.0;
};

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Humain {
    double confiance = 0.0;
    double hauteur = 0.0;  // of its rectangle, as a fraction of the image's height (0 when not given)
};

struct Etiquette {
    std::string identifiant;  // lower-case words joined by underscores ("wedding_dress")
    double confiance = 0.0;
};

struct Visage {
    Boite boite;
    std::optional<double> lacet;  // yaw in radians, when the reader gives one
};

struct QualiteVisage {
    Boite boite;
    std::optional<double> qualite;  // capture quality 0..1, when the reader gives one
};

struct ExpressionsVisage {
    Boite boite;
    std::map<std::string, double> scores;  // expression name ("Smile", "Neutral", …) → score
};

struct RegardVisage {
    std::string regard;  // text form of the gaze; contains "Camera" when looking into the lens
};

struct Articulation {
    double y = 0.0;
    double confiance = 0.0;
};

struct Corps {
    std::map<std::string, Articulation> articulations;  // available joints ("left_hand_joint", …)
};

struct ReperesVisage {
    Boite boite;
    std::optional<std::vector<Point>> oeil_gauche;
    std::optional<std::vector<Point>> oeil_droit;
};

// Per request, its observations; lists of requests not asked for stay empty.
struct Observations {
    std::vector<Humain> humains;
    std::vector<Etiquette> etiquettes;
    std::vector<Visage> visages;
    std::vector<QualiteVisage> qualites;
    std::vector<ExpressionsVisage> expressions;
    std::vector<RegardVisage> regards;
    std::vector<Corps> corps;
    std::vector<ReperesVisage> reperes;
    std::optional<std::vector<std::uint8_t>> empreinte;  // raw bytes of the first print, if any
};

// The image handed to a reader, with where it comes from (readers that replay recorded
// observations key them by clip and instant; real readers look at the JPEG only). The JPEG is
// a file, or bytes held in memory when the frame came from a decode through a pipe.
struct Image {
    std::filesystem::path jpeg;
    std::string clip;
    double instant_s = 0.0;
    std::shared_ptr<const std::vector<std::uint8_t>> jpeg_en_memoire = nullptr;  // when set, `jpeg` is not used
};

class LecteurImages {
public:
    virtual ~LecteurImages() = default;
    // Observations of every request, or nothing when the reader reports failure for the call.
    // Raises (with a French message) when the reader itself cannot work.
    virtual std::optional<Observations> lire(const Image& image, const Demande& demande) = 0;
    // Why this reader never answers `requete` on this system (French), or nothing when it does.
    // An unanswered request leaves its list empty, which the content rules read as the neutral
    // value (no raised arm, eyes open).
    virtual std::optional<std::string> sans_reponse(Requete /*requete*/) const { return std::nullopt; }
};

}  // namespace vireline::ostravel::vision
