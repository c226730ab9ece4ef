/*
 * Holds the fixed tables of shoot types, subjects and scene labels, with lookups by exact string.
 * Each table is a function-local static, built on the first call and returned by const reference,
 * so pointers and references into it stay valid between calls. CHOIX is built from the others: it
 * copies TYPES and appends entries whose sequences come from SUJETS. The tables are joined only by
 * the spelling of sequence names, so a name changed in TYPES must also be changed in INDICES and
 * PAROLES where it appears.
 */
#include "ostravel/projets/catalogue.h"

#include <algorithm>

namespace vireline::ostravel::projets {

namespace {

// Takes the subject names in SUJETS order and puts DRONE last, so the eight subjects give nine
// sequences.
const std::vector<std::string>& sequences_generique() {
    static const std::vector<std::string> s = [] {
        std::vector<std::string> names;
        for (const auto& [sujet, etiquettes] : SUJETS()) names.push_back(sujet);
        names.push_back(DRONE);
        return names;
    }();
    return s;
}

}  // namespace

// A label may count for several types: "conference" is a signal of both entreprise and evenement.
// That label is unrelated to the key "conference", which exists only in CHOIX. The empty list of
// voyage means it has no fixed sequences, so code that reads sequences must accept none.
const std::vector<TypeProjet>& TYPES() {
    static const std::vector<TypeProjet> types = {
        {"mariage",
         "Mariage",
         {"wedding", "bride", "groom", "wedding_dress", "ceremony", "bouquet", "cake", "flower_arrangement", "gown"},
         {"Préparation homme", "Préparation femme", "Mairie", "Église", "Cérémonie laïque", "Cocktail",
          "Photos de groupe", "Séance couple", "Discours", "Soirée", "Drone"}},
        {"soiree",
         "Soirée / boîte de nuit",
         {"nightclub", "dancing", "spotlight", "disco_ball", "deejay", "performance", "music"},
         {"Arrivée", "Bar", "Piste de danse", "Scène et DJ", "Ambiance", "Drone"}},
        {"concert",
         "Concert / live",
         {"concert", "guitar", "musical_instrument", "drum", "speakers_music"},
         {"Scène", "Public", "Coulisses", "Ambiance", "Drone"}},
        {"entreprise",
         "Corporate / réseaux sociaux",
         {"office_supplies", "computer", "desk", "whiteboard", "conference", "laptop"},
         {"Arrivée et lieu", "Interviews", "Discours", "Équipe au travail", "Locaux", "Produit", "Cocktail et repas",
          "Ambiance", "Drone"}},
        {"immobilier",
         "Immobilier",
         {"kitchen_room", "bedroom", "bathroom_room", "living_room", "house_single", "swimming_pool"},
         {"Extérieur", "Pièces de vie", "Cuisine", "Chambres", "Salles de bain", "Drone"}},
        {"sport",
         "Sport",
         {"sport", "stadium", "ball", "athlete", "bicycle"},
         {"Action", "Public", "Vestiaires", "Ambiance", "Drone"}},
        {"evenement",
         "Événement / séminaire",
         {"conference", "stage", "audience", "lectern"},
         {"Accueil", "Prises de parole", "Animations", "Repas et cocktail", "Soirée", "Ambiance", "Drone"}},
        {"voyage",
         "Voyage / séjour",
         {"beach", "sea", "ocean", "palm_tree", "swimsuit", "pool", "mountain", "landmark", "lake", "cityscape",
          "sunset_sunrise"},
         {}},
    };
    return types;
}

const std::vector<TypeProjet>& CHOIX() {
    static const std::vector<TypeProjet> choix = [] {
        // Working on a copy keeps the three additions out of TYPES. Their empty signal lists leave
        // label matching nothing to find.
        std::vector<TypeProjet> c = TYPES();
        c.push_back({"conference", "Événement conférence", {}, {}});
        c.push_back({"court_metrage", "Court-métrage / clip", {}, sequences_generique()});
        c.push_back({"generique", "Tournage (par sujet)", {}, sequences_generique()});
        return c;
    }();
    return choix;
}

// Compares keys exactly, in catalogue order. The pointer leads into the static vector of CHOIX, so
// the caller must not delete it, and must test it when the key comes from outside.
const TypeProjet* type_par_cle(const std::string& cle) {
    for (const auto& t : CHOIX()) {
        if (t.cle == cle) return &t;
    }
    return nullptr;
}

// These five accessors dereference the lookup without a test, so their keys must stay in CHOIX;
// renaming one there without changing it here would dereference nullptr.
const TypeProjet& MARIAGE() { return *type_par_cle("mariage"); }
const TypeProjet& VOYAGE() { return *type_par_cle("voyage"); }
const TypeProjet& CONFERENCE() { return *type_par_cle("conference"); }
const TypeProjet& COURT_METRAGE() { return *type_par_cle("court_metrage"); }
const TypeProjet& GENERIQUE() { return *type_par_cle("generique"); }

// A row added here also becomes a sequence of court_metrage and generique, through
// sequences_generique, and its position sets its place in their order.
const std::vector<std::pair<std::string, Etiquettes>>& SUJETS() {
    static const std::vector<std::pair<std::string, Etiquettes>> sujets = {
        {"Scène et décor", {"statue", "art", "sculpture", "monument", "decoration"}},
        {"Scène et DJ",
         {"deejay", "performance", "concert", "music", "musical_instrument", "spotlight", "stage", "entertainer"}},
        {"Piscine et eau", {"pool", "swimming", "water_body", "ocean", "sea", "swimsuit"}},
        {"Trajet", {"vehicle", "conveyance", "aircraft", "airplane", "car", "portal", "window"}},
        {"Repas et bar",
         {"table", "tableware", "utensil", "plate", "drinking_glass", "restaurant", "food", "bar", "drink"}},
        {"Extérieur de jour",
         {"blue_sky", "palm_tree", "tree", "plant", "garden", "cityscape", "building", "beach", "sunset_sunrise"}},
        {"Intérieur", {"interior_room", "furniture", "bedroom", "bathroom_room"}},
        {"Foule", {"crowd"}},
    };
    return sujets;
}

// Rows are keyed by sequence name alone, so types that share a name share its labels: "Ambiance"
// serves soiree, concert, entreprise, sport and evenement with the same three. "Drone" and
// "Discours" have no row. classer_corporate needs the rows "Équipe au travail", "Locaux" and
// "Produit" to exist.
const std::vector<std::pair<std::string, Etiquettes>>& INDICES() {
    static const std::vector<std::pair<std::string, Etiquettes>> indices = {
        {"Arrivée", {"street", "car", "vehicle", "night_sky", "building"}},
        {"Bar", {"bar", "drinking_glass", "drink", "wine", "alcohol"}},
        {"Piste de danse", {"dancing", "nightclub", "crowd"}},
        {"Scène et DJ", {"spotlight", "performance", "concert", "speakers_music", "music", "microphone"}},
        {"Scène", {"performance", "concert", "guitar", "musical_instrument", "microphone", "spotlight"}},
        {"Public", {"crowd", "people"}},
        {"Coulisses", {"interior_room", "furniture"}},
        {"Équipe au travail", {"office_supplies", "computer", "desk", "people"}},
        {"Locaux", {"interior_room", "building", "furniture", "window"}},
        {"Produit", {"product", "bottle", "packaging", "tool"}},
        {"Extérieur", {"house_single", "building", "garden", "swimming_pool", "outdoor"}},
        {"Pièces de vie", {"living_room", "dining_room", "interior_room", "furniture"}},
        {"Cuisine", {"kitchen_room", "kitchen"}},
        {"Chambres", {"bedroom"}},
        {"Salles de bain", {"bathroom_room", "bathroom"}},
        {"Action", {"sport", "ball", "athlete", "running", "bicycle"}},
        {"Vestiaires", {"interior_room"}},
        {"Ambiance", {"crowd", "light", "decoration"}},
        {"Accueil", {"building", "street", "car", "vehicle", "sign"}},
        {"Prises de parole", {"microphone", "conference", "stage", "lectern", "suit"}},
        {"Animations", {"performance", "game", "sport", "crowd", "entertainer"}},
        {"Repas et cocktail", {"table", "tableware", "food", "drinking_glass", "drink", "plate"}},
        {"Soirée", {"dancing", "nightclub", "spotlight", "deejay", "night_sky"}},
    };
    return indices;
}

// The match is on exact bytes, accents and case included. A caller may skip the null test only for
// a name known to have a row, as classer_corporate does for its trades.
const Etiquettes* indices_de(const std::string& sequence) {
    for (const auto& [nom, etiquettes] : INDICES()) {
        if (nom == sequence) return &etiquettes;
    }
    return nullptr;
}

// These names must match those in TYPES: "Discours" occurs in mariage and entreprise, "Interviews"
// in entreprise and "Prises de parole" in evenement.
const std::vector<std::string>& PAROLES() {
    static const std::vector<std::string> paroles = {"Discours", "Prises de parole", "Interviews"};
    return paroles;
}

// The repeated calls are sound because PAROLES returns the same static vector each time, so the
// iterators compared belong to one container.
bool est_parole(const std::string& sequence) {
    return std::find(PAROLES().begin(), PAROLES().end(), sequence) != PAROLES().end();
}

}  // namespace vireline::ostravel::projets
