#pragma once
// How much the page operations take from outside: a request of the page (window bridge or
// browser mode) and a value given on the command line, each read through
// fondation::lire_json within these bounds.

#include <cstddef>
#include <string>

#include "ostravel/fondation/lecture_json.h"

namespace vireline::app {

// The largest request body any operation takes; the browser mode refuses more unread.
inline constexpr std::size_t OCTETS_REQUETE_MAX = 1024 * 1024;

// The arguments of `operation` as the page sends them: small for an operation without
// arguments, OCTETS_REQUETE_MAX for the others.
ostravel::fondation::LimitesJson limites_requete(const std::string& operation);
// A message of the window bridge ({"nom": …, "args": …}).
ostravel::fondation::LimitesJson limites_message_page();
// The JSON value of argument `cle` on the command line.
ostravel::fondation::LimitesJson limites_argument(const std::string& cle);

}  // namespace vireline::app
