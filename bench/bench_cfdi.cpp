// CFDI import and storage throughput: the XML reader over texts in memory, then every CFDI
// command through the dispatcher (arguments read, replies written) over folders of 1,000, 10,000
// and 100,000 generated CFDIs, beside `xmllint --stream --noout` over the same files.
//
//   build/bench/bench_cfdi [N ...]      (default 1000 10000 100000; folders under $TMPDIR)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cfdi/leer_cfdi_xml.h"
#include "commands/cfdi_db.h"
#include "generador_cfdi.h"
#include "memoria.h"
#include "llamada.h"
#include "model/lector_json.h"
#include "setup.h"

using namespace corvan;
using medida::pico_mib;
using medida::reiniciar_pico;
namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

namespace {

double segundos(Reloj::time_point desde) { return std::chrono::duration<double>(Reloj::now() - desde).count(); }

// CPU seconds of this process (one thread does all the work) and of finished child processes:
// on a loaded machine they say what one core does better than the wall clock.
double cpu_propio() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
double cpu_hijos() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// One step: wall and CPU time from construction to `fin`.
struct Paso {
    Reloj::time_point t = Reloj::now();
    double c = cpu_propio();
    double pared = 0, cpu = 0;
    void fin() {
        pared = segundos(t);
        cpu = cpu_propio() - c;
    }
};

Respuesta llamar(Aplicacion& app, const std::string& comando, Argumentos args) {
    Respuesta out{false, ""};
    auto r = std::make_shared<Resolutor>(comando, [&out](Respuesta x) { out = std::move(x); });
    if (!invoke_handler(Llamada{Peticion{comando, std::move(args), &app}, r})) {
        std::fprintf(stderr, "comando no manejado: %s\n", comando.c_str());
        std::exit(1);
    }
    if (!out.exito) {
        std::fprintf(stderr, "%s falló: %s\n", comando.c_str(), out.cuerpo.c_str());
        std::exit(1);
    }
    return out;
}

void encabezado() {
    std::printf("  %-36s %9s %9s %12s %10s %10s\n", "", "wall s", "CPU s", "CFDI/s CPU", "us/CFDI", "peak MiB");
}
void fila(const char* que, std::size_t n, const Paso& p, double mib, const std::string& extra = "") {
    std::printf("  %-36s %9.3f %9.3f %12.0f %10.2f %10.1f %s\n", que, p.pared, p.cpu, n / p.cpu, p.cpu * 1e6 / n,
                mib, extra.c_str());
    std::fflush(stdout);
}

Paso xmllint_stream(const fs::path& dir) {
    Paso p;
    const double c0 = cpu_hijos();
    const std::string cmd = "cd '" + dir.string() + "' && ls | xargs xmllint --stream --noout";
    const int rc = std::system(cmd.c_str());
    p.fin();
    p.cpu = cpu_hijos() - c0;
    if (rc != 0) std::fprintf(stderr, "xmllint terminó con %d\n", rc);
    return p;
}

void medir(std::size_t n, const fs::path& base) {
    std::printf("\n== %zu CFDIs\n", n);
    const fs::path dir_xml = base / ("xml-" + std::to_string(n));
    const fs::path xdg = base / ("datos-" + std::to_string(n));
    fs::remove_all(dir_xml);
    fs::remove_all(xdg);
    fs::create_directories(dir_xml);

    // The documents, in memory and on disk.
    std::size_t bytes = 0;
    std::vector<std::string> textos;
    {
        bench::GeneradorCfdi g;
        textos.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            textos.push_back(g.documento(i));
            bytes += textos.back().size();
            char nombre[32];
            std::snprintf(nombre, sizeof nombre, "%07zu.xml", i);
            std::ofstream(dir_xml / nombre, std::ios::binary) << textos.back();
        }
    }
    std::printf("  %zu bytes, %.0f bytes per CFDI\n", bytes, static_cast<double>(bytes) / n);
    encabezado();

    // 1. The reader alone, texts already in memory.
    {
        reiniciar_pico();
        Paso p;
        std::size_t ok = 0;
        for (const auto& x : textos) ok += leer_cfdi_xml(x).has_value();
        p.fin();
        if (ok != n) std::fprintf(stderr, "solo %zu de %zu leídos\n", ok, n);
        char extra[64];
        std::snprintf(extra, sizeof extra, "  %7.1f MB/s", bytes / p.cpu / 1e6);
        fila("leer_cfdi_xml (en memoria)", n, p, pico_mib(), extra);
    }
    textos.clear();
    textos.shrink_to_fit();

    // 2. xmllint over the same files.
    {
        const Paso p = xmllint_stream(dir_xml);
        char extra[64];
        std::snprintf(extra, sizeof extra, "  %7.1f MB/s", bytes / p.cpu / 1e6);
        fila("xmllint --stream --noout (archivos)", n, p, 0, extra);
    }

    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    Aplicacion app;
    if (auto r = setup_hook(app); !r) {
        std::fprintf(stderr, "%s\n", r.error().mensaje.c_str());
        std::exit(1);
    }

    // 3. parsear_directorio: read, parse, build the records, write the reply.
    std::string lista;
    {
        reiniciar_pico();
        Paso p;
        lista = llamar(app, "parsear_directorio", json{{"dirPath", dir_xml.string()}}).cuerpo;
        p.fin();
        char extra[64];
        std::snprintf(extra, sizeof extra, "  reply %.1f MB", lista.size() / 1e6);
        fila("parsear_directorio", n, p, pico_mib(), extra);
    }

    // 3b. The JSON writer alone: the folder's records written again as the list reply.
    {
        std::vector<Cfdi> registros;
        LectorJson lector(lista);
        if (!lector.leer(registros)) std::exit(1);
        // Into one text whose memory is reused: the writer's own speed. A reply written into fresh
        // memory also pays the first touch of every page, which on a virtual machine can cost
        // more than the writing.
        std::string texto;
        escribir_crudo(texto, registros);
        Paso p;
        std::size_t escritos = 0;
        for (int k = 0; k < 5; ++k) {
            texto.clear();
            escribir_crudo(texto, registros);
            escritos += texto.size();
        }
        p.fin();
        char extra[64];
        std::snprintf(extra, sizeof extra, "  %7.1f MB/s", escritos / p.cpu / 1e6);
        fila("escritor JSON (lista de Cfdi, x5)", n * 5, p, 0, extra);
    }

    // 4. guardar_cfdis, from the reply text sent back as the argument, as the window hands it
    //    over: the message checked as JSON, the arguments kept as text, then the command (records
    //    read from the text, rows written, committed). The reading of the argument alone is
    //    measured beforehand on its own copy.
    {
        std::string args = "{\"cfdis\":" + lista + "}";
        lista.clear();
        lista.shrink_to_fit();
        Paso lectura;
        {
            const Peticion p{"guardar_cfdis", Argumentos::de_texto(args), &app};
            const bool valido = json_valido(args);
            auto cfdis = leer_arg_cfdis(p);
            lectura.fin();
            if (!valido || !cfdis || cfdis->size() != n) {
                std::fprintf(stderr, "el argumento no se leyó\n");
                std::exit(1);
            }
        }
        reiniciar_pico();
        Paso total;
        if (!json_valido(args)) std::exit(1);
        const std::string r = llamar(app, "guardar_cfdis", Argumentos::de_texto(std::move(args))).cuerpo;
        total.fin();
        fila("guardar_cfdis (con leer el JSON)", n, total, pico_mib(), "  stored " + r);
        fila("  leer el argumento (aparte)", n, lectura, 0);
    }

    // For scale: what this machine's SQLite takes for bare inserts of as many rows as the CFDIs
    // have (one text key, a few values, one index), in one transaction, in memory.
    {
        std::size_t filas = 0;
        {
            auto g = app.estado()->bloquear();
            for (const char* t : {"cfdi", "impuesto_cfdi", "concepto_cfdi", "nomina_cfdi", "nomina_percepcion",
                                  "nomina_deduccion", "pago_documento"}) {
                auto st = Sentencia::preparar(g->db(), std::string("SELECT COUNT(*) FROM ") + t);
                if (st && st->paso().value_or(false)) filas += static_cast<std::size_t>(st->entero(0).value_or(0));
            }
        }
        sqlite3* crudo = nullptr;
        sqlite3_open(":memory:", &crudo);
        Db mem(crudo);
        (void)ejecutar_lote(mem.get(), "CREATE TABLE t (id INTEGER PRIMARY KEY, k TEXT, a TEXT, b REAL, c REAL);"
                                       "CREATE INDEX t_k ON t(k); BEGIN;");
        auto st = Sentencia::preparar(mem.get(), "INSERT INTO t (k, a, b, c) VALUES (?1, ?2, ?3, ?4)");
        std::mt19937_64 rng(3);
        Paso p;
        for (std::size_t i = 0; i < filas; ++i) {
            sqlite3_reset(st->get());
            (void)st->vincular(1, std::to_string(rng()));
            (void)st->vincular(2, "Equipo de computo modelo 123");
            (void)st->vincular(3, 1.5);
            (void)st->vincular(4, 2.5);
            (void)st->paso();
        }
        (void)ejecutar_lote(mem.get(), "COMMIT");
        p.fin();
        char extra[96];
        std::snprintf(extra, sizeof extra, "  %zu rows, %.2f us/row", filas, p.cpu * 1e6 / filas);
        fila("  (referencia: INSERT simple, memoria)", n, p, 0, extra);
    }

    // 5. obtener_cfdis.
    std::vector<std::string> uuids;
    std::string rfc_uno;
    {
        reiniciar_pico();
        Paso p;
        const std::string r = llamar(app, "obtener_cfdis", json::object()).cuerpo;
        p.fin();
        char extra[64];
        std::snprintf(extra, sizeof extra, "  reply %.1f MB", r.size() / 1e6);
        std::snprintf(extra, sizeof extra, "  reply %.1f MB, %.0f MB/s", r.size() / 1e6, r.size() / p.cpu / 1e6);
        fila("obtener_cfdis", n, p, pico_mib(), extra);
        for (const auto& c : json::parse(r)) uuids.push_back(c["uuid"].get<std::string>());
        rfc_uno = json::parse(r).at(0).at("rfc_emisor").get<std::string>();
    }

    // 5b. obtener_cfdis for one taxpayer (the issuer of the newest CFDI).
    {
        reiniciar_pico();
        Paso p;
        const std::string r =
            llamar(app, "obtener_cfdis", json{{"rfc", rfc_uno}}).cuerpo;
        p.fin();
        char extra[96];
        std::snprintf(extra, sizeof extra, "  reply %.2f MB, %.0f MB/s", r.size() / 1e6, r.size() / p.cpu / 1e6);
        fila("obtener_cfdis con rfc", n, p, pico_mib(), extra);
    }

    // 6. obtener_cfdi_detalle for a sample of stored CFDIs.
    {
        std::mt19937_64 rng(7);
        const std::size_t m = std::min<std::size_t>(n, 2000);
        reiniciar_pico();
        Paso p;
        for (std::size_t i = 0; i < m; ++i) llamar(app, "obtener_cfdi_detalle", json{{"uuid", uuids[rng() % n]}});
        p.fin();
        fila(("obtener_cfdi_detalle x" + std::to_string(m)).c_str(), m, p, pico_mib());
    }

    // 7. obtener_nomina: every employer's receipts of the year.
    {
        std::size_t filas = 0;
        reiniciar_pico();
        Paso p;
        for (std::size_t j = 0; j < bench::GeneradorCfdi::PATRONES; ++j)
            filas += json::parse(llamar(app, "obtener_nomina",
                                        json{{"rfc", bench::GeneradorCfdi::patron(j)}, {"anio", "2024"}})
                                     .cuerpo)
                         .size();
        p.fin();
        char extra[96];
        std::snprintf(extra, sizeof extra, "  %zu receipts in %zu calls, %.0f receipts/s", filas,
                      bench::GeneradorCfdi::PATRONES, filas / p.cpu);
        fila("obtener_nomina (por CFDI almacenado)", n, p, pico_mib(), extra);
    }

    // 8. reimportar_directorio over the stored folder: every CFDI updated.
    {
        reiniciar_pico();
        Paso p;
        const std::string r = llamar(app, "reimportar_directorio", json{{"dirPath", dir_xml.string()}}).cuerpo;
        p.fin();
        fila("reimportar_directorio", n, p, pico_mib(), "  " + r);
    }

    std::error_code ec;
    std::printf("  corvan.db + WAL: %.1f MB\n", (fs::file_size(xdg / "com.corvan.app" / "corvan.db", ec) + fs::file_size(xdg / "com.corvan.app" / "corvan.db-wal", ec)) / 1e6);
    fs::remove_all(dir_xml);
    fs::remove_all(xdg);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> tamanos;
    for (int i = 1; i < argc; ++i) tamanos.push_back(std::strtoull(argv[i], nullptr, 10));
    if (tamanos.empty()) tamanos = {1000, 10000, 100000};
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = fs::path(tmp && *tmp ? tmp : "/tmp") / ("corvan-bench-cfdi-" + std::to_string(::getpid()));
    fs::create_directories(base);
    std::printf("bench_cfdi: one thread; peak memory is the resident peak during each step\n");
    for (std::size_t n : tamanos) medir(n, base);
    fs::remove_all(base);
    return 0;
}
