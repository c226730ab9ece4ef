#pragma once
// Values that cross DaVinci Resolve's scripting interface, and the back-end object behind
// every scripting object. The interface is Python's: nothing (None), booleans, integers,
// reals, texts, lists, dictionaries and objects. Both back-ends (the bridge to the real
// Resolve and the simulator) speak in these values, so the typed object model in api.h is
// written once.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vireline::ostravel::resolve {

class Objet;
using ObjetPtr = std::shared_ptr<Objet>;
class Valeur;
using Liste = std::vector<Valeur>;
// Dictionary keys are texts, or whole numbers (marker frames).
using Cle = std::variant<std::int64_t, std::string>;
using Dict = std::map<Cle, Valeur>;

class Valeur {
public:
    using Contenu = std::variant<std::monostate, bool, std::int64_t, double, std::string, Liste, Dict, ObjetPtr>;

    Valeur() = default;
    Valeur(std::nullptr_t) {}
    Valeur(bool b) : v_(b) {}
    Valeur(int i) : v_(static_cast<std::int64_t>(i)) {}
    Valeur(long i) : v_(static_cast<std::int64_t>(i)) {}
    Valeur(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Valeur(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Valeur(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Valeur(double d) : v_(d) {}
    Valeur(const char* s) : v_(std::string(s)) {}
    Valeur(std::string s) : v_(std::move(s)) {}
    Valeur(Liste l) : v_(std::move(l)) {}
    Valeur(Dict d) : v_(std::move(d)) {}
    Valeur(ObjetPtr o);

    const Contenu& contenu() const { return v_; }

    bool est_rien() const { return std::holds_alternative<std::monostate>(v_); }
    bool est_bool() const { return std::holds_alternative<bool>(v_); }
    bool est_entier() const { return std::holds_alternative<std::int64_t>(v_); }
    bool est_reel() const { return std::holds_alternative<double>(v_); }
    bool est_texte() const { return std::holds_alternative<std::string>(v_); }
    bool est_liste() const { return std::holds_alternative<Liste>(v_); }
    bool est_dict() const { return std::holds_alternative<Dict>(v_); }
    bool est_objet() const { return std::holds_alternative<ObjetPtr>(v_); }

    // Python's truth: nothing, false, 0, "" and empty containers are false.
    bool vrai() const;
    // A number from a number or a numeric text (surrounding blanks allowed); nothing otherwise.
    std::optional<double> nombre() const;
    // Texts as they are, numbers in their shortest exact form, booleans "True"/"False", else "".
    std::string texte() const;

    // Raise std::runtime_error when the value is of another kind.
    const std::string& comme_texte() const;
    const Liste& comme_liste() const;
    const Dict& comme_dict() const;
    ObjetPtr comme_objet() const;  // nothing gives a null pointer

    // Lookup in a dictionary; nothing when absent or when the value is not a dictionary.
    Valeur operator[](const std::string& cle) const;

    friend bool operator==(const Valeur& a, const Valeur& b) { return a.v_ == b.v_; }

private:
    Contenu v_;
};

// An exception raised inside Resolve's scripting module (or the simulator's), with its text.
class ErreurScripting : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The object does not offer the method at all (an older Resolve, a call the simulator lacks).
class MethodeAbsente : public ErreurScripting {
public:
    using ErreurScripting::ErreurScripting;
};

// A scripting object as a back-end holds it. Calls go by the method's scripting name.
class Objet {
public:
    virtual ~Objet() = default;
    // Raises ErreurScripting (MethodeAbsente when there is no such method).
    virtual Valeur appeler(const std::string& methode, const Liste& arguments) = 0;
    // A constant of the object (Resolve's EXPORT_DRT, ...). Resolve answers nothing for a
    // name it lacks; a back-end that cannot read constants raises MethodeAbsente.
    virtual Valeur constante(const std::string& nom) = 0;
    // The object's public names, as Python's dir() lists them: the one sound test of whether
    // a build offers a call (hasattr is true for every name on Resolve's objects). Raises
    // MethodeAbsente when the back-end cannot list them.
    virtual std::vector<std::string> noms() { throw MethodeAbsente("dir() : liste des noms indisponible"); }
};

}  // namespace vireline::ostravel::resolve
