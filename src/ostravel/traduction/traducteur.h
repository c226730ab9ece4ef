#pragma once
// The translation seam: whole sentences from one language to another, on this machine.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vireline::ostravel::traduction {

class Traducteur {
public:
    virtual ~Traducteur() = default;
    // The translations of `textes`, in the same order and as many. Raises std::runtime_error
    // (French) when the engine fails.
    virtual std::vector<std::string> traduire(const std::vector<std::string>& textes) = 0;
    // What the user is told about the engine that translated (empty for a neural model whose
    // quality needs no warning).
    virtual std::string avertissement() const = 0;
};

// A translator from `source` to `cible` ("fr", "en"). Raises std::runtime_error (French) when
// no engine can translate that pair here.
// What the user is told when `source` → `cible` could not be translated, with the reason.
inline std::string traduction_indisponible(const std::string& source, const std::string& cible,
                                           const std::string& raison) {
    return "La traduction " + source + " → " + cible + " n'est pas disponible : " + raison +
           " Les sous-titres dans la langue parlée, eux, sont écrits.";
}

using FabriqueTraducteur =
    std::function<std::unique_ptr<Traducteur>(const std::string& source, const std::string& cible)>;

}  // namespace vireline::ostravel::traduction
