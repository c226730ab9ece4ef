#pragma once
// The build of the running Resolve, and the refusal of one too old for the tools.

#include <exception>
#include <optional>
#include <string>

#include "ostravel/resolve/api.h"
#include "ostravel/resolve/appels_par_version.h"

namespace vireline::ostravel::resolve {

// From GetVersion() ([major, minor, patch, build, suffix]) or else GetVersionString(); nothing
// when neither answers numbers.
std::optional<NumeroVersion> version_de(const Resolve& resolve);
// GetVersionString() as Resolve writes it ("19.1.3.7"), or the numbers; "" when unknown.
std::string texte_version_de(const Resolve& resolve);

// The French sentence refusing `version` (below VERSION_MINIMALE); nothing when it is supported.
std::optional<std::string> refus_de_version(const NumeroVersion& version);
// Raises ResolveConnectionError with that sentence. A build that does not say its version is let
// through: each tool still checks the calls it makes.
void verifier_version_prise_en_charge(const Resolve& resolve);

// A tool stopped by a call this build lacks (MethodeAbsente, "'Obj' object has no attribute
// 'M'"): the French sentence naming the call and pointing to the Resolve check. Other errors'
// texts come back as they are.
std::string message_pour(const std::exception& e);

}  // namespace vireline::ostravel::resolve
