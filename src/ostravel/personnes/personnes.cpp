/*
 * Turns the faces found in a timeline's shots into person cards, merges cards at the editor's
 * word, and derives markers and shortfalls from the editor's choices. Faces are grouped by
 * embedding in personnes_des_plans, which numbers the cards; those ids then key the choices read
 * by decisions and select the cards that fusionner joins. Shots are carried as indexes into the
 * list given to personnes_des_plans, so a card makes sense only beside that same list. The
 * functions keep no state between calls, and cards can pass through JSON between steps.
 */
#include "ostravel/personnes/personnes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "ostravel/fondation/nombres.h"
#include "ostravel/visages/regroupement.h"
#include "ostravel/visages/vignette.h"

namespace vireline::ostravel::personnes {

using nlohmann::json;

namespace {

// Scales a sum of embeddings to unit length, so a sum serves as a mean without being divided by
// its count: (3, 4) has norm 5 and gives (0.6, 0.8). A zero sum gives zeros instead of dividing by
// zero.
visages::Empreinte normaliser(std::vector<double> somme) {
    double norme = 0;
    for (double v : somme) norme += v * v;
    norme = std::sqrt(norme);
    visages::Empreinte e(somme.size());
    for (size_t i = 0; i < somme.size(); ++i) e[i] = static_cast<float>(norme > 0 ? somme[i] / norme : 0.0);
    return e;
}

double une_decimale(double t) { return std::round(t * 10.0) / 10.0; }

// A whole number from the page: a number or its text; nothing when absent, empty or unreadable.
std::optional<long long> entier(const json& j) {
    if (j.is_number_integer()) return j.get<long long>();
    // A fraction is rounded, not cut: 2.6 gives 3, and the text "2.6" follows the same rule below.
    if (j.is_number()) return static_cast<long long>(std::llround(j.get<double>()));
    if (j.is_string()) {
        if (auto n = fondation::lire_reel(j.get<std::string>())) return static_cast<long long>(std::llround(*n));
    }
    return std::nullopt;
}

}  // namespace

json en_json(const Personne& p) {
    json passages = json::array();
    for (const Passage& q : p.passages) passages.push_back({{"nom", q.nom}, {"t", q.t}});
    return {{"id", p.id},           {"plans", p.plans}, {"centre", p.centre}, {"vignette", p.vignette},
            {"passages", passages}, {"choix", p.choix}};
}

// at() raises on a missing key, so a damaged record is refused whole; the vignette and the choice
// may be absent and then stay empty and null.
Personne personne_depuis_json(const json& j) {
    Personne p;
    p.id = j.at("id").get<int>();
    p.plans = j.at("plans").get<std::vector<int>>();
    p.centre = j.at("centre").get<visages::Empreinte>();
    p.vignette = j.value("vignette", "");
    for (const json& q : j.at("passages"))
        p.passages.push_back({q.at("nom").get<std::string>(), q.at("t").get<double>()});
    if (j.contains("choix")) p.choix = j["choix"];
    return p;
}

std::vector<Personne> personnes_des_plans(const std::vector<PlanVu>& plans, double seuil) {
    struct Face {
        int plan;
        // Points into `plans`, which must stay unchanged while the groups below are in use.
        const visages::VisagePlan* visage;
    };
    std::vector<Face> faces;
    std::vector<visages::Empreinte> empreintes;
    for (size_t k = 0; k < plans.size(); ++k)
        for (const auto& v : plans[k].visages) {
            // Both vectors grow together, so that index i means the same face in each of them and
            // in the group numbers that come back.
            faces.push_back({static_cast<int>(k), &v});
            empreintes.push_back(v.empreinte);
        }
    const std::vector<int> groupe = visages::regrouper(empreintes, seuil);

    struct Groupe {
        std::vector<int> plans;  // in the order met (faces come in shot order)
        std::vector<double> somme;
        const visages::VisagePlan* plus_grand = nullptr;
    };
    std::map<int, Groupe> groupes;
    for (size_t i = 0; i < faces.size(); ++i) {
        Groupe& g = groupes[groupe[i]];
        // Two faces of one person in the same shot count as one shot, though both embeddings enter
        // the sum.
        if (std::find(g.plans.begin(), g.plans.end(), faces[i].plan) == g.plans.end()) g.plans.push_back(faces[i].plan);
        const auto& e = faces[i].visage->empreinte;
        // The first embedding fixes the length of the sum; extra components of a longer one are
        // ignored.
        if (g.somme.empty()) g.somme.assign(e.size(), 0.0);
        for (size_t c = 0; c < e.size() && c < g.somme.size(); ++c) g.somme[c] += e[c];
        // Strictly taller, so the earliest face wins between equal heights.
        if (!g.plus_grand || faces[i].visage->hauteur > g.plus_grand->hauteur) g.plus_grand = faces[i].visage;
    }
    std::vector<Groupe*> ordre;
    for (auto& [n, g] : groupes) ordre.push_back(&g);
    std::stable_sort(ordre.begin(), ordre.end(), [](const Groupe* a, const Groupe* b) {
        // Groups seen in 5, 2 and 5 shots put both fives first, led by the one that appears
        // earlier. front() is the lowest index because shots were added in order; groups equal on
        // both tests keep the order of their group numbers.
        if (a->plans.size() != b->plans.size()) return a->plans.size() > b->plans.size();
        return a->plans.front() < b->plans.front();
    });
    std::vector<Personne> personnes;
    for (const Groupe* g : ordre) {
        Personne p;
        p.id = static_cast<int>(personnes.size());
        p.plans = g->plans;
        std::sort(p.plans.begin(), p.plans.end());
        p.centre = normaliser(g->somme);
        if (!g->plus_grand->vignette.empty()) p.vignette = visages::png_data_url(g->plus_grand->vignette);
        for (int k : p.plans) p.passages.push_back({plans[k].nom, une_decimale(plans[k].t_s)});
        personnes.push_back(std::move(p));
    }
    return personnes;
}

Choix lire_choix(const json& j) {
    Choix c;
    // A null choice, as choix_de gives for a person without one, ends here with the defaults:
    // normal role, no minimum, at most 2 passages.
    if (!j.is_object()) return c;
    if (j.contains("role") && j["role"].is_string() && !j["role"].get<std::string>().empty()) c.role = j["role"];
    // Negative or unreadable counts become 0. For the maximum that lifts the limit, while an
    // absent key keeps the default of 2.
    if (j.contains("min")) c.min = static_cast<int>(std::max(0LL, entier(j["min"]).value_or(0)));
    if (j.contains("max")) c.max = static_cast<int>(std::max(0LL, entier(j["max"]).value_or(0)));  // empty: no limit
    if (j.contains("nom") && j["nom"].is_string()) c.nom = j["nom"];
    return c;
}

std::string nom_affiche(const Choix& c, int id) { return c.nom.empty() ? "Personne " + std::to_string(id + 1) : c.nom; }

json choix_de(const json& choix, int id) {
    const std::string cle = std::to_string(id);
    if (choix.is_object() && choix.contains(cle) && choix[cle].is_object()) return choix[cle];
    return nullptr;
}

// Works on positions rather than ids: the first id picks the card that stays, the others go into a
// set of positions to absorb. The kept card retains its id, vignette and choice; its centre, shots
// and passages are rebuilt.
std::vector<Personne> fusionner(std::vector<Personne> personnes, const json& ids) {
    std::vector<int> numeros;
    if (ids.is_array())
        for (const json& i : ids)
            if (auto n = entier(i)) numeros.push_back(static_cast<int>(*n));
    if (numeros.size() < 2) return personnes;
    auto index_de = [&](int id) {
        for (size_t k = 0; k < personnes.size(); ++k)
            if (personnes[k].id == id) return static_cast<long>(k);
        return -1L;
    };
    const long garde = index_de(numeros[0]);
    if (garde < 0) return personnes;
    std::set<long> absorbes;
    for (size_t k = 1; k < numeros.size(); ++k) {
        const long i = index_de(numeros[k]);
        // Unknown ids are passed over and repeats have no effect: ids 4, 7, 7, 4 merge card 7 into
        // card 4 once.
        if (i >= 0 && i != garde) absorbes.insert(i);
    }
    if (absorbes.empty()) return personnes;

    Personne& p = personnes[garde];
    std::vector<double> somme(p.centre.size(), 0.0);
    std::set<int> plans(p.plans.begin(), p.plans.end());
    std::vector<Passage> passages = p.passages;
    auto ajouter = [&](const Personne& q) {
        // A unit-length centre no longer tells how many shots it stands for, so it is weighted by
        // them: a card of 3 shots pulls three times as hard as a card of 1.
        for (size_t c = 0; c < somme.size() && c < q.centre.size(); ++c)
            somme[c] += q.centre[c] * double(q.plans.size());
    };
    // Must run before p.plans is replaced below, since its size is the weight of the kept card.
    ajouter(p);
    for (long i : absorbes) {
        const Personne& q = personnes[i];
        ajouter(q);
        plans.insert(q.plans.begin(), q.plans.end());
        for (const Passage& s : q.passages) {
            // A shot showing both persons is on both cards with the same name and rounded start;
            // it is listed once.
            const bool deja = std::any_of(passages.begin(), passages.end(),
                                          [&](const Passage& r) { return r.t == s.t && r.nom == s.nom; });
            if (!deja) passages.push_back(s);
        }
    }
    std::stable_sort(passages.begin(), passages.end(), [](const Passage& a, const Passage& b) { return a.t < b.t; });
    p.centre = normaliser(somme);
    p.plans.assign(plans.begin(), plans.end());
    p.passages = std::move(passages);
    std::vector<Personne> restent;
    // Comes last, because p refers into personnes and is moved out here. Order and ids stay as
    // they were: merging 2 into 0 among 0, 1, 2, 3 leaves 0, 1, 3.
    for (size_t k = 0; k < personnes.size(); ++k)
        if (!absorbes.count(static_cast<long>(k))) restent.push_back(std::move(personnes[k]));
    return restent;
}

Decisions decisions(const std::vector<Personne>& personnes, const json& choix) {
    Decisions d;
    for (const Personne& p : personnes) {
        const Choix c = lire_choix(choix_de(choix, p.id));
        const std::string nom = nom_affiche(c, p.id);
        // A main person gets neither markers nor a shortfall, whatever minimum and maximum were
        // set.
        if (c.role == "principal") continue;
        if (c.role == "retirer") {
            for (int k : p.plans)
                d.marques.push_back(
                    {k, COULEUR_RETIRER, "À retirer : " + nom, "Personne écartée au choix du monteur."});
            continue;
        }
        if (c.max > 0) {
            // r counts passages from 0, so starting at the maximum skips the allowed ones: with a
            // maximum of 2 and shots 0, 3, 7, 9, shots 7 and 9 are marked as the 3rd and 4th.
            for (size_t r = static_cast<size_t>(c.max); r < p.plans.size(); ++r) {
                d.marques.push_back(
                    {p.plans[r], COULEUR_MARQUEUR,
                     nom + " : " + std::to_string(r + 1) + "e passage (max " + std::to_string(c.max) + ")",
                     "Remplacer par du B-roll, de l'action ou quelqu'un d'autre."});
            }
        }
        const int vus = static_cast<int>(p.plans.size());
        // The count includes the shots marked as over the maximum; a minimum of 0 can never be
        // missed.
        if (vus < c.min) d.manques.push_back({nom, vus, c.min});
    }
    return d;
}

}  // namespace vireline::ostravel::personnes
