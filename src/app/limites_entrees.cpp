#include "app/limites_entrees.h"

#include "app/api.h"

namespace vireline::app {

namespace {
// An operation without arguments still receives "{}" or a few unused keys.
constexpr std::size_t OCTETS_SANS_ARGUMENTS_MAX = 4 * 1024;
}  // namespace

ostravel::fondation::LimitesJson limites_requete(const std::string& operation) {
    const OperationPage* op = Api::operation(operation);
    const bool sans_arguments = op && op->defauts.empty();
    return {"La requête « " + operation + " » de la page",
            sans_arguments ? OCTETS_SANS_ARGUMENTS_MAX : OCTETS_REQUETE_MAX};
}

ostravel::fondation::LimitesJson limites_message_page() {
    // The operation's name and its arguments around them.
    return {"La requête de la page", OCTETS_REQUETE_MAX + 4 * 1024};
}

ostravel::fondation::LimitesJson limites_argument(const std::string& cle) {
    return {"L'argument « " + cle + " »", OCTETS_REQUETE_MAX};
}

}  // namespace vireline::app
