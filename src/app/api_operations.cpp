/*
 * Lets the page call the program by operation name with JSON arguments. appeler looks the name up
 * in the table, arguments_complets checks what was given against the entry's defaults and fills
 * the gaps, and the entry's handler then calls the Api method. Handlers can therefore read their
 * keys without testing for presence. A std::exception on the way comes back as a record with ok
 * false and a message. An entry may also carry a running test and converters for its closing
 * events, as analyser does, because its handler returns before the work is over.
 */
#include "app/api.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

#include "app/journal.h"

namespace vireline::app {

using nlohmann::json;

namespace {

json echec(const std::string& message) { return {{"ok", false}, {"message", message}}; }

// An absent key, null and the empty string all give nullopt, so callers handle a single "no value"
// case. The type test matters for arguments whose default is null, since argument_conforme lets
// those through unchecked: a style of 5 is refused here.
std::optional<std::string> texte_optionnel(const json& args, const char* name) {
    if (!args.contains(name) || args[name].is_null()) return std::nullopt;
    if (!args[name].is_string()) throw std::runtime_error(std::string("Argument « ") + name + " » invalide.");
    const std::string value = args[name].get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

// The ends of the analysis, as the page receives them, turned into result records.
json fin_resultat(const json& args) {
    json record = {{"ok", true}};
    // The fields of the event's first argument are merged over the record; an event without an
    // object still yields a bare ok true.
    if (args.is_array() && !args.empty() && args[0].is_object()) record.update(args[0]);
    return record;
}
json fin_echec(const json& args) {
    // The arguments are positional, in the order _analyse sends them: title, message, journal
    // path. A shorter list gets the default message and simply lacks the other keys.
    json record = {{"ok", false}, {"message", args.size() > 1 ? args[1] : json("L'analyse a échoué")}};
    if (!args.empty()) record["titre"] = args[0];
    if (args.size() > 2) record["journal"] = args[2];
    return record;
}
// The cards are passed on as they are, with no ok field added, just as speakers_fusionner returns
// them on success.
json fin_speakers(const json& args) { return args.is_array() && !args.empty() ? args[0] : json(nullptr); }

std::optional<double> nombre_de_texte(const std::string& texte);

// Card ids as the page sends them: whole numbers, or their text.
std::vector<int> ids_de_cartes(const json& ids) {
    std::vector<int> out;
    for (const auto& id : ids) {
        std::optional<double> n;
        if (id.is_number()) n = id.get<double>();
        if (id.is_string()) n = nombre_de_texte(id.get<std::string>());
        // Both forms go through a double, so 12 and "12" give 12, while 2.5 and "abc" throw. The
        // 1e9 limit keeps the value within int, since converting an out-of-range double is
        // undefined behaviour.
        if (!n || *n != std::floor(*n) || std::fabs(*n) > 1e9)
            throw std::runtime_error("Argument « ids » invalide : des numéros de cartes attendus.");
        out.push_back(static_cast<int>(*n));
    }
    return out;
}

// Names typed on the cards: card id → text (null or absent: no name).
std::map<std::string, std::string> noms_de_cartes(const json& noms) {
    std::map<std::string, std::string> out;
    for (const auto& [id, nom] : noms.items()) {
        if (nom.is_null()) continue;
        if (!nom.is_string()) throw std::runtime_error("Argument « noms » invalide : un texte par carte attendu.");
        out[id] = nom.get<std::string>();
    }
    return out;
}

// Trims spaces and tabs, which std::from_chars does not skip, then requires the number to use up
// all that remains: " 45 " is read from index 1 to 2 and gives 45, while "45 s" stops early and
// gives nullopt. Blank text gives nullopt too, as do inf and nan, which from_chars itself accepts.
std::optional<double> nombre_de_texte(const std::string& texte) {
    const auto debut = texte.find_first_not_of(" \t");
    const auto fin = texte.find_last_not_of(" \t");
    if (debut == std::string::npos) return std::nullopt;
    double valeur = 0;
    const char* premier = texte.data() + debut;
    const char* dernier = texte.data() + fin + 1;
    auto [ptr, ec] = std::from_chars(premier, dernier, valeur);  // locale-independent
    if (ec != std::errc() || ptr != dernier || !std::isfinite(valeur)) return std::nullopt;
    return valeur;
}

// `valeur` given for an argument whose default is `defaut`, as the operation receives it.
json argument_conforme(const std::string& cle, const json& valeur, const json& defaut) {
    const auto invalide = [&](const char* attendu) {
        return std::runtime_error("Argument « " + cle + " » invalide : " + attendu + " attendu.");
    };
    // A null default states no type, so the value passes unchecked and the handler has to validate
    // it.
    if (defaut.is_null()) return valeur;
    if (defaut.is_boolean()) {
        if (!valeur.is_boolean()) throw invalide("true ou false");
        return valeur;
    }
    if (defaut.is_number()) {
        std::optional<double> n;
        if (valeur.is_number()) n = valeur.get<double>();
        if (valeur.is_string()) n = nombre_de_texte(valeur.get<std::string>());  // "45" from the page
        // The JSON type of the default picks the rule: 0.0 accepts fractions, 30 accepts whole
        // numbers only. Rewriting a default of 0.0 as 0 would therefore change what the page may
        // send.
        if (defaut.is_number_float()) {
            if (!n) throw invalide("un nombre");
            return *n;
        }
        // 9.0e15 lies just under 2^53, up to which a double holds every whole number exactly, so
        // the cast loses nothing. With a default of 30, "45" becomes 45 and 45.5 is refused.
        if (!n || *n != std::floor(*n) || std::fabs(*n) > 9.0e15) throw invalide("un nombre entier");
        return static_cast<std::int64_t>(*n);
    }
    if (defaut.is_string()) {
        if (!valeur.is_string()) throw invalide("un texte");
        return valeur;
    }
    if (defaut.is_array()) {
        if (!valeur.is_array()) throw invalide("une liste");
        return valeur;
    }
    if (defaut.is_object()) {
        if (!valeur.is_object()) throw invalide("un objet");
        return valeur;
    }
    return valeur;
}

// The arguments given, checked against the operation's, completed by its defaults.
json arguments_complets(const OperationPage& op, const json& donnes) {
    if (!donnes.is_null() && !donnes.is_object())
        throw std::runtime_error("Les arguments de « " + op.nom + " » doivent être un objet.");
    if (donnes.is_object()) {
        for (const auto& [cle, valeur] : donnes.items()) {
            // Refusing unknown names turns a misspelt argument into an error instead of a silently
            // applied default.
            if (!op.defauts.contains(cle)) {
                throw std::runtime_error("Argument inconnu pour « " + op.nom + " » : « " + cle + " ».");
            }
        }
    }
    json complets = json::object();
    for (const auto& [cle, defaut] : op.defauts.items()) {
        // A null sent by the page counts as not given, so the default applies.
        const bool donne = donnes.is_object() && donnes.contains(cle) && !donnes[cle].is_null();
        complets[cle] = donne ? argument_conforme(cle, donnes[cle], defaut) : defaut;
    }
    return complets;
}

}  // namespace

// The table is built once, on first use, and never changed, so the pointers that operation hands
// out stay valid. A new argument needs its default here; otherwise arguments_complets rejects it
// as unknown and the handler finds no such key.
const std::vector<OperationPage>& Api::table_operations() {
    // One entry per operation of the page: {name, {argument: default, ...}, handler}.
    static const std::vector<OperationPage> table = {
        {"version", {}, [](Api& api, const json&) -> json { return api.version(); }},
        {"choisir", {}, [](Api& api, const json&) { return api.choisir(); }},
        {"styles", {}, [](Api& api, const json&) { return api.styles(); }},
        {"deposer",
         {{"chemin", ""}},
         [](Api& api, const json& a) {
             api.deposer(a["chemin"].get<std::string>());
             return json(nullptr);
         }},
        {"analyser",
         {{"style", nullptr}},
         [](Api& api, const json& a) {
             // This only starts the thread and returns null. The outcome arrives later as one of
             // the three events listed below, though a run stopped by arreter may send none.
             api.analyser(texte_optionnel(a, "style"));
             return json(nullptr);
         },
         [](const Api& api) { return api.analyse_en_cours(); },
         {{"resultat", fin_resultat}, {"echec", fin_echec}, {"speakers", fin_speakers}}},
        {"ranger", {}, [](Api& api, const json&) { return api.ranger(); }},
        {"remettre", {}, [](Api& api, const json&) { return api.remettre(); }},
        {"changer_type",
         {{"cle", nullptr}},
         [](Api& api, const json& a) {
             auto cle = texte_optionnel(a, "cle");
             // The default is null, so a call without cle gets this far, and appeler turns the
             // exception into the message shown to the page.
             if (!cle) throw std::runtime_error("Choisis un type de tournage.");
             return api.changer_type(*cle);
         }},
        {"passer_analyse",
         {{"sans_dossier", false}},
         [](Api& api, const json& a) { return api.passer_analyse(a["sans_dossier"].get<bool>()); }},
        {"etat", {}, [](Api& api, const json&) { return api.etat(); }},
        {"ouvrir_clip",
         {{"chemin", ""}},
         [](Api& api, const json& a) { return api.ouvrir_clip(a["chemin"].get<std::string>()); }},
        {"ouvrir_rapport",
         {},
         [](Api& api, const json&) {
             api.ouvrir_rapport();
             return json(nullptr);
         }},
        {"ouvrir_dossier",
         {},
         [](Api& api, const json&) {
             api.ouvrir_dossier();
             return json(nullptr);
         }},
        {"speakers_fusionner",
         {{"ids", json::array()}},
         [](Api& api, const json& a) { return api.speakers_fusionner(ids_de_cartes(a["ids"])); }},
        {"speakers_nommer",
         {{"noms", json::object()}},
         [](Api& api, const json& a) { return api.speakers_nommer(noms_de_cartes(a["noms"])); }},
        {"monter",
         {{"couper", true}, {"transcrire", false}, {"logiciel", "resolve"}, {"calques", true}},
         [](Api& api, const json& a) { return api.monter(a); }},
        {"couper_timeline_ouverte", {}, [](Api& api, const json&) { return api.couper_timeline_ouverte(); }},
        {"snipora",
         {{"remplissage", false}, {"sous_titres", false}},
         [](Api& api, const json& a) {
             return api.snipora(a["remplissage"].get<bool>(), a["sous_titres"].get<bool>());
         }},
        {"multicam",
         {{"depuis_dossier", false}, {"dossier", ""}, {"son", ""}},
         [](Api& api, const json& a) {
             return api.multicam(a["depuis_dossier"].get<bool>(), texte_optionnel(a, "dossier"),
                                 texte_optionnel(a, "son"));
         }},
        {"sous_titres", {}, [](Api& api, const json&) { return api.sous_titres(); }},
        {"visages",
         {{"relancer", false}},
         [](Api& api, const json& a) { return api.visages(a["relancer"].get<bool>()); }},
        {"fusionner_visages",
         {{"ids", json::array()}},
         [](Api& api, const json& a) { return api.fusionner_visages(a["ids"]); }},
        {"appliquer_visages",
         {{"choix", json::object()}},
         [](Api& api, const json& a) { return api.appliquer_visages(a["choix"]); }},
        {"colo", {{"passe", "709"}, {"annuler", false}}, [](Api& api, const json& a) { return api.colo(a); }},
        {"colo_complete",
         {{"chaud", ""}, {"depuis", 0.0}},
         [](Api& api, const json& a) { return api.colo_complete(a); }},
        {"calques_colo",
         {{"annuler", false}, {"dosage", 30}, {"nom", ""}},
         [](Api& api, const json& a) { return api.calques_colo(a); }},
        {"capturer_arbre", {{"piste", 4}}, [](Api& api, const json& a) { return api.capturer_arbre(a); }},
        {"doser_lut", {{"dosage", 30}}, [](Api& api, const json& a) { return api.doser_lut(a); }},
        {"resolve_connecte", {}, [](Api& api, const json&) { return api.resolve_connecte(); }},
        {"balance_audio",
         {{"annuler", false}},
         [](Api& api, const json& a) { return api.balance_audio(a["annuler"].get<bool>()); }},
    };
    return table;
}

const OperationPage* Api::operation(const std::string& nom) {
    const auto& table = table_operations();
    auto it = std::find_if(table.begin(), table.end(), [&](const OperationPage& op) { return op.nom == nom; });
    return it == table.end() ? nullptr : &*it;
}

const std::vector<std::string>& Api::operations() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& op : table_operations()) out.push_back(op.nom);
        return out;
    }();
    return names;
}

json Api::appeler(const std::string& nom, const json& arguments) {
    const OperationPage* op = operation(nom);
    if (!op) return echec("Opération inconnue : « " + nom + " ».");
    json complets;
    try {
        complets = arguments_complets(*op, arguments);
    } catch (const std::exception& e) {
        return echec(e.what());
    }
    // Kept apart from the argument check above: bad arguments are answered without a journal
    // entry, whereas an exception from the handler is journaled as well as returned.
    try {
        return op->executer(*this, complets);
    } catch (const std::exception& e) {
        journal() << "« " << nom << " » a échoué : " << e.what() << std::endl;
        return echec(e.what());
    }
}

}  // namespace vireline::app
