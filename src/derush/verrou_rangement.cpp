/*
 * Tries to take a folder's lock, turns a failed attempt into an exception with a message for the
 * user, and moves the lock out to the caller.
 */
#include "derush/verrou_rangement.h"

#include <stdexcept>

namespace vireline::derush {

ostravel::fondation::VerrouDossier reserver_rangement(const std::filesystem::path& root) {
    auto verrou = ostravel::fondation::VerrouDossier::essayer(root);
    if (!verrou) {
        throw std::runtime_error("Un autre rangement (ou une annulation) est déjà en cours dans " + root.string() +
                                 " : rien n'a été fait. Relance quand il sera terminé.");
    }
    return std::move(*verrou);
}

}  // namespace vireline::derush
