/*
 * Turns the raw observations of one frame into the figures and yes-or-no answers of a
 * LectureImage. lire_image is the entry point: it filters persons and labels by confidence, then
 * hands faces and bodies to the rules below it. Results of separate face requests carry no common
 * identifier here, so they are joined through the height of the face's box. The functions keep no
 * state, and missing observations lead to the neutral values.
 */
#include "ostravel/contenu/contenu_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ostravel/contenu/contenu_constantes.h"

namespace vireline::ostravel::contenu {

namespace {

// The same face has the same box height in every face request.
constexpr double MEME_HAUTEUR = 0.000001;

// Sorts its own copy, tallest first; the stable sort leaves faces of equal height in the reader's
// order.
template <typename T>
std::vector<T> par_hauteur(std::vector<T> v) {
    std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) { return a.boite.hauteur > b.boite.hauteur; });
    return v;
}

// The pointer leads into `v`, so the vector must outlive it. The first match wins, and nullptr
// means that this request has no such face.
template <typename T>
const T* de_meme_hauteur(const std::vector<T>& v, double hauteur) {
    for (const T& o : v) {
        if (std::abs(o.boite.hauteur - hauteur) < MEME_HAUTEUR) return &o;
    }
    return nullptr;
}

// A smile needs only to beat the neutral score, not to be the top expression; otherwise the top
// one must be in JOIE. Smile 0.2, Neutral 0.5 and Scream 0.6 fail the first test but pass the
// second.
bool sourit(const std::map<std::string, double>& scores) {
    if (scores.empty()) return false;
    auto score = [&](const char* nom) {
        auto it = scores.find(nom);
        // A missing expression ranks below ordinary scores, so Smile without Neutral passes, and
        // two missing ones compare equal and do not.
        return it == scores.end() ? -99.0 : it->second;
    };
    if (score("Smile") > score("Neutral")) return true;
    auto meilleur = std::max_element(scores.begin(), scores.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return std::any_of(std::begin(JOIE), std::end(JOIE), [&](const char* j) { return meilleur->first == j; });
}

// Opening (height over width) of one eye; nothing when it cannot be measured.
std::optional<double> ouverture(const std::optional<std::vector<vision::Point>>& oeil) {
    if (!oeil || oeil->empty()) return std::nullopt;
    auto [xmin, xmax] = std::minmax_element(oeil->begin(), oeil->end(), [](auto& a, auto& b) { return a.x < b.x; });
    auto [ymin, ymax] = std::minmax_element(oeil->begin(), oeil->end(), [](auto& a, auto& b) { return a.y < b.y; });
    double largeur = xmax->x - xmin->x;
    // Written as a negation so that a NaN width is refused along with zero, before the division.
    if (!(largeur > 0)) return std::nullopt;
    return (ymax->y - ymin->y) / largeur;
}

}  // namespace

vision::Demande demande_image() {
    using vision::Requete;
    return {{Requete::humains, Requete::classification, Requete::visages, Requete::qualite_visages,
             Requete::expressions, Requete::regard, Requete::pose, Requete::reperes},
            3};
}

// The centre must lie in the middle half of the width, and an unknown yaw does not disqualify. The
// second face must be strictly under half the height: beside a face of 0.4, one of 0.2 prevents
// dominance and one of 0.19 does not.
bool visage_dominant(const std::vector<vision::Visage>& visages) {
    if (visages.empty()) return false;
    const auto tries = par_hauteur(visages);
    const vision::Visage& v = tries[0];
    const double h = v.boite.hauteur;
    const double centre = v.boite.x + v.boite.largeur / 2;
    return h >= VISAGE_HAUTEUR && centre >= 0.25 && centre <= 0.75 &&
           (!v.lacet || std::abs(*v.lacet) <= VISAGE_LACET) && (tries.size() == 1 || tries[1].boite.hauteur < h / 2);
}

// The more open eye decides: openings of 0.15 and 0.3 give 0.3, which is not closed. When neither
// eye can be measured the answer is no.
bool yeux_fermes(const vision::ReperesVisage& reperes) {
    std::optional<double> plus_ouvert;
    for (const auto* oeil : {&reperes.oeil_gauche, &reperes.oeil_droit}) {
        if (auto o = ouverture(*oeil)) plus_ouvert = std::max(plus_ouvert.value_or(*o), *o);
    }
    return plus_ouvert && *plus_ouvert < OEIL_FERME;
}

// The largest face is sought among the expressions, so without any of them all measures keep their
// defaults, even the gaze. A quality or landmark result with no matching height also leaves its
// default.
MesuresVisage mesures_visage(const vision::Observations& obs) {
    MesuresVisage m;
    if (obs.expressions.empty()) return m;
    const auto expressions = par_hauteur(obs.expressions);
    m.taille = expressions[0].boite.hauteur;
    if (const auto* q = de_meme_hauteur(obs.qualites, m.taille); q && q->qualite) m.qualite = *q->qualite;
    m.sourire = sourit(expressions[0].scores);
    m.regard = std::any_of(obs.regards.begin(), obs.regards.end(),
                           [](const vision::RegardVisage& r) { return r.regard.find("Camera") != std::string::npos; });
    if (const auto* r = de_meme_hauteur(obs.reperes, m.taille)) m.yeux_fermes = yeux_fermes(*r);
    return m;
}

int bras_leves(const std::vector<vision::Corps>& corps) {
    int personnes = 0;
    for (const vision::Corps& c : corps) {
        std::map<std::string, double> surs;
        for (const auto& [nom, a] : c.articulations) {
            // Joints under the confidence threshold are left out, so a side with a doubtful hand
            // or shoulder cannot count.
            if (a.confiance >= BRAS_ARTICULATION) surs[nom] = a.y;
        }
        for (const std::string cote : {"left", "right"}) {
            auto main = surs.find(cote + "_hand_joint");
            auto epaule = surs.find(cote + "_shoulder_1_joint");
            // y grows upwards here. With the shoulder at 0.50, a hand at 0.51 stays within the
            // margin and one at 0.53 counts.
            if (main != surs.end() && epaule != surs.end() && main->second > epaule->second + BRAS_MARGE) {
                ++personnes;
                // A person with both arms raised counts once.
                break;
            }
        }
    }
    return personnes;
}

LectureImage lire_image(const std::optional<vision::Observations>& obs) {
    LectureImage l;
    if (!obs) return l;
    l.personnes = static_cast<int>(std::count_if(obs->humains.begin(), obs->humains.end(), [](const vision::Humain& h) {
        return h.confiance >= SEUIL_PERSONNE;
    }));
    for (const vision::Etiquette& e : obs->etiquettes) {
        // An identifier seen twice keeps its last confidence that reaches the threshold.
        if (e.confiance >= SEUIL_ETIQUETTE) l.etiquettes[e.identifiant] = e.confiance;
    }
    l.dominant = visage_dominant(obs->visages);
    l.mesures = mesures_visage(*obs);
    l.bras_leves = bras_leves(obs->corps);
    return l;
}

// Builds each value by shifts, so the result does not depend on the machine's byte order: 00 00 80
// 3F gives 0x3F800000, which is 1.0. One to three bytes left at the end are ignored.
std::vector<float> flottants_petit_boutiens(const std::vector<std::uint8_t>& octets) {
    std::vector<float> valeurs;
    valeurs.reserve(octets.size() / 4);
    for (size_t i = 0; i + 4 <= octets.size(); i += 4) {
        std::uint32_t bits = static_cast<std::uint32_t>(octets[i]) | static_cast<std::uint32_t>(octets[i + 1]) << 8 |
                             static_cast<std::uint32_t>(octets[i + 2]) << 16 |
                             static_cast<std::uint32_t>(octets[i + 3]) << 24;
        float f;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&f, &bits, 4);
        valeurs.push_back(f);
    }
    return valeurs;
}

}  // namespace vireline::ostravel::contenu
