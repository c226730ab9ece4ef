#pragma once
// Translation by Apertium, the rule-based engine packaged by Debian: no model to download, but
// below a neural model in quality. French and English have no direct pair there, so both
// directions go through Spanish (apertium-fr-es and apertium-eng-spa).

#include <string>
#include <vector>

#include "ostravel/traduction/traducteur.h"

namespace vireline::ostravel::traduction {

inline constexpr const char* AVERTISSEMENT_APERTIUM =
    "Traduction faite par Apertium (traduction par règles, sur cet ordinateur) : sa qualité est en dessous "
    "de celle d'un modèle neuronal, relisez les sous-titres traduits.";

// The Apertium modes that take `source` to `cible`, in order; empty for a pair it cannot do.
std::vector<std::string> modes_apertium(const std::string& source, const std::string& cible);

class TraducteurApertium : public Traducteur {
public:
    // Raises std::runtime_error (French) for a pair without modes; a missing `apertium` or
    // language package makes traduire raise. `programme`: the apertium program, found in the
    // PATH when it has no folder.
    TraducteurApertium(const std::string& source, const std::string& cible, std::string programme = "apertium");
    std::vector<std::string> traduire(const std::vector<std::string>& textes) override;
    std::string avertissement() const override { return AVERTISSEMENT_APERTIUM; }

private:
    std::vector<std::string> modes_;
    std::string programme_;
};

}  // namespace vireline::ostravel::traduction
