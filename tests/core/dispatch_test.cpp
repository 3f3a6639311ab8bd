/*
 * Sends commands by name through invoke_handler and checks the exact JSON text that comes back. A
 * Llamada pairs the request with a Resolutor, whose callback stores what it receives in a
 * Capturador shared with the test. The cases cover unknown names, malformed arguments, an
 * application without state, bodies that answer twice or throw, and the JSON form of results. An
 * exception thrown while the state lock is held poisons it, and the commands tried afterwards are
 * refused with a fixed error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>

#include "llamada.h"
#include "setup.h"

using namespace corvan;
namespace fs = std::filesystem;

namespace {

// Shared by the test and by whatever thread answers, so `m` guards the list and the flag.
// `primera` signals the first answer; later ones are still recorded, which lets a test count them.
struct Capturador {
    std::vector<Respuesta> respuestas;
    std::mutex m;
    std::promise<void> primera;
    bool avisado = false;
};

// The callback owns a share of `c`, so an answer that arrives after the test stopped waiting still
// has somewhere to go.
Llamada llamada(Aplicacion* app, std::string comando, std::optional<json> args, std::shared_ptr<Capturador> c) {
    auto r = std::make_shared<Resolutor>(comando, [c](Respuesta resp) {
        std::lock_guard l(c->m);
        c->respuestas.push_back(std::move(resp));
        if (!c->avisado) {
            // A promise can be fulfilled once; without the flag a second answer would throw
            // std::future_error here instead of showing up in the count.
            c->avisado = true;
            c->primera.set_value();
        }
    });
    // `comando` can be moved here because the Resolutor above was given its own copy.
    return Llamada{Peticion{std::move(comando), std::move(args), app}, r};
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests running in parallel out of each other's folder.
        dir_ = fs::temp_directory_path() / ("corvan-dispatch-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        ASSERT_TRUE(setup_hook(app_));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Needs a registered command. The answer may come from another thread, hence the wait of up to
    // ten seconds and the lock before reading. A new Capturador is made per call because
    // get_future works once per promise.
    Respuesta llamar(std::string comando, std::optional<json> args) {
        auto c = std::make_shared<Capturador>();
        EXPECT_TRUE(invoke_handler(llamada(&app_, comando, std::move(args), c)));
        EXPECT_EQ(c->primera.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        std::lock_guard l(c->m);
        EXPECT_EQ(c->respuestas.size(), 1u);
        return c->respuestas.front();
    }

    fs::path dir_;
    Aplicacion app_;
};

// Names match byte for byte: a trailing space, another case or a missing letter is unknown.
// invoke_handler then returns false and leaves the call unanswered.
TEST_F(Dispatch, NombresExactos) {
    for (const char* nombre : {"obtener_cfdis ", "Get_config", "get_config\n", "", "get_confi"}) {
        auto c = std::make_shared<Capturador>();
        EXPECT_FALSE(invoke_handler(llamada(&app_, nombre, json::object(), c))) << nombre;
        EXPECT_TRUE(c->respuestas.empty());
    }
    EXPECT_EQ(texto_comando_no_encontrado("x y"), "Command x y not found");
}

// Arguments are checked in order, and the first bad one is reported: {"value":1} complains of the
// missing `key`, not of the number. An array counts as having no keys.
TEST_F(Dispatch, ErroresDeArgumentos) {
    const struct {
        const char* comando;
        const char* args;  // nullptr: a bytes payload
        const char* error;
    } casos[] = {
        {"get_config", "{}", "invalid args `key` for command `get_config`: command get_config missing required key key"},
        {"get_config", "[\"x\"]", "invalid args `key` for command `get_config`: command get_config missing required key key"},
        {"get_config", R"({"Key":"x"})", "invalid args `key` for command `get_config`: command get_config missing required key key"},
        {"get_config", R"({"key":null})", "invalid args `key` for command `get_config`: invalid type: null, expected a string"},
        {"set_config", R"({"key":"a","value":3.5})", "invalid args `value` for command `set_config`: invalid type: floating point `3.5`, expected a string"},
        {"set_config", R"({"value":1})", "invalid args `key` for command `set_config`: command set_config missing required key key"},
        {"get_config", nullptr, "invalid args `key` for command `get_config`: command get_config expected a value for key key but the IPC call used a bytes payload"},
    };
    for (const auto& c : casos) {
        std::optional<json> args;
        // Without text `args` stays nullopt, which stands for the bytes payload; that differs from
        // a JSON null.
        if (c.args) args = json::parse(c.args);
        auto r = llamar(c.comando, args);
        EXPECT_FALSE(r.exito) << c.args;
        EXPECT_EQ(r.cuerpo, texto_json(c.error));
    }
    // Members nobody reads are ignored.
    auto r = llamar("get_config", json::parse(R"({"key":"nada","otro":[1,2]})"));
    EXPECT_TRUE(r.exito);
    EXPECT_EQ(r.cuerpo, "null");
}

// An Aplicacion that never went through setup_hook has no state. The error is read without
// waiting, so it must be delivered before invoke_handler returns.
TEST_F(Dispatch, EstadoNoRegistrado) {
    Aplicacion sin_estado;
    auto c = std::make_shared<Capturador>();
    ASSERT_TRUE(invoke_handler(llamada(&sin_estado, "get_all_config", json::object(), c)));
    ASSERT_EQ(c->respuestas.size(), 1u);
    EXPECT_EQ(c->respuestas[0].cuerpo,
              texto_json("state not managed for field `state` on command `get_all_config`. You must call "
                         "`.manage()` before using this command"));
}

// The guard `g` is still alive when the exception leaves, so its destructor runs during unwinding,
// and that is what poisons the lock.
void lanza_con_lock(Llamada& l) {
    auto e = leer_estado(l.peticion);
    auto g = (*e)->bloquear();
    if (g) throw std::runtime_error("fallo dentro");
}

void responde_dos_veces(Llamada& l) {
    responder(l, Res<std::uint64_t>(1));
    responder(l, Res<std::uint64_t>(2));
}

TEST_F(Dispatch, UnaRespuestaPorLlamadaAunqueElCuerpoLance) {
    {
        auto c = std::make_shared<Capturador>();
        auto l = llamada(&app_, "x", json::object(), c);
        // Runs the body on this thread, so the count can be checked at once; the second answer, 2,
        // is dropped.
        ejecutar_protegido(l, responde_dos_veces);
        ASSERT_EQ(c->respuestas.size(), 1u);
        EXPECT_EQ(c->respuestas[0].cuerpo, "1");
    }
    {
        // A task that throws while holding the lock answers once, and poisons the lock.
        auto c = std::make_shared<Capturador>();
        responder_en_tarea(llamada(&app_, "tarea", json::object(), c), lanza_con_lock);
        ASSERT_EQ(c->primera.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // The promise reports just the first answer; this pause gives a wrong second one time to
        // arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lk(c->m);
        ASSERT_EQ(c->respuestas.size(), 1u);
        EXPECT_FALSE(c->respuestas[0].exito);
        EXPECT_EQ(c->respuestas[0].cuerpo, texto_json("fallo dentro"));
    }
    // Already set by now: the answer carries the exception's text, so it was sent after unwinding
    // destroyed the guard.
    EXPECT_TRUE(app_.estado()->envenenado());
    for (const char* cmd : {"get_all_config", "obtener_anios_disponibles"}) {
        // One set of arguments serves both commands, since members a command does not read are
        // ignored.
        auto r = llamar(cmd, json::parse(R"({"key":"a","rfc":"X"})"));
        EXPECT_FALSE(r.exito);
        EXPECT_EQ(r.cuerpo, texto_json("poisoned lock: another task failed inside"));
    }
}

TEST(EstadoAppLock, SalidaNormalNoEnvenena) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EstadoApp e{Db(db)};
    { auto g = e.bloquear(); ASSERT_TRUE(g); }
    EXPECT_FALSE(e.envenenado());
    try {
        auto g = e.bloquear();
        // An int rather than a std::exception: poisoning depends on unwinding, not on the type
        // thrown.
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(e.envenenado());
    auto g = e.bloquear();
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error(), "poisoned lock: another task failed inside");
}

TEST(Respuestas, FormasSimples) {
    auto c = std::make_shared<Capturador>();
    // Answers on the spot with no application behind the call; at(0) throws if nothing was
    // delivered.
    auto prueba = [&](auto&& res) {
        auto cap = std::make_shared<Capturador>();
        auto l = llamada(nullptr, "x", json::object(), cap);
        responder(l, std::move(res));
        return cap->respuestas.at(0).cuerpo;
    };
    EXPECT_EQ(prueba(Res<Nada>(Nada{})), "null");
    EXPECT_EQ(prueba(Res<Par>(Par{3, 0})), "[3,0]");
    // The largest 64-bit value must keep all its digits, which a trip through a double would lose.
    EXPECT_EQ(prueba(Res<std::uint64_t>(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(prueba(Res<std::optional<std::string>>()), "null");
    EXPECT_EQ(prueba(Res<std::string>("F\xc3\xadsica \"x\"")), "\"F\xc3\xadsica \\\"x\\\"\"");
    EXPECT_EQ(prueba(Res<std::vector<std::string>>()), "[]");
    // An error travels as a JSON string too, with newline, quote and backslash escaped and the
    // UTF-8 bytes left as they are.
    EXPECT_EQ(prueba(Res<std::string>(fallo("l\xc3\xadnea\n\"\\"))), "\"l\xc3\xadnea\\n\\\"\\\\\"");
}

}  // namespace
