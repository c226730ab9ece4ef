// libFuzzer target of the JSON read from outside: the bounded reading every page request,
// command-line value, cache and state file goes through, then the simulated Resolve's state
// file reader on what it accepts, the writer on what the reader accepted, and the reader again
// on what the writer wrote, which must give the same state. Any crash, hang, leak or stack
// overflow is a fault; JsonRefuse and the reader's std::runtime_error are the expected refusals.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ostravel/fondation/lecture_json.h"
#include "ostravel/resolve/simulateur_etat.h"
#include "ostravel/resolve/simulateur_fichier.h"

namespace {

namespace fondation = vireline::ostravel::fondation;
namespace resolve = vireline::ostravel::resolve;
using nlohmann::json;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view texte(reinterpret_cast<const char*>(data), size);
    json j;
    try {
        j = fondation::lire_json(texte, {"L'entrée", 1 << 20});
    } catch (const fondation::JsonRefuse&) {
        return 0;
    }
    // What the callers do with an accepted tree: copy, compare, write out.
    const json copie = j;
    if (copie != j) std::abort();
    (void)j.dump(-1, ' ', false, json::error_handler_t::replace);

    resolve::EtatSimulateur etat;
    try {
        resolve::sim::etat_depuis_json(etat, j);
    } catch (const std::runtime_error&) {
        return 0;
    }
    json ecrit;
    try {
        ecrit = resolve::sim::etat_en_json(etat);
    } catch (const std::runtime_error&) {
        return 0;  // a value the file cannot hold (a number that is not finite)
    }
    resolve::EtatSimulateur relu;
    resolve::sim::etat_depuis_json(relu, ecrit);
    if (resolve::sim::etat_en_json(relu) != ecrit) std::abort();
    return 0;
}
