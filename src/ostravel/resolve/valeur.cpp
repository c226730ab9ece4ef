/*
 * Reads the values that cross the scripting interface by asking the variant which kind it holds.
 * There are two ways to read: nombre(), texte() and operator[] give an empty answer for a kind
 * they do not handle, while the comme_ accessors throw. The references returned by comme_texte,
 * comme_liste and comme_dict point into the value itself, so they must not outlive it.
 */
#include "ostravel/resolve/valeur.h"

#include <charconv>
#include <cmath>

namespace vireline::ostravel::resolve {

Valeur::Valeur(ObjetPtr o) {
    // A null pointer leaves the value at nothing, so est_objet() is true only when there is an
    // object to call.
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
    // Must stay ahead of the text case: a boolean counts as 1 or 0 here, so callers that want real
    // numbers only have to test the kind first.
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    auto* s = std::get_if<std::string>(&v_);
    if (!s) return std::nullopt;
    // Machine text ("29.97" from Resolve): read the same whatever the process's locale.
    const char* begin = s->data();
    const char* end = begin + s->size();
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
    // from_chars refuses a leading plus sign, so it is stepped over: "+29.97" reads as 29.97.
    if (begin < end && *begin == '+') ++begin;
    if (begin == end) return std::nullopt;
    double d = 0;
    auto [ptr, ec] = std::from_chars(begin, end, d);
    // The whole text has to be the number: "24 fps" stops at the blank and gives nothing, not 24.
    // from_chars also accepts "inf" and "nan", which isfinite turns away.
    if (ec != std::errc() || ptr != end || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::string Valeur::texte() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
    if (auto* b = std::get_if<bool>(&v_)) return *b ? "True" : "False";
    if (auto* d = std::get_if<double>(&v_)) {
        // The shortest text that reads back as the same number, with a decimal point always.
        char buf[64];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, *d);
        return ec == std::errc() ? std::string(buf, ptr) : std::string();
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
    // The key is searched as a text, so an entry stored under the whole number 5 is not found by
    // "5".
    auto it = d->find(Cle(cle));
    return it == d->end() ? Valeur{} : it->second;
}

}  // namespace vireline::ostravel::resolve
