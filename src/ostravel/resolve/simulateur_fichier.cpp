/*
 * Turns the simulator's whole state into indented JSON and back, so that it survives from one
 * command to the next. One set of champs functions lists the fields of each record, and either an
 * Ecrivain or a Lecteur is passed through them, so both directions share the same keys and the
 * same order. Media are stored once per project in a table, and bins, items and timelines name
 * them by uid, so the table has to be read before anything that refers to it. Loading builds a
 * separate state and hands it over once it has been read in full. Saving compares the new text
 * with the last one kept and writes only when they differ, after calls that may have changed
 * something.
 */
#include "ostravel/resolve/simulateur_fichier.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/lecture_json.h"

namespace vireline::ostravel::resolve::sim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// --- the fields of each record -------------------------------------------------------------
// One line per field, read and written by the same list: adding a field to a record of
// simulateur_etat.h is one line here. A field missing from a file keeps its default.

template <class V>
void champs(V& v, Media& m) {
    // The uid is what the rest of the project uses to name this media, so it must be unique within
    // the table. The weak link from a media to its timeline is not listed here: Lecteur::courants
    // rebuilds it from the timelines' own entries.
    v("uid", m.uid);
    v("proprietes", m.proprietes);
    v("fps", m.fps);
    v("frames", m.frames);
    v("start", m.start);
    v("video", m.video);
    v("audio", m.audio);
    v("sous_titres", m.sous_titres);
    v("couleur", m.couleur);
    v("marqueurs", m.marqueurs);                  // keyed by source frame
    // Skipped during the first pass over the media table, then read by Lecteur::medias once every
    // uid is known.
    v("sequence_composee", m.sequence_composee);  // a compound clip's contents
}

// Sub-bins are written inline, one inside the other, while clips go through the shared_ptr<Media>
// case and come out as plain uids.
template <class V>
void champs(V& v, Dossier& d) {
    v("nom", d.nom);
    v("clips", d.clips);  // uids of the media table
    v("sous_dossiers", d.sous_dossiers);
}

template <class V>
void champs(V& v, Noeud& n) {
    v("label", n.label);
    v("lut", n.lut);
    v("cdl", n.cdl);
}

// Each item is written inline within its track. A uid in "media" that the table lacks makes the
// whole file refused.
template <class V>
void champs(V& v, Plan& p) {
    v("uid", p.uid);
    v("media", p.media);  // uid of the media table, null for generated items
    v("nom", p.nom);
    v("type_piste", p.type_piste);
    v("debut", p.debut);
    v("fin", p.fin);
    v("source_debut", p.source_debut);
    v("source_fin", p.source_fin);
    v("couleur", p.couleur);
    v("vitesse", p.vitesse);
    v("proprietes", p.proprietes);
    v("son", p.son);
    v("drapeaux", p.drapeaux);
    v("noeuds", p.noeuds);
    v("marqueurs", p.marqueurs);  // keyed by frame from the item's first frame
    v("perdu_a_la_sauvegarde", p.perdu_a_la_sauvegarde);
}

template <class V>
void champs(V& v, Piste& p) {
    v("nom", p.nom);
    v("sous_type", p.sous_type);
    v("verrouillee", p.verrouillee);
    v("plans", p.plans);
}

// The frame a marker sits on is the key of the map that holds it, not a field here; the marker
// case of valeur and lire adds it as "image".
template <class V>
void champs(V& v, Marqueur& m) {
    v("couleur", m.couleur);
    v("nom", m.nom);
    v("note", m.note);
    v("donnees", m.donnees);
    v("duree", m.duree);
}

// Used for a project's timelines and also for the contents of compound clips, which are written
// inline inside their media.
template <class V>
void champs(V& v, TimelineSim& t) {
    v("uid", t.uid);
    v("nom", t.nom);
    v("reglages", t.reglages);
    v("debut", t.debut);
    v("pistes", t.pistes);
    v("marqueurs", t.marqueurs);  // keyed by frame from the timeline's start
    v("tete_lecture", t.tete_lecture);
    v("entree", t.entree);  // its entry in a bin: uid of the media table
}

// The order matters when reading: bins and timelines look up uids in the media table, and courants
// searches the bins and timelines already read, so it must stay last.
template <class V>
void champs(V& v, Projet& p) {
    v.medias(p);  // the table every bin and item refers to by uid: read first
    v("nom", p.nom);
    v("reglages", p.reglages);
    v("chutiers", p.racine);
    v("timelines", p.timelines);
    v("modifie", p.modifie);
    v.courants(p);  // the current bin and timeline
}

// Lists what outlives a command. Options, refusals, the call log and the file's own bookkeeping
// are left out and so are not touched by a load. The current project is found by name among the
// projects, hence after them.
template <class V>
void champs(V& v, EtatSimulateur& e) {
    v("ouvert", e.ouvert);
    v("pret", e.pret);
    v("page", e.page);
    v("compteur", e.compteur);  // uids stay unique across commands
    v("projets", e.projets);
    v.projet_courant(e);
}

// True when a champs overload accepts this visitor and this type. The static_asserts in valeur and
// lire use it to turn an unsupported field type into a readable compile error.
template <class T, class V>
concept Enregistrement = requires(V& v, T& t) {
    champs(v, t);
};

// These traits recognise the container shapes that valeur and lire handle generically, whatever
// the element type.
template <class T>
struct EstVecteur : std::false_type {};
template <class T>
struct EstVecteur<std::vector<T>> : std::true_type {};
template <class T>
struct EstOptionnel : std::false_type {};
template <class T>
struct EstOptionnel<std::optional<T>> : std::true_type {};
template <class T>
struct EstPointeur : std::false_type {};
template <class T>
struct EstPointeur<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct EstTable : std::false_type {};
template <class K, class T>
struct EstTable<std::map<K, T>> : std::true_type {};

// Stops the save rather than dropping a value silently; enregistrer_etat catches this and adds the
// file's path to the message.
[[noreturn]] void non_enregistrable(const std::string& quoi) {
    throw std::runtime_error("valeur du simulateur impossible à enregistrer : " + quoi);
}

// --- Resolve's values (properties, CDL) ----------------------------------------------------

json valeur_en_json(const Valeur& v) {
    // Each alternative maps to the JSON type that valeur_depuis_json turns back into it, and lists
    // and dictionaries recurse. An empty value becomes null.
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<T, double>) {
                // JSON has no NaN or infinity, and the library would write null in their place,
                // which would come back as an empty value.
                if (!std::isfinite(x)) non_enregistrable("nombre non fini");
                return x;
            } else if constexpr (std::is_same_v<T, Liste>) {
                json a = json::array();
                for (const auto& e : x) a.push_back(valeur_en_json(e));
                return a;
            } else if constexpr (std::is_same_v<T, Dict>) {
                json o = json::object();
                for (const auto& [k, e] : x) {
                    // JSON object keys are text, so a numeric key would come back as a string key
                    // and no longer be the same entry.
                    if (!std::holds_alternative<std::string>(k)) non_enregistrable("dictionnaire à clé numérique");
                    o[std::get<std::string>(k)] = valeur_en_json(e);
                }
                return o;
            } else if constexpr (std::is_same_v<T, ObjetPtr>) {
                // An API object is a live handle with no stored form.
                non_enregistrable("objet de l'API");
            } else {
                return x;
            }
        },
        v.contenu());
}

// The inverse of valeur_en_json. Integers and floats stay distinct across a round trip, since the
// library writes 100.0 as "100.0" and 100 as "100".
Valeur valeur_depuis_json(const json& j) {
    switch (j.type()) {
        case json::value_t::boolean: return j.get<bool>();
        case json::value_t::number_integer: return j.get<std::int64_t>();
        // The parser gives every non-negative integer the unsigned type, so 25 arrives here and
        // -25 in the case above; both end up as the same signed type.
        case json::value_t::number_unsigned: return static_cast<std::int64_t>(j.get<std::uint64_t>());
        case json::value_t::number_float: return j.get<double>();
        case json::value_t::string: return j.get<std::string>();
        case json::value_t::array: {
            Liste l;
            for (const auto& e : j) l.push_back(valeur_depuis_json(e));
            return l;
        }
        case json::value_t::object: {
            Dict d;
            for (const auto& [k, e] : j.items()) d[Cle(k)] = valeur_depuis_json(e);
            return d;
        }
        // Null lands here and gives the empty value, matching what is written for one.
        default: return {};
    }
}

// --- writing -------------------------------------------------------------------------------

class Ecrivain {
public:
    // Keeps a reference to the object it fills, so that object must outlive the writer.
    explicit Ecrivain(json& sortie) : sortie_(sortie) {}

    template <class T>
    void operator()(const char* nom, T& x) {
        sortie_[nom] = valeur(x);
    }

    // Builds the table of every media reachable from the project's bins, timelines and compound
    // clips, so that each uid written elsewhere in the project has its entry. Media used by an
    // item but present in no bin are included too.
    void medias(Projet& p) {
        // Every media once, in the order a person meets them: bins, then timelines.
        std::vector<std::shared_ptr<Media>> table;
        // Duplicates are detected by address, so a clip used by ten items is written once, at the
        // place where it was first met.
        std::set<const Media*> vus;
        auto ajouter = [&](const std::shared_ptr<Media>& m) {
            if (m && vus.insert(m.get()).second) table.push_back(m);
        };
        // A lambda cannot name itself, so each recursive walk receives itself as its first
        // argument.
        auto parcourir = [&](auto& self, const std::shared_ptr<Dossier>& d) -> void {
            for (const auto& c : d->clips) ajouter(c);
            for (const auto& s : d->sous_dossiers) self(self, s);
        };
        if (p.racine) parcourir(parcourir, p.racine);
        auto parcourir_timeline = [&](auto& self, const std::shared_ptr<TimelineSim>& t) -> void {
            ajouter(t->entree);
            for (auto& [type, pistes] : t->pistes)
                for (const auto& piste : pistes)
                    for (const auto& plan : piste.plans) {
                        ajouter(plan->media);
                        // Follows a compound clip into its contents at each use. This ends only
                        // because no compound clip holds itself, which verifier_imbrication
                        // enforces for loaded files.
                        if (plan->media && plan->media->sequence_composee) self(self, plan->media->sequence_composee);
                    }
        };
        for (const auto& t : p.timelines) parcourir_timeline(parcourir_timeline, t);
        // Indexed on purpose: the walk can append to the table while it is being traversed, which
        // would invalidate iterators. If entry 0 is a compound clip using an unseen media, that
        // media is appended and gets its own turn later. The reference passed down points into the
        // Media itself, which does not move when the vector grows.
        for (std::size_t i = 0; i < table.size(); ++i)  // compound clips in bins hold media too
            if (table[i]->sequence_composee) parcourir_timeline(parcourir_timeline, table[i]->sequence_composee);
        json medias = json::array();
        for (const auto& m : table) {
            json o = json::object();
            Ecrivain e(o);
            champs(e, *m);
            medias.push_back(std::move(o));
        }
        sortie_["medias"] = std::move(medias);
    }

    // Pointers cannot be stored, so the current bin becomes a path of positions and the current
    // timeline a uid.
    void courants(Projet& p) {
        // The current bin as the path of sub-bin indices from the root.
        json chemin = json::array();
        // Depth-first search that keeps the path in step with the descent: an index is pushed
        // before entering a sub-bin and removed if the search there fails. With the current bin
        // being the first sub-bin of the root's second one, 0 is pushed and removed, then 1 and 0
        // stay, giving [1, 0]. The root itself gives [].
        auto trouver = [&](auto& self, const std::shared_ptr<Dossier>& d) -> bool {
            if (d == p.courant) return true;
            for (std::size_t i = 0; i < d->sous_dossiers.size(); ++i) {
                chemin.push_back(i);
                if (self(self, d->sous_dossiers[i])) return true;
                chemin.erase(chemin.size() - 1);
            }
            return false;
        };
        // A current bin that is not in the tree is written as the empty path, which the reader
        // takes for the root.
        if (p.racine && !trouver(trouver, p.racine)) chemin = json::array();
        sortie_["chutier_courant"] = chemin;
        sortie_["timeline_courante"] = p.timeline_courante ? json(p.timeline_courante->uid) : json(nullptr);
    }

    void projet_courant(EtatSimulateur& e) {
        sortie_["projet_courant"] = e.projet_courant ? json(e.projet_courant->nom) : json(nullptr);
    }

private:
    // Chooses the JSON form from the static type of the field. The order of the branches matters:
    // shared_ptr<Media> is also a pointer and the marker map is also a map, so these exact types
    // must be tested before the general shapes.
    template <class T>
    json valeur(T& x) {
        if constexpr (std::is_same_v<T, Valeur>) {
            return valeur_en_json(x);
        } else if constexpr (std::is_same_v<T, Dict>) {
            return valeur_en_json(Valeur(x));
        } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
            return x;
        } else if constexpr (std::is_arithmetic_v<T>) {
            if constexpr (std::is_floating_point_v<T>)
                if (!std::isfinite(x)) non_enregistrable("nombre non fini");
            return x;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Media>>) {
            return x ? json(x->uid) : json(nullptr);  // a reference into the media table
        } else if constexpr (EstPointeur<T>::value) {
            // Other pointers are written as the object they point to, inline, with null for none.
            return x ? valeur(*x) : json(nullptr);
        } else if constexpr (EstOptionnel<T>::value) {
            return x ? valeur(*x) : json(nullptr);
        } else if constexpr (EstVecteur<T>::value) {
            json a = json::array();
            for (auto& e : x) a.push_back(valeur(e));
            return a;
        } else if constexpr (std::is_same_v<T, std::map<std::int64_t, Marqueur>>) {
            // A list rather than an object, because the keys are integers. A marker at frame 48
            // becomes {"image": 48, "couleur": ...}, and the list follows ascending frames, the
            // order of the map.
            json a = json::array();
            for (auto& [image, m] : x) {
                json o = {{"image", image}};
                Ecrivain e(o);
                champs(e, m);
                a.push_back(std::move(o));
            }
            return a;
        } else if constexpr (EstTable<T>::value) {
            json o = json::object();
            for (auto& [k, e] : x) o[k] = valeur(e);
            return o;
        } else {
            // Last resort: a record with its own champs, written by a nested writer into its own
            // object.
            static_assert(Enregistrement<T, Ecrivain>, "champ d'un type que le fichier d'état ne sait pas écrire");
            json o = json::object();
            Ecrivain e(o);
            champs(e, x);
            return o;
        }
    }

    json& sortie_;
};

// --- reading -------------------------------------------------------------------------------

// Compound clips inside compound clips, as deep as a file may nest them.
constexpr int IMBRICATION_COMPOSES_MAX = 64;

// Shared by reference between all the nested readers of one load, so a uid met deep inside a
// timeline is resolved against the table read at project level.
struct ContexteLecture {
    std::map<std::string, std::shared_ptr<Media>> medias;  // of the project being read
    bool sans_sequences = false;  // compound clips name media of the table: read them once it is known
};

// Reads what Ecrivain writes, checking the type of each field. It carries the place reached in the
// file, so that an error can name it, for example "état.projets[0].timelines[2].debut".
class Lecteur {
public:
    Lecteur(const json& entree, ContexteLecture& contexte, std::string lieu)
        : entree_(entree), contexte_(contexte), lieu_(std::move(lieu)) {}

    template <class T>
    void operator()(const char* nom, T& x) {
        // An absent key leaves the field as the caller set it. The test is also required because
        // indexing a const JSON object with a missing key is undefined.
        if (!entree_.contains(nom)) return;
        if (contexte_.sans_sequences && std::string_view(nom) == "sequence_composee") return;
        lire(entree_[nom], x, lieu_ + "." + nom);
    }

    // Reads the table in two passes, because a compound clip may use media listed after it: entry
    // 0 can hold an item that names entry 3. The first pass creates every media without compound
    // contents, and the second fills those in against the complete table.
    void medias(Projet&) {
        // Uids are resolved per project, so those of the project read before must not be found
        // here.
        contexte_.medias.clear();
        if (!entree_.contains("medias")) return;
        std::vector<std::shared_ptr<Media>> table;
        contexte_.sans_sequences = true;
        lire_table(entree_["medias"], table, lieu_ + ".medias");
        contexte_.sans_sequences = false;
        for (auto& m : table) {
            // Two media with one uid would make every reference to it ambiguous.
            if (!contexte_.medias.emplace(m->uid, m).second) invalide(lieu_ + ".medias", "uid en double : " + m->uid);
        }
        const json& j = entree_["medias"];
        // The first pass kept the order of the file, so table[i] is the media described by j[i].
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (j[i].contains("sequence_composee"))
                lire(j[i]["sequence_composee"], table[i]->sequence_composee,
                     lieu_ + ".medias[" + std::to_string(i) + "].sequence_composee");
        }
        // Has to wait until all the contents are attached, since a cycle can pass through several
        // media.
        verifier_imbrication(table);
    }

    // Restores the current bin and timeline from their path and uid. A missing path means the
    // root, and a missing or null uid means no current timeline, but a reference that leads
    // nowhere refuses the file.
    void courants(Projet& p) {
        if (!p.racine) invalide(lieu_, "projet « " + p.nom + " » sans chutier racine");
        p.courant = p.racine;
        if (entree_.contains("chutier_courant")) {
            const json& chemin = entree_["chutier_courant"];
            if (!chemin.is_array()) invalide(lieu_ + ".chutier_courant", "liste d'indices attendue");
            for (const auto& i : chemin) {
                // A negative index has the signed type and fails the first test; the second is
                // checked against the bin reached so far, so [1, 0] needs two sub-bins at the root
                // and one in the second of them.
                if (!i.is_number_unsigned() || i.get<std::size_t>() >= p.courant->sous_dossiers.size())
                    invalide(lieu_ + ".chutier_courant", "indice hors des chutiers");
                p.courant = p.courant->sous_dossiers[i.get<std::size_t>()];
            }
        }
        p.timeline_courante = nullptr;
        if (entree_.contains("timeline_courante") && !entree_["timeline_courante"].is_null()) {
            std::string uid;
            lire(entree_["timeline_courante"], uid, lieu_ + ".timeline_courante");
            for (const auto& t : p.timelines)
                if (t->uid == uid) p.timeline_courante = t;
            if (!p.timeline_courante) invalide(lieu_ + ".timeline_courante", "timeline inconnue : " + uid);
        }
        // A timeline's entry in its bin knows its timeline.
        for (const auto& t : p.timelines)
            if (t->entree) t->entree->timeline = t;
    }

    // Looks the name up among the projects just read. Absent or null means that no project is
    // current.
    void projet_courant(EtatSimulateur& e) {
        e.projet_courant = nullptr;
        if (!entree_.contains("projet_courant") || entree_["projet_courant"].is_null()) return;
        std::string nom;
        lire(entree_["projet_courant"], nom, lieu_ + ".projet_courant");
        for (const auto& p : e.projets)
            if (p->nom == nom) e.projet_courant = p;
        if (!e.projet_courant) invalide(lieu_ + ".projet_courant", "projet inconnu : " + nom);
    }

    [[noreturn]] static void invalide(const std::string& lieu, const std::string& pourquoi) {
        throw std::runtime_error(lieu + " : " + pourquoi);
    }

private:
    // Compound clips name media of the table, so a file can make one hold itself, directly or
    // through others: refused here, since everything that walks a compound clip's contents
    // (the writer first) would never end. The nesting is bounded for the same walkers.
    void verifier_imbrication(const std::vector<std::shared_ptr<Media>>& table) const {
        // Once a media has been walked, its entry holds its depth, so a compound clip used in many
        // places is walked once. A plain clip counts 1: if A holds B and B holds plain clip C,
        // then C is 1, B is 2 and A is 3.
        std::map<const Media*, int> profondeurs;  // 0 while its contents are being walked
        auto profondeur = [&](auto& self, const Media& m, int niveau) -> int {
            if (auto it = profondeurs.find(&m); it != profondeurs.end()) {
                // Meeting a media still marked 0 means that the walk came back to one of its own
                // ancestors.
                if (it->second == 0) invalide(lieu_ + ".medias", "clip composé qui se contient lui-même : " + m.uid);
                return it->second;
            }
            const auto trop_profond = [&] {
                invalide(lieu_ + ".medias", "clips composés imbriqués sur plus de " +
                                                std::to_string(IMBRICATION_COMPOSES_MAX) + " niveaux");
            };
            if (niveau > IMBRICATION_COMPOSES_MAX) trop_profond();  // keeps this walk's own depth bounded
            profondeurs[&m] = 0;
            int plus_profonde = 0;
            if (m.sequence_composee)
                for (const auto& [type, pistes] : m.sequence_composee->pistes)
                    for (const auto& piste : pistes)
                        for (const auto& plan : piste.plans)
                            if (plan && plan->media)
                                plus_profonde = std::max(plus_profonde, self(self, *plan->media, niveau + 1));
            // Needed as well as the check on the level, because a stored depth cuts the descent
            // short. If a compound clip of depth 64 was already walked, another that holds it gets
            // 64 back at level 2, and only the sum 65 reveals the excess.
            if (plus_profonde + 1 > IMBRICATION_COMPOSES_MAX) trop_profond();
            profondeurs[&m] = plus_profonde + 1;
            return plus_profonde + 1;
        };
        // Starts from every entry, since a compound clip may be used by no other one.
        for (const auto& m : table) profondeur(profondeur, *m, 1);
    }

    // Reads the media as full objects. The generic vector case cannot serve here, because lire
    // takes a shared_ptr<Media> as a uid to look up in the very table being built.
    template <class T>
    void lire_table(const json& j, std::vector<std::shared_ptr<T>>& x, const std::string& lieu) {
        if (!j.is_array()) invalide(lieu, "liste attendue");
        x.clear();
        for (std::size_t i = 0; i < j.size(); ++i) {
            auto e = std::make_shared<T>();
            lire(j[i], *e, lieu + "[" + std::to_string(i) + "]");
            x.push_back(std::move(e));
        }
    }

    // The mirror of valeur, with the same branch order for the same reason. A value of the wrong
    // type is refused with its place and never converted, apart from an integer given for a
    // floating-point field.
    template <class T>
    void lire(const json& j, T& x, const std::string& lieu) {
        if constexpr (std::is_same_v<T, Valeur>) {
            x = valeur_depuis_json(j);
        } else if constexpr (std::is_same_v<T, Dict>) {
            if (!j.is_object()) invalide(lieu, "dictionnaire attendu");
            x = valeur_depuis_json(j).comme_dict();
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!j.is_string()) invalide(lieu, "texte attendu");
            x = j.get<std::string>();
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!j.is_boolean()) invalide(lieu, "booléen attendu");
            x = j.get<bool>();
        } else if constexpr (std::is_integral_v<T>) {
            // Accepts signed and unsigned integers alike, but refuses 24.0, which is a float to
            // the parser.
            if (!j.is_number_integer()) invalide(lieu, "nombre entier attendu");
            x = j.get<T>();
        } else if constexpr (std::is_floating_point_v<T>) {
            // Integers are welcome here, so a rate written by hand as 25 reads as 25.0.
            if (!j.is_number()) invalide(lieu, "nombre attendu");
            x = j.get<T>();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Media>>) {
            if (j.is_null()) {
                x = nullptr;
                return;
            }
            if (!j.is_string()) invalide(lieu, "uid de média attendu");
            // Returns the table's own pointer, so all the items and bins naming one uid share a
            // single media, as they did before the save.
            auto it = contexte_.medias.find(j.get<std::string>());
            if (it == contexte_.medias.end()) invalide(lieu, "média absent de la table : " + j.get<std::string>());
            x = it->second;
        } else if constexpr (EstPointeur<T>::value) {
            if (j.is_null()) {
                x = nullptr;
                return;
            }
            // Each inline object gets an instance of its own; only media are shared through the
            // table.
            x = std::make_shared<typename T::element_type>();
            lire(j, *x, lieu);
        } else if constexpr (EstOptionnel<T>::value) {
            if (j.is_null()) {
                x.reset();
                return;
            }
            typename T::value_type e{};
            lire(j, e, lieu);
            x = std::move(e);
        } else if constexpr (EstVecteur<T>::value) {
            if (!j.is_array()) invalide(lieu, "liste attendue");
            // Filled aside and moved in at the end, so the target never holds a partly read list.
            T out;
            for (std::size_t i = 0; i < j.size(); ++i) {
                typename T::value_type e{};
                lire(j[i], e, lieu + "[" + std::to_string(i) + "]");
                out.push_back(std::move(e));
            }
            x = std::move(out);
        } else if constexpr (std::is_same_v<T, std::map<std::int64_t, Marqueur>>) {
            if (!j.is_array()) invalide(lieu, "liste de marqueurs attendue");
            x.clear();
            for (std::size_t i = 0; i < j.size(); ++i) {
                const std::string ici = lieu + "[" + std::to_string(i) + "]";
                // Checked before the fields are read, because the frame is the map key and has no
                // default. The marker's own reader ignores "image", which champs does not ask for.
                if (!j[i].is_object() || !j[i].contains("image") || !j[i]["image"].is_number_integer())
                    invalide(ici, "marqueur sans image");
                Marqueur m;
                lire(j[i], m, ici);
                // The map can hold one marker per frame, so a second one would be lost without
                // this refusal.
                if (!x.emplace(j[i]["image"].get<std::int64_t>(), m).second)
                    invalide(ici, "deux marqueurs sur une image");
            }
        } else if constexpr (EstTable<T>::value) {
            if (!j.is_object()) invalide(lieu, "objet attendu");
            T out;
            for (const auto& [k, e] : j.items()) lire(e, out[k], lieu + "." + k);
            x = std::move(out);
        } else {
            static_assert(Enregistrement<T, Lecteur>, "champ d'un type que le fichier d'état ne sait pas lire");
            if (!j.is_object()) invalide(lieu, "objet attendu");
            // The nested reader shares the context and extends the place, which is how both reach
            // every level.
            Lecteur l(j, contexte_, lieu);
            champs(l, x);
        }
    }

    const json& entree_;
    ContexteLecture& contexte_;
    std::string lieu_;
};

// --- the file ------------------------------------------------------------------------------

}  // namespace

// Takes the state by non-const reference because champs is shared with the reader, which needs to
// assign; writing changes nothing in it.
json etat_en_json(EtatSimulateur& etat) {
    json j = {{"format", FORMAT_ETAT}, {"version", VERSION_FORMAT_ETAT}};
    Ecrivain e(j);
    champs(e, etat);
    return j;
}

// Replaces the stored part of the state with the content of j, or throws and leaves it as it was.
void etat_depuis_json(EtatSimulateur& etat, const json& j) {
    // The object test comes first because value() throws on anything else.
    if (!j.is_object() || j.value("format", "") != FORMAT_ETAT)
        throw std::runtime_error(std::string("ce n'est pas un état du simulateur (« format » : « ") + FORMAT_ETAT +
                                 " » attendu)");
    // Earlier version numbers are accepted, since fields they lack keep their defaults; a higher
    // one is refused because its content cannot be known.
    if (!j.contains("version") || !j["version"].is_number_integer() || j["version"].get<int>() > VERSION_FORMAT_ETAT)
        throw std::runtime_error("version du format inconnue");
    // Read into a fresh state: a file refused half-way changes nothing.
    EtatSimulateur lu;
    // Seeds the fields that a file may omit with the present values instead of the defaults. For
    // the counter, this keeps uids from starting again at zero.
    lu.ouvert = etat.ouvert;
    lu.pret = etat.pret;
    lu.page = etat.page;
    lu.compteur = etat.compteur;
    ContexteLecture contexte;
    Lecteur l(j, contexte, "état");
    champs(l, lu);
    // Copied field by field: the state holds a mutex and so cannot be assigned as a whole, and the
    // options, refusals and file lock must stay those of the running simulator.
    etat.ouvert = lu.ouvert;
    etat.pret = lu.pret;
    etat.page = lu.page;
    etat.compteur = lu.compteur;
    etat.projets = std::move(lu.projets);
    etat.projet_courant = std::move(lu.projet_courant);
}

// Requires `fichier` to be set, as does enregistrer_etat: both dereference it without testing.
void charger_etat(EtatSimulateur& etat) {
    const fs::path& fichier = *etat.fichier;
    std::string texte;
    const json j = fondation::lire_fichier_json(
        fichier, {"État du simulateur Resolve illisible (" + fichier.string() + ")", OCTETS_ETAT_MAX}, texte);
    try {
        etat_depuis_json(etat, j);
    } catch (const std::exception& e) {
        throw std::runtime_error("État du simulateur Resolve illisible (" + fichier.string() + ") : " + e.what());
    }
    // Reached only after a successful load, so later saves are compared with the text that the
    // state came from.
    etat.enregistre = std::move(texte);
}

// Throws with the file's path in the message, whether the conversion or the write fails.
void enregistrer_etat(EtatSimulateur& etat) {
    const fs::path& fichier = *etat.fichier;
    std::string texte;
    try {
        // Indented: the file is meant to be read by people too. The dump is locale-proof.
        texte = etat_en_json(etat).dump(2) + "\n";
    } catch (const std::exception& e) {
        throw std::runtime_error("État du simulateur Resolve non enregistré (" + fichier.string() + ") : " + e.what());
    }
    // An unchanged state costs a conversion but no write.
    if (texte == etat.enregistre) return;
    try {
        // Whole or not at all: a reader (or a crash) never meets a half-written state.
        fondation::ecrire_atomiquement(fichier, texte);
    } catch (const std::exception& e) {
        throw std::runtime_error("État du simulateur Resolve non enregistré (" + fichier.string() + ") : " + e.what());
    }
    // Updated only once the write has succeeded, so after a failure the texts still differ and the
    // next save tries again.
    etat.enregistre = std::move(texte);
}

namespace {
// Saving is considered only when a file is kept, for methods whose name does not begin with "Get",
// and when no call is in progress. An answer that calls the simulator again therefore causes no
// save in the middle of the outer call.
bool peut_changer(const EtatSimulateur& etat, const std::string& methode) {
    return etat.fichier && etat.profondeur == 0 && !methode.starts_with("Get");
}
}  // namespace

// For a call that succeeded: a failed save is reported to the script as a scripting error, since
// its change would otherwise be missing from the next command.
void enregistrer_apres(EtatSimulateur& etat, const std::string& methode) {
    if (!peut_changer(etat, methode)) return;
    try {
        enregistrer_etat(etat);
    } catch (const std::exception& e) {
        throw ErreurScripting(e.what());
    }
}

// For a call that failed, which may still have changed the state before failing. It must not
// throw, or it would replace the error being reported.
void enregistrer_apres_echec(EtatSimulateur& etat, const std::string& methode) noexcept {
    if (!peut_changer(etat, methode)) return;
    try {
        enregistrer_etat(etat);
    } catch (...) {
        // the next call tries again; the call's own failure is the one to report
    }
}

}  // namespace vireline::ostravel::resolve::sim
