/*
 * Serves the page and the Api's operations over HTTP on the loopback interface, and pushes
 * callbacks back to the page as an event stream. A request first passes a gate that checks its
 * peer address, Host and token, then reaches an operation, the event stream or a static file.
 * Events sent by appeler_page are copied into one queue per listening page, or held in a shared
 * queue while none listens. Stopping wakes the streams before it stops the server and joins the
 * threads. The run function ties this to the process signals: it serves until one arrives, then
 * dismantles everything in order.
 */
#include "app/fenetre/navigateur.h"

#include <signal.h>
#include <sys/random.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <httplib.h>

#include "app/api.h"
#include "app/fenetre/modes.h"
#include "app/limites_entrees.h"
#include "app/ressources.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/lecture_json.h"

namespace vireline::app::fenetre {

namespace fs = std::filesystem;
using nlohmann::json;

std::string jeton_aleatoire() {
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // keeps a running count and retries on EINTR; any other error throws rather than yield a
        // partly filled token.
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("Impossible de tirer un jeton aléatoire.");
        }
        got += static_cast<size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first, then low half: the byte 0x3f gives "3f". The routes match the token
        // with [0-9a-f]+, so the digits must stay lower-case.
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

bool egal_temps_constant(const std::string& a, const std::string& b) {
    // The lengths are public (the token's is fixed); the content is compared in full.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The shorter text is read as if padded with zero bytes. Since diff already starts at 1
        // when the lengths differ, and OR never clears a bit, padding cannot make unequal texts
        // pass.
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

namespace {

std::string type_de_contenu(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    return "application/octet-stream";
}

bool boucle_locale(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address == "::ffff:127.0.0.1";
}

// The Host a page of ours sends: the loopback address or name, with our port. Any other name
// is a page of some other site that had its name resolve to 127.0.0.1 (DNS rebinding).
bool hote_local(const std::string& hote, int port) {
    // With port 8080, "localhost:8080" is cut to "localhost" and accepted, while "localhost:9090"
    // keeps its suffix and matches none of the names.
    const std::string suffixe = ":" + std::to_string(port);
    std::string nom = hote;
    if (nom.size() > suffixe.size() && nom.ends_with(suffixe)) nom.resize(nom.size() - suffixe.size());
    return nom == "127.0.0.1" || nom == "localhost" || nom == "[::1]";
}

// The operation named by a request path "/<token>/api/<name>", if it is one.
std::optional<std::string> operation_demandee(const std::string& path) {
    const size_t api = path.find("/api/");
    // The "/api/" found must start at the second slash of the path, right after the token.
    // "/ab12/api/lire" has both at index 5 and gives "lire"; "/ab12/x/api/lire" has them at 7 and
    // 5 and gives nothing.
    if (api == std::string::npos || path.find('/', 1) != api) return std::nullopt;
    return path.substr(api + 5);
}

void refuser(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    // Exception texts may hold bytes that are not valid UTF-8; the replace handler substitutes
    // them, where the default one would make dump throw while an error is being answered.
    res.set_content(json{{"message", message}}.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json");
}

// Set from the pre-routing handler, so refusals carry these headers too. The token is part of the
// page's address, which is why no referrer may be sent. The policy admits scripts and styles only
// from this server, so inline ones in the page would not run.
void entetes_communs(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                   "connect-src 'self'; frame-ancestors 'none'");
}

}  // namespace

// The token is drawn here and stays the same for the object's life, but port_ is 0 until demarrer
// has bound, so adresse is usable only after that.
ServeurNavigateur::ServeurNavigateur(Api& api, fs::path ui_dir, std::function<void()> au_chargement)
    : api_(api), dossier_ui_(std::move(ui_dir)), au_chargement_(std::move(au_chargement)), jeton_(jeton_aleatoire()) {}

ServeurNavigateur::~ServeurNavigateur() { arreter(); }

std::string ServeurNavigateur::adresse() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + jeton_ + "/";
}

void ServeurNavigateur::installer_routes() {
    auto& svr = *serveur_;
    // At most this many connections are served at once (the others wait their turn), and a
    // connection that sends nothing for 2 s between two pieces of its request is closed: slow
    // or silent clients hold a thread only briefly and leave threads for the page.
    svr.new_task_queue = [] { return new httplib::ThreadPool(64); };
    svr.set_keep_alive_max_count(20);
    svr.set_read_timeout(std::chrono::seconds(2));
    svr.set_keep_alive_timeout(5);
    // General ceiling for a body; the pre-routing handler and the POST route apply the tighter
    // limits of the operation concerned.
    svr.set_payload_max_length(OCTETS_REQUETE_MAX);
    // Headers and body go out in separate writes: without this, Nagle's algorithm holds the
    // body until the peer's delayed acknowledgement (some 40 ms per answer and per event).
    svr.set_tcp_nodelay(true);

    // Runs before any route is tried: Handled ends the request with the response set here,
    // Unhandled passes it on to the routes below.
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        entetes_communs(res);
        const std::string& path = req.path;
        const size_t end = path.find('/', 1);
        // Takes the first path segment: "/ab12/x" has its next slash at 5, so 4 characters from
        // index 1 give "ab12". Without a second slash the rest of the path is taken, and "/" gives
        // an empty text, which never equals the token.
        const std::string first =
            path.size() > 1 ? path.substr(1, end == std::string::npos ? std::string::npos : end - 1) : std::string();
        // Everything here is judged on the request line and headers: a refused request's body
        // is never read.
        if (!boucle_locale(req.remote_addr) || !hote_local(req.get_header_value("Host"), port_) ||
            !egal_temps_constant(first, jeton_)) {
            res.status = 403;
            res.set_content("Accès refusé.", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (const auto operation = operation_demandee(path); operation && req.has_header("Content-Length")) {
            const auto limites = limites_requete(*operation);
            const std::string annonce = req.get_header_value("Content-Length");
            std::size_t octets = 0;
            const auto [fin, erreur] = std::from_chars(annonce.data(), annonce.data() + annonce.size(), octets);
            // The whole header must be one number: "12x" stops early, and a value too large for
            // size_t sets an error, so both are refused like an excessive size.
            if (erreur != std::errc() || fin != annonce.data() + annonce.size() || octets > limites.octets_max) {
                refuser(res, 413, limites.nom + " dépasse la taille acceptée.");
                // The body stays unread on the connection, and its bytes would otherwise be taken
                // for the next request, so the connection must not be reused.
                res.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The pattern checks only the token's shape, because its value was compared in the pre-routing
    // handler.
    svr.Post(R"(/[0-9a-f]+/api/([a-z_]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        try {
            // An empty body stands for a call without arguments. The operation's limits are passed
            // here as well, which covers requests that announced no Content-Length.
            const json args =
                req.body.empty() ? json::object() : ostravel::fondation::lire_json(req.body, limites_requete(name));
            const json answer = api_.appeler(name, args);
            res.set_content(answer.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
        } catch (const std::exception& e) {
            refuser(res, 500, e.what());
        }
    });

    svr.Get(R"(/[0-9a-f]+/evenements)", [this](const httplib::Request&, httplib::Response& res) {
        auto abonne = abonner();
        res.set_header("X-Accel-Buffering", "no");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, abonne](size_t, httplib::DataSink& sink) {
                std::unique_lock lock(abonne->mutex);
                // Waits for an event or the closing, for 10 s at most. After a quiet wait the
                // queue is empty and a line starting with a colon is sent, which event-stream
                // readers ignore; writing it also lets a vanished page be noticed.
                abonne->cv.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return abonne->ferme || !abonne->evenements.empty(); });
                // Closing takes priority over queued events: returning false ends the stream and
                // leaves them unsent.
                if (abonne->ferme) return false;
                std::string out;
                if (abonne->evenements.empty()) out = ": veille\n\n";
                while (!abonne->evenements.empty()) {
                    out += "data: " + abonne->evenements.front() + "\n\n";
                    abonne->evenements.pop_front();
                }
                // Released before the write, which may block on a slow page. appeler_page takes
                // this mutex while holding abonnes_mutex_, so keeping it would stall delivery to
                // the other pages too.
                lock.unlock();
                return sink.write(out.data(), out.size());
            },
            [this, abonne](bool) { desabonner(abonne); });
    });

    // Registered after the event route because routes are tried in order and this pattern would
    // match "evenements" as well.
    svr.Get(R"(/[0-9a-f]+/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        std::string name = req.matches[1];
        if (name.empty()) name = "index.html";
        // Normalising first makes one look at the leading component enough: "a/../b.js" becomes
        // "b.js", while "a/../../x" becomes "../x" and is refused. The empty test must precede
        // begin(), which cannot be dereferenced on an empty path.
        const fs::path relative = fs::path(name).lexically_normal();
        if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") {
            res.status = 404;
            return;
        }
        std::ifstream in(dossier_ui_ / relative, std::ios::binary);
        std::error_code ec;
        // On Linux a directory can be opened as a stream, so opening alone does not prove there is
        // a file to send.
        if (!in || !fs::is_regular_file(dossier_ui_ / relative, ec)) {
            res.status = 404;
            res.set_content("Introuvable.", "text/plain; charset=utf-8");
            return;
        }
        std::ostringstream content;
        content << in.rdbuf();
        res.set_content(content.str(), type_de_contenu(relative));
    });
}

std::shared_ptr<ServeurNavigateur::Abonne> ServeurNavigateur::abonner() {
    auto abonne = std::make_shared<Abonne>();
    bool premier = false;
    {
        std::lock_guard lock(abonnes_mutex_);
        // The first page to listen takes all the held events. Swapping and inserting under one
        // lock leaves no gap in which appeler_page could queue an event that this page would miss.
        abonne->evenements.swap(en_attente_);
        abonnes_.insert(abonne);
        // Decided under the lock so that two pages connecting together start the callback once,
        // and none starts it after a stop has begun.
        if (!charge_ && !arrete_) premier = charge_ = true;
    }
    if (premier && au_chargement_) chargement_ = std::thread(au_chargement_);
    return abonne;
}

// Called when the stream's provider is released, however the stream ended; the closure's own
// shared pointer keeps the subscriber alive until then.
void ServeurNavigateur::desabonner(const std::shared_ptr<Abonne>& abonne) {
    std::lock_guard lock(abonnes_mutex_);
    abonnes_.erase(abonne);
}

void ServeurNavigateur::appeler_page(const std::string& fonction, const json& arguments) {
    // The compact dump escapes line breaks inside strings, so an event always fits on the single
    // "data:" line written by the stream.
    const std::string event =
        json{{"fonction", fonction}, {"arguments", arguments}}.dump(-1, ' ', true, json::error_handler_t::replace);
    std::lock_guard lock(abonnes_mutex_);
    if (abonnes_.empty()) {
        // Holds up to 1000 events; beyond that the newest are dropped and the oldest kept.
        if (en_attente_.size() < 1000) en_attente_.push_back(event);
        return;
    }
    for (const auto& abonne : abonnes_) {
        {
            // Lock order is abonnes_mutex_ first, then the subscriber's mutex, as in arreter. The
            // stream takes its own mutex alone, so the two cannot deadlock.
            std::lock_guard l(abonne->mutex);
            abonne->evenements.push_back(event);
        }
        abonne->cv.notify_all();
    }
}

std::optional<fs::path> ServeurNavigateur::choisir_dossier() {
    throw std::runtime_error("Pas de sélecteur de dossier dans le navigateur : tape le chemin du dossier.");
}

std::optional<fs::path> ServeurNavigateur::choisir_fichier(const std::string&) {
    throw std::runtime_error("Pas de sélecteur de fichier dans le navigateur : tape le chemin du fichier.");
}

int ServeurNavigateur::demarrer() {
    serveur_ = std::make_unique<httplib::Server>();
    installer_routes();
    // Loopback only: never any other address.
    port_ = serveur_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("Impossible d'ouvrir un port local pour le navigateur.");
    ecoute_ = std::thread([this] {
        serveur_->listen_after_bind();
        // Lets the wait below end when listening returns at once, in which case is_running might
        // never be seen true.
        ecoute_finie_ = true;
    });
    // A stop asked before the loop runs would be lost and the loop would then never end: the
    // server is handed over only once it listens.
    while (!serveur_->is_running() && !ecoute_finie_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void ServeurNavigateur::arreter() {
    {
        std::lock_guard lock(abonnes_mutex_);
        // Makes a second call return at once, as when the destructor follows an explicit stop.
        if (arrete_) return;
        arrete_ = true;
        for (const auto& abonne : abonnes_) {
            {
                std::lock_guard l(abonne->mutex);
                // Streams are closed before the server stops: its worker threads may be asleep in
                // their 10 s wait, and ending the listening loop waits for those workers.
                abonne->ferme = true;
            }
            abonne->cv.notify_all();
        }
    }
    if (serveur_) serveur_->stop();
    if (ecoute_.joinable()) ecoute_.join();
    // Joined after the listener, since a request handler still finishing may be the one that
    // starts this thread.
    if (chargement_.joinable()) chargement_.join();
}

int run_navigateur(const std::vector<std::string>& args) {
    const ArgumentsFenetre a = lire_arguments_fenetre(args);
    bool ouvrir_navigateur = true;
    for (const auto& arg : args) {
        if (arg == "--sans-navigateur") ouvrir_navigateur = false;
    }
    // SIGINT and SIGTERM end the mode cleanly; blocked before any thread starts so that only
    // sigwait below receives them (children get a clean mask from the spawn).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    // Threads inherit the mask of the one that creates them, so this must stay ahead of the Api
    // and the server.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    Api api;
    ServeurNavigateur serveur(api, _bundle_dir() / "ui", [&api, a] {
        // Opening the folder waits for the page's event stream, so the events it causes have a
        // listener. The arguments are captured by value because this runs later on another thread.
        if (a.dossier) api.ouvrir_au_chargement(*a.dossier, a.analyser);
    });
    // Set before serving starts, since requests can come in as soon as the port listens.
    api.set_fenetre(&serveur);
    serveur.demarrer();
    std::cout << "Vireline est ouvert dans le navigateur : " << serveur.adresse() << std::endl;
    std::thread navigateur;
    if (ouvrir_navigateur) {
        // Runs apart so that a slow launcher does not delay the wait for a signal. The catch is
        // needed because an exception leaving a thread's function terminates the process.
        navigateur = std::thread([url = serveur.adresse()] {
            ostravel::fondation::RunOptions options;
            options.capture_output = false;
            options.timeout = std::chrono::seconds(30);
            try {
                ostravel::fondation::run({"xdg-open", url}, options);
            } catch (const std::exception& e) {
                std::cout << "Navigateur non ouvert (" << e.what() << ") : ouvre l'adresse ci-dessus." << std::endl;
            }
        });
    }
    int sig = 0;
    sigwait(&stop_signals, &sig);
    std::cout << "Arrêt du mode navigateur." << std::endl;
    // The Api lets go of the server first, then stops its own work, and only then does the server
    // close, so the Api is not left pointing at a stopped window.
    api.set_fenetre(nullptr);
    api.arreter();
    serveur.arreter();
    // A std::thread destroyed while still joinable terminates the process, so the launcher is
    // waited for.
    if (navigateur.joinable()) navigateur.join();
    return 0;
}

}  // namespace vireline::app::fenetre
