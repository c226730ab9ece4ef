/*
 * Finds out which build is answering and words two failures for the user: a version below the
 * minimum, and a call the build lacks. verifier_version_prise_en_charge reads the version through
 * version_de, lets refus_de_version judge it and throws the resulting sentence, while message_pour
 * works on an exception already caught. The version calls are made only after offre() confirms
 * them, so a build lacking one falls through to the next source.
 */
#include "ostravel/resolve/version_resolve.h"

#include <fmt/format.h>

#include "ostravel/resolve/connexion.h"

namespace vireline::ostravel::resolve {

std::optional<NumeroVersion> version_de(const Resolve& resolve) {
    if (resolve.offre("GetVersion")) {
        const Valeur v = resolve.appeler("GetVersion");
        if (v.est_liste()) {
            NumeroVersion nombres;
            for (const Valeur& e : v.comme_liste()) {
                // Tested by kind because nombre() would also accept booleans and numeric texts.
                if (!e.est_entier() && !e.est_reel()) break;
                const auto n = e.nombre();
                // Reading stops at the first unusable element and keeps what came before: [19, 1,
                // 3, 7, ""] gives 19, 1, 3, 7, and the suffix is never reached.
                if (!n || *n < 0 || nombres.size() == 4) break;
                nombres.push_back(static_cast<int>(*n));
            }
            if (!nombres.empty()) return nombres;
        }
    }
    if (resolve.offre("GetVersionString")) {
        const NumeroVersion nombres = version_en_nombres(resolve.appeler("GetVersionString").texte());
        if (!nombres.empty()) return nombres;
    }
    return std::nullopt;
}

std::string texte_version_de(const Resolve& resolve) {
    if (resolve.offre("GetVersionString")) {
        const Valeur v = resolve.appeler("GetVersionString");
        // The text is preferred here, the reverse of version_de, so that whatever Resolve writes
        // beyond the numbers is kept.
        if (v.est_texte() && !v.texte().empty()) return v.texte();
    }
    const auto v = version_de(resolve);
    return v ? texte_version(*v) : std::string();
}

std::optional<std::string> refus_de_version(const NumeroVersion& version) {
    if (version_atteinte(version, VERSION_MINIMALE)) return std::nullopt;
    return fmt::format(
        "DaVinci Resolve {} n'est pas pris en charge : Vireline demande la version {} ou une plus récente, la "
        "première dont les scripts posent un plan sur une piste et à une image choisies, ajoutent, verrouillent et "
        "vident des pistes. Mets DaVinci Resolve à jour.",
        texte_version(version), texte_version(VERSION_MINIMALE));
}

void verifier_version_prise_en_charge(const Resolve& resolve) {
    const auto version = version_de(resolve);
    if (!version) return;
    if (auto refus = refus_de_version(*version)) throw ResolveConnectionError(*refus);
}

std::string message_pour(const std::exception& e) {
    if (!dynamic_cast<const MethodeAbsente*>(&e)) return e.what();
    const std::string texte = e.what();
    // The method is the last quoted name of the Python-style text.
    const auto fin = texte.rfind('\'');
    // With "'Obj' object has no attribute 'M'", fin is the closing quote and debut the one before
    // M, which leaves M. The test for fin == 0 keeps fin - 1 from wrapping round to npos, which
    // would make rfind search the whole text again. Without a pair of quotes the full text is
    // shown instead.
    const auto debut = fin == std::string::npos || fin == 0 ? std::string::npos : texte.rfind('\'', fin - 1);
    const std::string appel = debut == std::string::npos ? texte : texte.substr(debut + 1, fin - debut - 1);
    return fmt::format(
        "Cette version de DaVinci Resolve n'offre pas l'appel « {} » dont cet outil a besoin : il s'est arrêté là. "
        "« vireline --diagnostic resolve » dit ce que chaque outil peut faire sur cette version.",
        appel);
}

}  // namespace vireline::ostravel::resolve
