#include "ostravel/resolve/valeur.h"

#include <cmath>

#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::resolve {

Valeur::Valeur(ObjetPtr o) {
    if (o) v_ = std::move(o);
}

bool Valeur::vrai() const {
    return std::visit(
        [](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return false;
            else if constexpr (std::is_same_v<T, bool>) return x;
            else if constexpr (std::is_same_v<T, std::int64_t>) return x != 0;
            else if constexpr (std::is_same_v<T, double>) return x != 0.0;
            else if constexpr (std::is_same_v<T, ObjetPtr>) return x != nullptr;
            else return !x.empty();
        },
        v_);
}

std::optional<double> Valeur::nombre() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    auto* s = std::get_if<std::string>(&v_);
    if (!s) return std::nullopt;
    const std::optional<double> d = fondation::lire_reel(*s);
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

std::string Valeur::texte() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
    if (auto* b = std::get_if<bool>(&v_)) return *b ? "True" : "False";
    if (auto* d = std::get_if<double>(&v_)) {
        return fondation::court(*d);
    }
    return {};
}

const std::string& Valeur::comme_texte() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    throw std::runtime_error("Resolve a répondu autre chose qu'un texte.");
}

const Liste& Valeur::comme_liste() const {
    if (auto* l = std::get_if<Liste>(&v_)) return *l;
    throw std::runtime_error("Resolve a répondu autre chose qu'une liste.");
}

const Dict& Valeur::comme_dict() const {
    if (auto* d = std::get_if<Dict>(&v_)) return *d;
    throw std::runtime_error("Resolve a répondu autre chose qu'un dictionnaire.");
}

ObjetPtr Valeur::comme_objet() const {
    if (est_rien()) return nullptr;
    if (auto* o = std::get_if<ObjetPtr>(&v_)) return *o;
    throw std::runtime_error("Resolve a répondu autre chose qu'un objet.");
}

Valeur Valeur::operator[](const std::string& cle) const {
    auto* d = std::get_if<Dict>(&v_);
    if (!d) return {};
    auto it = d->find(Cle(cle));
    return it == d->end() ? Valeur{} : it->second;
}

}  // namespace vireline::ostravel::resolve
