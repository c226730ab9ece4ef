// The browser mode against clients that send too much, too deep, too slowly, or in the name of
// another site: each is refused without the server holding their bytes, and the page goes on
// being answered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/api.h"
#include "app/fenetre/navigateur.h"
#include "support/dialogues_scriptes.h"
#include "support/temp_dir.h"

namespace vireline::app::fenetre {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// A running server with its own Api and an empty temporary page folder. Members are built in the
// order they are declared, and each needs the ones above it: serveur takes api and ui, client
// takes port. Reordering them would use objects that do not exist yet.
struct ServeurBorne {
    test::TempDir ui;
    test::DialoguesScriptes dialogues;
    Api api{OptionsApi{.dialogues = &dialogues, .ouvrir = [](const fs::path&) {}}};
    ServeurNavigateur serveur{api, ui.path()};
    // The comma expression attaches the window to the Api first and only then starts the server,
    // whose port becomes the value.
    int port = (api.set_fenetre(&serveur), serveur.demarrer());
    httplib::Client client{"127.0.0.1", port};
    ~ServeurBorne() {
        api.set_fenetre(nullptr);
        serveur.arreter();
    }
    std::string base() const { return "/" + serveur.jeton() + "/"; }
};

// A raw connection to the server, for requests no well-behaved client sends.
class Connexion {
public:
    explicit Connexion(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("connexion refusée");
    }
    ~Connexion() { ::close(fd_); }
    Connexion(const Connexion&) = delete;
    Connexion& operator=(const Connexion&) = delete;

    bool envoyer(const std::string& octets) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the whole test process. A partial send counts as a failure.
        return ::send(fd_, octets.data(), octets.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(octets.size());
    }
    // Whether the server closed the connection.
    bool fermee() {
        // Asks without waiting. A readable socket whose recv gives 0 was closed by the server, and
        // a negative result means an error such as a reset. MSG_PEEK leaves any waiting byte in
        // place for reponse.
        pollfd p{fd_, POLLIN, 0};
        char octet;
        return ::poll(&p, 1, 0) == 1 && ::recv(fd_, &octet, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }
    // What the server sent within `delai` (until it closed or stopped sending).
    std::string reponse(std::chrono::milliseconds delai) {
        // With a delai of 3 s, a server that answers after 0.1 s and keeps the connection open
        // gives its text back after about 0.4 s; a silent one gives an empty string after 3 s.
        std::string out;
        const auto fin = std::chrono::steady_clock::now() + delai;
        for (;;) {
            // Once the answer started, a short pause ends it: keep-alive leaves the connection open.
            const auto limite = out.empty() ? fin : std::min(fin, std::chrono::steady_clock::now() + 300ms);
            const auto reste =
                std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
            // This also keeps a negative timeout away from poll, which would take it as a wait
            // without end.
            if (reste <= 0ms) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(reste.count())) != 1) break;
            char tampon[4096];
            const ssize_t n = ::recv(fd_, tampon, sizeof tampon, 0);
            if (n <= 0) break;
            out.append(tampon, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int fd_;
};

TEST(BrowserModeBounds, RefusalsAreDecidedOnTheHeadersBeforeAnyBodyIsRead) {
    ServeurBorne s;
    std::string faux = s.serveur.jeton();
    // Changes one digit to another hexadecimal one, so the false token keeps the length and
    // alphabet of the real one and only its value is wrong.
    faux[3] = faux[3] == 'a' ? 'b' : 'a';
    const std::string hote = "Host: 127.0.0.1:" + std::to_string(s.port) + "\r\n";
    // Each case is a header block and the start of the status line it must bring. The first
    // announces 629145600 bytes (600 × 1024 × 1024) with a wrong token and expects 403, not 413:
    // who is asking is settled before how much is sent. The second has the right token, so only
    // its Host can cause the refusal.
    struct Cas {
        const char* nom;
        std::string entetes;
        const char* statut;
    };
    // clang-format off
    const std::vector<Cas> cas = {
        {"wrong token, 600 MB announced", "POST /" + faux + "/api/version HTTP/1.1\r\n" + hote + "Content-Length: 629145600\r\n\r\n", "HTTP/1.1 403"},
        {"another site's name", "POST " + s.base() + "api/version HTTP/1.1\r\nHost: exemple.fr:" + std::to_string(s.port) + "\r\nContent-Length: 2\r\n\r\n", "HTTP/1.1 403"},
        {"right token, 600 MB announced", "POST " + s.base() + "api/fusionner_visages HTTP/1.1\r\n" + hote + "Content-Length: 629145600\r\n\r\n", "HTTP/1.1 413"},
        {"right token, 5 kB to an operation without arguments", "POST " + s.base() + "api/version HTTP/1.1\r\n" + hote + "Content-Length: 5000\r\n\r\n", "HTTP/1.1 413"},
    };
    // clang-format on
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Connexion cx(s.port);
        ASSERT_TRUE(cx.envoyer(c.entetes));
        // Not one byte of the body sent: the answer comes all the same.
        const std::string r = cx.reponse(3s);
        // rfind with position 0 looks at the start only, so this asks whether the answer begins
        // with the expected status.
        EXPECT_EQ(r.rfind(c.statut, 0), 0u) << r;
        if (std::string(c.statut) == "HTTP/1.1 413") {
            EXPECT_NE(r.find("dépasse la taille acceptée"), std::string::npos) << r;
        }
    }
    // The loopback name is ours too.
    httplib::Client par_nom("localhost", s.port);
    auto version = par_nom.Post(s.base() + "api/version", "{}", "application/json");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
}

TEST(BrowserModeBounds, ADeepRequestIsARecordAndTheServerGoesOn) {
    ServeurBorne s;
    // About 120 kB of nested arrays. The size is accepted for this operation, as the 500 below
    // shows (a body too large gets 413), so the depth of 60000 is what gets refused.
    const std::string profond = R"({"ids": )" + std::string(60000, '[') + std::string(60000, ']') + "}";
    auto r = s.client.Post(s.base() + "api/fusionner_visages", profond, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(json::parse(r->body)["message"],
              "La requête « fusionner_visages » de la page : plus de 256 niveaux d'imbrication, au-delà de ce qui est "
              "accepté.");
    auto version = s.client.Post(s.base() + "api/version", "{}", "application/json");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
}

// Connections each sending one header line every 3 s, until the object goes away.
class ClientsLents {
public:
    ClientsLents(int port, const std::string& chemin, int nombre) {
        for (int i = 0; i < nombre; ++i)
            fils_.emplace_back([this, port, chemin, i] {
                // An exception leaving a thread function would end the process through
                // std::terminate. A client that cannot connect just stops, without being counted
                // in coupes_.
                try {
                    Connexion cx(port);
                    // Only the request line goes out, and the blank line that ends the headers is
                    // never sent, so the server is left with an unfinished request.
                    if (!cx.envoyer("GET " + chemin + " HTTP/1.1\r\n")) return;
                    for (int ligne = 0; !fini_; ++ligne) {
                        // The 3 s pause is cut into 100 ms steps so that the destructor, which
                        // joins every thread, does not have to sit through a whole pause.
                        for (int k = 0; k < 30 && !fini_; ++k) std::this_thread::sleep_for(100ms);
                        // The close is looked for before sending, because a first write after the
                        // other side has closed can still succeed locally.
                        if (cx.fermee() ||
                            !cx.envoyer("X-Lent-" + std::to_string(i) + ": " + std::to_string(ligne) + "\r\n")) {
                            ++coupes_;
                            return;
                        }
                    }
                } catch (const std::exception&) {
                }
            });
    }
    ~ClientsLents() {
        // Must come before the joins: a client that was not cut off leaves its loop only on this
        // flag.
        fini_ = true;
        for (auto& f : fils_) f.join();
    }
    int coupes() const { return coupes_; }

private:
    std::atomic<bool> fini_{false};
    std::atomic<int> coupes_{0};
    std::vector<std::thread> fils_;
};

TEST(BrowserModeBounds, SlowClientsDoNotStarveThePage) {
    ServeurBorne s;
    // Declared after the server, hence destroyed first: the 40 clients are joined while the server
    // still exists.
    ClientsLents lents(s.port, s.base() + "index.html", 40);
    std::this_thread::sleep_for(500ms);
    for (int essai = 0; essai < 3; ++essai) {
        const auto debut = std::chrono::steady_clock::now();
        auto version = s.client.Post(s.base() + "api/version", "{}", "application/json");
        ASSERT_TRUE(version) << "essai " << essai;
        EXPECT_EQ(version->status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - debut, 2s) << "essai " << essai;
        // Spreads the three tries to roughly 0.5 s, 2 s and 3.5 s after the slow clients start, so
        // the last one falls after their first header lines, sent at about 3 s.
        std::this_thread::sleep_for(1500ms);
    }
}

}  // namespace
}  // namespace vireline::app::fenetre
