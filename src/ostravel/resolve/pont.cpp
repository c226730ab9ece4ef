/*
 * Runs a Python helper as a child process and exchanges JSON lines with it, one answer for each
 * request. PontResolve::ouvrir starts the helper and waits for its ready line before any request
 * is sent. SessionPont numbers the requests, checks the number on each answer and converts values
 * both ways. Remote objects are handles held by ObjetPont, which shares ownership of the session
 * so that the helper outlives them. One mutex puts requests in sequence, and after a broken link
 * the session refuses all further ones.
 */
#include "ostravel/resolve/pont.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/processus.h"
#include "ostravel/fondation/ressources.h"

namespace vireline::ostravel::resolve {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

bool executable(const fs::path& p) {
    std::error_code ec;
    // The error_code overload makes a missing path answer false instead of throwing. The
    // regular-file test is needed because directories can pass X_OK as well.
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Writes all of `text` to a pipe. A helper that died gives EPIPE, never a SIGPIPE that would
// end this process: the signal is blocked for this thread and a pending one is consumed.
bool ecrire_tout(int fd, const std::string& text) {
    sigset_t pipe_seul, ancien;
    sigemptyset(&pipe_seul);
    sigaddset(&pipe_seul, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_seul, &ancien);
    bool ok = true;
    size_t written = 0;
    while (written < text.size()) {
        // A pipe may accept only part of the text, so the loop goes on from `written` until
        // everything is sent.
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            if (errno == EPIPE) {
                timespec zero{0, 0};
                // Must come before the old mask is restored: a SIGPIPE still pending would be
                // delivered at that moment.
                sigtimedwait(&pipe_seul, nullptr, &zero);
            }
            break;
        }
        written += static_cast<size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &ancien, nullptr);
    return ok;
}

}  // namespace

std::optional<fs::path> trouver_python3(const fondation::Environnement& env) {
    if (auto path = env.non_vide("PATH")) {
        std::stringstream ss(*path);
        std::string dir;
        while (std::getline(ss, dir, ':')) {
            // An empty PATH entry traditionally means the current directory; skipping it keeps the
            // result independent of where the program was started.
            if (dir.empty()) continue;
            fs::path candidate = fs::path(dir) / "python3";
            if (executable(candidate)) return candidate;
        }
    }
    // Tried only after PATH, which can be short when a program is started from the desktop and not
    // from a shell.
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/opt/homebrew/bin", "/opt/local/bin"}) {
        fs::path candidate = fs::path(dir) / "python3";
        if (executable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> script_pont() { return fondation::ressource(fs::path("data") / "resolve" / "pont_resolve.py"); }

// --- the session with the helper -----------------------------------------------------------

class SessionPont : public std::enable_shared_from_this<SessionPont> {
public:
    // Sessions must be created through make_shared, because decoder calls shared_from_this.
    explicit SessionPont(fondation::ChildProcess child) : enfant_(std::move(child)) {}

    ~SessionPont() {
        // Closing the helper's input ends it; give it a moment, then make sure.
        enfant_.close_stdin();
        // Forty waits of 25 ms give the helper about one second to leave by itself.
        for (int i = 0; i < 40 && !enfant_.try_wait(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        enfant_.kill_and_reap();
    }

    int pid() const { return enfant_.pid(); }
    std::string chemin_module;

    // Reads one line of the helper's output, within `delai` when given.
    json lire_ligne(std::optional<std::chrono::milliseconds> delai) {
        const auto debut = std::chrono::steady_clock::now();
        while (true) {
            // Lines are cut at the newline, not at read boundaries: half a line waits in sortie_,
            // and a second line that came in the same read is kept for the next call.
            if (auto nl = sortie_.find('\n'); nl != std::string::npos) {
                std::string line = sortie_.substr(0, nl);
                sortie_.erase(0, nl + 1);
                json j = json::parse(line, nullptr, false);
                if (j.is_discarded() || !j.is_object())
                    lever_arret("réponse illisible du pont : " + line.substr(0, 200));
                return j;
            }
            // Checked after the buffer, so a complete line received just before the helper closed
            // its output is still returned.
            if (enfant_.stdout_fd() < 0) lever_arret("le pont vers DaVinci Resolve s'est arrêté");
            if (delai && std::chrono::steady_clock::now() - debut > *delai) {
                lever_arret("le pont vers DaVinci Resolve ne répond pas");
            }
            // The error stream is drained along with the output; otherwise a helper that filled
            // that pipe would block and never answer.
            pollfd fds[2] = {{enfant_.stdout_fd(), POLLIN, 0}, {enfant_.stderr_fd(), POLLIN, 0}};
            int n = enfant_.stderr_fd() >= 0 ? 2 : 1;
            // The 200 ms limit brings the loop back to the deadline check while nothing arrives,
            // so a timeout can be noticed about that much late.
            if (::poll(fds, static_cast<nfds_t>(n), 200) < 0 && errno != EINTR) lever_arret("poll");
            char buffer[65536];
            if (fds[0].revents) {
                ssize_t got = ::read(enfant_.stdout_fd(), buffer, sizeof buffer);
                if (got > 0) sortie_.append(buffer, static_cast<size_t>(got));
                else if (got == 0 || errno != EINTR) enfant_.close_stdout();
            }
            if (n == 2 && fds[1].revents) {
                ssize_t got = ::read(enfant_.stderr_fd(), buffer, sizeof buffer);
                if (got > 0) {
                    erreurs_.append(buffer, static_cast<size_t>(got));
                    // Keeps the last 16384 bytes, since a Python traceback names the error at its
                    // end. lever_arret adds this text to its message.
                    if (erreurs_.size() > 16384) erreurs_.erase(0, erreurs_.size() - 16384);
                } else if (got == 0 || errno != EINTR) {
                    enfant_.close_stderr();
                }
            }
        }
    }

    Valeur requete(json request) {
        // Held from the write until the answer is decoded, so threads cannot take each other's
        // answers. The mutex is not recursive: nothing called below may call requete.
        std::lock_guard lock(mutex_);
        if (mort_) throw ErreurScripting("Le pont vers DaVinci Resolve est arrêté.");
        request["id"] = ++dernier_id_;
        {
            std::lock_guard lock_liberation(mutex_liberation_);
            if (!a_liberer_.empty()) {
                // Dropped handles travel with the next request, so destroying an object costs no
                // exchange of its own.
                request["release"] = a_liberer_;
                a_liberer_.clear();
            }
        }
        std::string ligne;
        try {
            ligne = request.dump() + "\n";
        } catch (const json::exception&) {
            // dump throws on invalid UTF-8 before anything is written, so the exchange stays in
            // step and the session is not marked dead.
            throw ErreurScripting("Texte non UTF-8 : impossible de le transmettre à DaVinci Resolve.");
        }
        if (!ecrire_tout(enfant_.stdin_fd(), ligne)) lever_arret("le pont vers DaVinci Resolve s'est arrêté");
        // No time limit, because a call to Resolve may be long; the helper closing its output
        // still ends the wait.
        json reponse = lire_ligne(std::nullopt);
        // An answer without an id yields null here, which never equals the number sent, so it ends
        // the session too.
        if (reponse.value("id", json()) != request["id"]) lever_arret("réponse du pont hors d'ordre");
        if (reponse.value("ok", false)) return decoder(reponse["result"]);
        const std::string texte = reponse.value("error", std::string("erreur inconnue"));
        // Errors reported by the helper leave mort_ false: the answer was complete, and the next
        // request can follow.
        if (reponse.value("missing", false)) throw MethodeAbsente(texte);
        throw ErreurScripting(texte);
    }

    // Its own lock: an object may go away on any thread, even while a call of this one is
    // decoding its answer.
    void liberer(std::int64_t poignee) {
        std::lock_guard lock(mutex_liberation_);
        a_liberer_.push_back(poignee);
    }

    json encoder(const Valeur& v);
    Valeur decoder(const json& j);

private:
    // The session stays dead for good: after a cut write or an answer out of order, the next line
    // could belong to an older request.
    [[noreturn]] void lever_arret(const std::string& pourquoi) {
        mort_ = true;
        std::string texte = "Le pont vers DaVinci Resolve a échoué : " + pourquoi + ".";
        if (!erreurs_.empty()) texte += "\n" + erreurs_;
        throw ErreurScripting(texte);
    }

    fondation::ChildProcess enfant_;
    std::mutex mutex_;
    std::mutex mutex_liberation_;
    // Output received but not yet returned as a line; it persists between calls of lire_ligne.
    std::string sortie_;
    std::string erreurs_;
    std::int64_t dernier_id_ = 0;
    // Handles awaiting release, guarded by mutex_liberation_ and not by mutex_.
    std::vector<std::int64_t> a_liberer_;
    bool mort_ = false;
};

namespace {

class ObjetPont : public Objet {
public:
    ObjetPont(std::shared_ptr<SessionPont> session, std::int64_t poignee)
        : session_(std::move(session)), poignee_(poignee) {}
    ~ObjetPont() override { session_->liberer(poignee_); }

    Valeur appeler(const std::string& methode, const Liste& arguments) override {
        json args = json::array();
        // Encoding takes place before requete takes its lock. The caller's list keeps the argument
        // objects alive, so their handles cannot be queued for release during the call.
        for (const auto& a : arguments) args.push_back(session_->encoder(a));
        return session_->requete({{"op", "call"}, {"obj", poignee_}, {"method", methode}, {"args", args}});
    }
    Valeur constante(const std::string& nom) override {
        return session_->requete({{"op", "const"}, {"obj", poignee_}, {"name", nom}});
    }
    std::vector<std::string> noms() override {
        Valeur v = session_->requete({{"op", "dir"}, {"obj", poignee_}});
        std::vector<std::string> out;
        if (v.est_liste())
            for (const auto& n : v.comme_liste())
                if (n.est_texte()) out.push_back(n.comme_texte());
        return out;
    }

    const SessionPont* session() const { return session_.get(); }
    std::int64_t poignee() const { return poignee_; }

private:
    std::shared_ptr<SessionPont> session_;
    std::int64_t poignee_;
};

json cle_en_json(const Cle& k) {
    if (auto* i = std::get_if<std::int64_t>(&k)) return *i;
    return std::get<std::string>(k);
}

}  // namespace

// Dictionaries travel as a list of pairs under "d", because JSON object keys are text only and the
// integer key 1 must stay distinct from the text "1". Remote objects travel as their handle under
// "o".
json SessionPont::encoder(const Valeur& v) {
    return std::visit(
        [&](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<T, double>) return std::isfinite(x) ? json(x) : json(nullptr);
            else if constexpr (std::is_same_v<T, Liste>) {
                json a = json::array();
                for (const auto& e : x) a.push_back(encoder(e));
                return a;
            } else if constexpr (std::is_same_v<T, Dict>) {
                json paires = json::array();
                for (const auto& [k, e] : x) paires.push_back(json::array({cle_en_json(k), encoder(e)}));
                return json{{"d", paires}};
            } else if constexpr (std::is_same_v<T, ObjetPtr>) {
                auto o = std::dynamic_pointer_cast<ObjetPont>(x);
                // A handle number has meaning only in the session that issued it: 3 could name
                // another object here. A null pointer is refused by the same test.
                if (!o || o->session() != this)
                    throw std::invalid_argument("objet d'une autre connexion passé au pont Resolve");
                return json{{"o", o->poignee()}};
            } else {
                return json(x);
            }
        },
        v.contenu());
}

Valeur SessionPont::decoder(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return {};
        case json::value_t::boolean: return j.get<bool>();
        case json::value_t::number_integer: return j.get<std::int64_t>();
        // The JSON parser types non-negative integers as unsigned, so 5 arrives here and -5 above;
        // both end as the same signed type.
        case json::value_t::number_unsigned: return static_cast<std::int64_t>(j.get<std::uint64_t>());
        case json::value_t::number_float: return j.get<double>();
        case json::value_t::string: return j.get<std::string>();
        case json::value_t::array: {
            Liste l;
            for (const auto& e : j) l.push_back(decoder(e));
            return l;
        }
        case json::value_t::object: {
            // The new object takes a share of the session, which keeps the helper running while
            // the object exists.
            if (j.contains("o"))
                return Valeur(ObjetPtr(std::make_shared<ObjetPont>(shared_from_this(), j["o"].get<std::int64_t>())));
            Dict d;
            for (const auto& paire : j.value("d", json::array())) {
                if (!paire.is_array() || paire.size() != 2) continue;
                // Integer keys stay integers. A key that is neither integer nor text becomes its
                // JSON text, so 1.5 turns into "1.5"; when a key is repeated, the last pair wins.
                Cle k = paire[0].is_number_integer()
                            ? Cle(paire[0].get<std::int64_t>())
                            : Cle(paire[0].is_string() ? paire[0].get<std::string>() : paire[0].dump());
                d[k] = decoder(paire[1]);
            }
            return d;
        }
        default: return {};
    }
}

// --- the module --------------------------------------------------------------------------

PontResolve::PontResolve(std::shared_ptr<SessionPont> session) : session_(std::move(session)) {}

std::shared_ptr<PontResolve> PontResolve::ouvrir(const OptionsPont& options) {
    fondation::SpawnOptions spawn;
    spawn.pipe_stdin = true;
    // In a group of its own, the helper does not receive a Ctrl-C typed in the terminal; the
    // session's destructor ends it.
    spawn.new_process_group = true;
    spawn.extra_env = options.environnement;
    auto session = std::make_shared<SessionPont>(
        fondation::ChildProcess::spawn({options.python.string(), options.script.string()}, spawn));
    json pret;
    try {
        // A timeout, an early exit and an unreadable line all become ModuleIntrouvable, so the
        // caller handles one type for them. The spawn stands outside this try, and its own
        // exceptions pass unchanged.
        pret = session->lire_ligne(options.delai_demarrage);
    } catch (const ErreurScripting& e) {
        throw ModuleIntrouvable(e.what());
    }
    // The helper ran but reported that it is not ready. Leaving by this throw drops the only owner
    // of the session, which stops the helper.
    if (!pret.value("ready", false)) {
        throw ModuleIntrouvable(pret.value("error", std::string("DaVinciResolveScript introuvable")));
    }
    session->chemin_module = pret.value("module", std::string());
    return std::make_shared<PontResolve>(session);
}

Resolve PontResolve::scriptapp(const std::string& application) {
    return objet_de<Resolve>(session_->requete({{"op", "scriptapp"}, {"args", json::array({application})}}));
}

int PontResolve::pid() const { return session_->pid(); }

long PontResolve::poignees_vivantes() {
    // This request carries any queued releases, like the others. An answer that is not a number
    // gives -1, which cannot be mistaken for a count.
    auto n = session_->requete({{"op", "handles"}}).nombre();
    return n ? static_cast<long>(*n) : -1;
}

std::string PontResolve::chemin_module() const { return session_->chemin_module; }

}  // namespace vireline::ostravel::resolve
