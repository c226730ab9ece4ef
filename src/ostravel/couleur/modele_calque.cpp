/*
 * Loads a layer template, refuses one that lacks the expected shape, and places copies of it in a
 * timeline's XML. `chemin_modele` picks the file, `lire` bounds its size, and `depuis_texte`
 * bounds its nesting, parses it and checks its fields. The default constructor is private, so an
 * instance comes from `depuis_texte` or from another instance, and `copier` relies on those checks
 * without repeating them. `copier` changes only the copy it inserts, so one loaded template can
 * serve many layers.
 */
#include "ostravel/couleur/modele_calque.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/paths.h"
#include "ostravel/fondation/ressources.h"
#include "ostravel/resolve/archive_drp.h"
#include "ostravel/resolve/archive_xml.h"
#include "ostravel/resolve/images.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;

namespace {

// Resolve's own templates are a few kilobytes nested about ten levels deep.
constexpr std::uintmax_t OCTETS_MODELE_MAX = 4u << 20;
constexpr int PROFONDEUR_MODELE_MAX = 64;

// Returns the first element child and leaves the number of element children in `compte`. Text and
// comments are not counted, so a commented template still passes; the caller must test that
// `compte` is 1 before trusting the node.
pugi::xml_node seul_enfant_element(const pugi::xml_node& n, int& compte) {
    pugi::xml_node trouve;
    compte = 0;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            if (!compte++) trouve = c;
        }
    return trouve;
}

pugi::xml_node clip_de(const pugi::xml_node& element) { return element.child("Sm2TiVideoClip"); }

// The grade entry of an item: its version named "Version 1".
pugi::xml_node version_1(const pugi::xml_node& clip) {
    // The walk goes depth first and stops at the first match; with no match it returns a null
    // node, which `depuis_texte` refuses.
    return clip.find_node([](const pugi::xml_node& n) {
        return std::strcmp(n.name(), "ListMgt::LmVersion") == 0 && resolve::texte_enfant(n, "Name") == "Version 1";
    });
}

// Nesting of the elements of `texte`, counted without parsing (comments, CDATA, declarations
// and quoted attribute values skipped); stops counting once `plafond` is passed.
int profondeur_xml(const std::string& texte, int plafond) {
    int profondeur = 0, plus_profonde = 0;
    // Leaves `i` on the last character of `fin`, so that the loop's own increment steps past it.
    // When `fin` is not found, `i` becomes the text's size and the count ends there.
    auto sauter_jusqua = [&](std::size_t& i, const char* fin) {
        const std::size_t f = texte.find(fin, i);
        i = f == std::string::npos ? texte.size() : f + std::strlen(fin) - 1;
    };
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (texte[i] != '<') continue;
        if (texte.compare(i, 4, "<!--") == 0) {
            sauter_jusqua(i, "-->");
        } else if (texte.compare(i, 9, "<![CDATA[") == 0) {
            sauter_jusqua(i, "]]>");
        } else if (texte.compare(i, 2, "<?") == 0 || texte.compare(i, 2, "<!") == 0) {
            sauter_jusqua(i, ">");
        } else if (texte.compare(i, 2, "</") == 0) {
            // A stray closing tag must not take the depth below zero, or the elements after it
            // would be counted too shallow.
            if (profondeur > 0) --profondeur;
            sauter_jusqua(i, ">");
        } else {
            const resolve::FinBalise fin = resolve::fin_balise_ouvrante(texte, i + 1);
            i = fin.position;
            // An element that closes itself adds no level: an element holding one such child and
            // one child with a separate closing tag counts 2. The maximum is updated inside the
            // condition, so with a ceiling of 64 the count stops at the 65th level and returns 65,
            // which is enough for the caller's comparison.
            if (!fin.ferme_seul && ++profondeur > plus_profonde && (plus_profonde = profondeur) > plafond) break;
        }
    }
    return plus_profonde;
}

// A missing node also reads as empty text and gives true here, so the caller has to test
// separately that the element exists.
bool entier_ou_vide(const pugi::xml_node& n) {
    const std::string t = n.text().as_string();
    return t.empty() || fondation::lire_entier(t).has_value();
}

}  // namespace

// Walks the five groups with a single index: 32 digits and 4 hyphens, so a valid text ends with
// `i` at 36. The last comparison refuses anything that follows, and an empty text fails on its
// first digit.
bool est_identifiant(const std::string& t) {
    static constexpr int groupes[] = {8, 4, 4, 4, 12};
    std::size_t i = 0;
    for (int g = 0; g < 5; ++g) {
        if (g) {
            if (i >= t.size() || t[i] != '-') return false;
            ++i;
        }
        // The cast matters: `isxdigit` is undefined for a negative `char`, which the bytes of an
        // accented letter can be.
        for (int k = 0; k < groupes[g]; ++k, ++i)
            if (i >= t.size() || !std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    }
    return i == t.size();
}

// A pugixml document cannot be copied by construction; `reset` makes a deep copy, so the two
// templates share no nodes.
ModeleCalque::ModeleCalque(const ModeleCalque& autre) : sorte_(autre.sorte_) { doc_.reset(autre.doc_); }

ModeleCalque ModeleCalque::depuis_texte(const std::string& texte, SorteModele sorte, const std::string& nom_fichier) {
    ModeleCalque m;
    m.sorte_ = sorte;
    auto refus = [&](const std::string& pourquoi) {
        return ErreurModele("Le modèle de calque « " + nom_fichier + " » est inutilisable : " + pourquoi + ".");
    };
    // Bounded before parsing: every copy of the template is written out indented, one more
    // step per level, so its nesting bounds the cost of each copy.
    if (profondeur_xml(texte, PROFONDEUR_MODELE_MAX) > PROFONDEUR_MODELE_MAX)
        throw refus("il est imbriqué sur plus de " + std::to_string(PROFONDEUR_MODELE_MAX) + " niveaux");
    if (!m.doc_.load_string(texte.c_str(), pugi::parse_default | pugi::parse_declaration | pugi::parse_comments))
        throw refus("ce n'est pas du XML");
    int compte = 0;
    pugi::xml_node racine = seul_enfant_element(m.doc_, compte);
    if (compte != 1 || std::strcmp(racine.name(), "Element") != 0) throw refus("il doit tenir un seul <Element>");
    pugi::xml_node clip = seul_enfant_element(racine, compte);
    if (compte != 1 || std::strcmp(clip.name(), "Sm2TiVideoClip") != 0)
        throw refus("son <Element> doit tenir un seul <Sm2TiVideoClip>");
    if (!est_identifiant(clip.attribute("DbId").value())) throw refus("le DbId du clip n'est pas un identifiant");
    // The clip's name has to agree with the sort asked for, so a tree template loaded as a plain
    // layer, or the reverse, is refused here.
    const char* nom = sorte == SorteModele::arbre ? NOM_CALQUE_LOOK : NOM_CALQUE_BANDES;
    if (resolve::texte_enfant(clip, "Name") != nom) throw refus(std::string("le clip doit s'appeler « ") + nom + " »");
    for (const char* champ : {"Start", "Duration"})
        if (!fondation::lire_entier(clip.child(champ).text().as_string()))
            throw refus(std::string("<") + champ + "> manque ou n'est pas un nombre");
    if (!clip.child("In") || !entier_ou_vide(clip.child("In"))) throw refus("<In> manque ou n'est pas un nombre");
    if (!resolve::texte_enfant(clip, "MediaRef").empty())
        throw refus("un calque ne renvoie à aucun clip du chutier (<MediaRef> doit être absent)");
    pugi::xml_node version = version_1(clip);
    if (!version) throw refus("l'entrée d'étalonnage « Version 1 » manque");
    // Only the tree must carry a correction with a non-empty body; a plain layer passes with a
    // bare "Version 1".
    if (sorte == SorteModele::arbre &&
        (resolve::texte_enfant(version, "HasCorrection") != "true" || resolve::texte_enfant(version, "Body").empty()))
        throw refus("la « Version 1 » ne porte pas d'arbre à nœuds");
    bool ids_valides = true;
    // The predicate returns false each time, which turns the search into a walk over all the
    // nodes. An identifier of another form would be replaced in `copier` where it is an attribute
    // but not where a text repeats it, and the link between the two would break.
    m.doc_.find_node([&](const pugi::xml_node& n) {
        if (pugi::xml_attribute id = n.attribute("DbId"); id && !est_identifiant(id.value())) ids_valides = false;
        return false;
    });
    if (!ids_valides) throw refus("un DbId n'est pas un identifiant");
    return m;
}

ModeleCalque ModeleCalque::lire(const fs::path& fichier, SorteModele sorte) {
    std::error_code ec;
    // A failed size query is not an error yet: a missing file goes on to the opening test, whose
    // message depends on the sort. The size is tested again after reading, for when this query
    // failed or the file grew in between. Exactly 4 MiB is accepted.
    const auto taille = fs::file_size(fichier, ec);
    if (!ec && taille > OCTETS_MODELE_MAX)
        throw ErreurModele("Le modèle de calque « " + fichier.string() + " » est trop gros.");
    std::ifstream in(fichier, std::ios::binary);
    if (!in) {
        if (sorte == SorteModele::arbre)
            throw ErreurModele(
                "Modèle d'arbre à nœuds absent (« " + fichier.string() +
                " ») : réinstalle Vireline, ou capture l'arbre depuis une timeline où il est posé sur V4.");
        throw ErreurModele("Modèle de calque absent : « " + fichier.string() + " » (réinstalle Vireline).");
    }
    std::ostringstream texte;
    texte << in.rdbuf();
    if (texte.str().size() > OCTETS_MODELE_MAX)
        throw ErreurModele("Le modèle de calque « " + fichier.string() + " » est trop gros.");
    return depuis_texte(texte.str(), sorte, fichier.string());
}

pugi::xml_node ModeleCalque::copier(pugi::xml_node items, pugi::xml_node avant, std::int64_t debut, std::int64_t duree,
                                    double cadence) const {
    pugi::xml_node source = doc_.document_element();
    pugi::xml_node copie = avant ? items.insert_copy_before(source, avant) : items.append_copy(source);
    // Fresh identifiers, the same one wherever the template repeats one (a version's id and
    // the table's pActive naming it).
    std::map<std::string, std::string> nouveaux;
    // The first request for an old identifier draws a new one and later requests return the same.
    // If A appears as a version's DbId and again in a text, both become the same B, while the next
    // call to `copier` starts from an empty map.
    auto nouveau = [&](const std::string& ancien) {
        auto [it, insere] = nouveaux.try_emplace(ancien);
        if (insere) it->second = resolve::uuid_aleatoire();
        return it->second;
    };
    // The nodes are collected first and changed afterwards, so the walk never runs over values
    // being rewritten.
    std::vector<pugi::xml_node> noeuds;
    copie.find_node([&](const pugi::xml_node& n) {
        noeuds.push_back(n);
        return false;
    });
    for (pugi::xml_node n : noeuds) {
        if (pugi::xml_attribute id = n.attribute("DbId")) id.set_value(nouveau(id.value()).c_str());
        // Only a text that is an identifier from end to end is replaced; one embedded in a longer
        // text stays as it is.
        if (n.type() == pugi::node_pcdata && est_identifiant(n.value())) n.set_value(nouveau(n.value()).c_str());
    }
    pugi::xml_node clip = clip_de(copie);
    resolve::poser_entier(clip, "Start", debut);
    resolve::poser_entier(clip, "Duration", duree);
    // With `debut` at 86400, In is 86363; with `debut` at 37 it is zero, the case the last
    // argument asks to write as an empty element.
    resolve::poser_entier(clip, "In", debut - DECALAGE_IN, true);
    // With the default `cadence` of 0 the copy keeps whatever frame rate the template holds.
    if (cadence > 0)
        resolve::poser_enfant(clip, "MediaFrameRate", resolve::hex_doubles(resolve::cadence_exacte(cadence), 0.0));
    return copie;
}

fs::path dossier_modeles() { return fondation::dossier_ressources() / "data" / "couleur"; }

fs::path dossier_modeles_utilisateur(const fondation::Environnement& env) {
    return fondation::paths::application_support_dir(env) / "couleur";
}

// Only the editor's copy is tested for existence. The application's path is returned unchecked,
// and a missing file shows up when `ModeleCalque::lire` opens it. An empty `utilisateur` skips the
// first test.
fs::path chemin_modele(const std::string& nom, const fs::path& utilisateur, const fs::path& application) {
    std::error_code ec;
    if (!utilisateur.empty() && fs::exists(utilisateur / nom, ec)) return utilisateur / nom;
    return application / nom;
}

}  // namespace vireline::ostravel::couleur
