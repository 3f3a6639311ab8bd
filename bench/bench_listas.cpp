// Importing a generated article-69 list of about 250,000 RFCs (~20 MB, windows-1252, quoted
// names with commas, Ñ and & in RFCs), as the SAT publishes it: decoding, reading, the import
// into a fresh list and the replacement of a stored one, and the whole command (file read,
// decoding, lock, import) with the time the database lock is held.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>

#include <unistd.h>

#include "commands/listas.h"
#include "listas/lector_lista.h"
#include "memoria.h"
#include "llamada.h"
#include "setup.h"
#include "texto/windows_1252.h"

using namespace corvan;
namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

namespace {

double ms_desde(Reloj::time_point t) {
    return std::chrono::duration<double, std::milli>(Reloj::now() - t).count();
}

// CPU time of this thread: on a busy machine the wall clock also counts other processes' turns.
double cpu_ms() {
    // This clock counts just the calling thread, which suits the import loop in main because that
    // import is called directly on main's thread. Work handed to another thread would not show up
    // here.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Builds the whole file in memory as windows-1252 bytes, so accented letters are single bytes such
// as \xD1 for Ñ. The fixed seed makes one build of the program produce the same list on each run,
// which keeps timings comparable.
std::string generar_lista(std::size_t filas, std::uint32_t semilla) {
    std::mt19937 rng(semilla);
    // The two unusual characters sit at the end, at indexes 26 and 27, so that drawing modulo 26
    // yields plain letters and modulo 28 can also yield Ñ or &.
    const char* letras = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xD1&";
    const char* alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Literals are split after a hex escape because the escape takes every hex digit that follows:
    // in "PE\xD1" "A" the final A would otherwise become part of the character code. The same
    // holds for "Art\xED" "culo" below.
    const char* palabras[] = {"COMERCIALIZADORA", "SERVICIOS", "ASESORES", "GRUPO", "CONSTRUCTORA", "PE\xD1" "A",
                              "INTEGRALES", "DEL NORTE", "Y ASOCIADOS", "LOG\xCD" "STICA", "MAR\xCD" "TIMA"};
    const char* supuestos[] = {"FIRMES", "EXIGIBLES", "NO LOCALIZADOS", "CANCELADOS", "SENTENCIAS"};
    std::string t;
    t.reserve(filas * 90);
    // Two title lines come before the column names, so the header has to be searched for and
    // cannot be taken from the first line.
    t += "Informaci\xF3n actualizada al 30 de noviembre de 2024,,,,,,\r\n";
    t += "Listado de contribuyentes (Art\xED" "culo 69 del CFF),,,,,,\r\n";
    t += "RFC,RAZ\xD3N SOCIAL,TIPO PERSONA,SUPUESTO,FECHAS DE PRIMERA PUBLICACION,MONTO,FECHA DE PUBLICACI\xD3N\r\n";
    for (std::size_t i = 0; i < filas; ++i) {
        const bool moral = rng() % 3 != 0;
        // A Moral row gets 3 letters and a Física row 4, which with 6 digits and 3 alphanumerics
        // gives RFCs of 12 and 13 characters. About one letter in 50 is drawn from all 28
        // characters, so Ñ or & turns up in roughly one letter out of 700.
        for (int k = 0; k < (moral ? 3 : 4); ++k) t += letras[rng() % (rng() % 50 == 0 ? 28 : 26)];
        char fecha[8];
        // Days stop at 28 so that every month and year gives a real date. Six digits and the
        // terminator fit in the 8 bytes.
        std::snprintf(fecha, sizeof fecha, "%02u%02u%02u", unsigned(rng() % 100), unsigned(rng() % 12 + 1),
                      unsigned(rng() % 28 + 1));
        t += fecha;
        for (int k = 0; k < 3; ++k) t += alnum[rng() % 36];
        t += ",\"";
        t += palabras[rng() % 11];
        t += ' ';
        t += palabras[rng() % 11];
        // The comma before S.A. lies inside the quotes, so a reader that split on every comma
        // would find eight fields in a Moral row instead of seven.
        t += moral ? ", S.A. DE C.V.\"," : "\",";
        t += moral ? "Moral," : "F\xEDsica,";
        t += supuestos[rng() % 5];
        char resto[64];
        std::snprintf(resto, sizeof resto, ",%02u/%02u/20%02u,%u.%02u,%02u/%02u/2024\r\n", unsigned(rng() % 28 + 1),
                      unsigned(rng() % 12 + 1), unsigned(rng() % 24), unsigned(rng() % 900000),
                      unsigned(rng() % 100), unsigned(rng() % 28 + 1), unsigned(rng() % 12 + 1));
        t += resto;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t filas = argc > 1 ? std::stoul(argv[1]) : 250000;
    const fs::path dir = fs::temp_directory_path() / ("corvan-bench-listas-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    auto t = Reloj::now();
    const std::string bytes = generar_lista(filas, 69);
    std::printf("lista generada: %zu filas, %.1f MB, windows-1252 (%.0f ms)\n", filas, bytes.size() / 1e6, ms_desde(t));

    // Peak resident memory of each step, over what was resident when the step began.
    double base = 0;
    // Call this right before a step's clock starts. It resets the peak and then notes what is
    // resident, so text kept from earlier steps is not charged to the new one.
    auto empezar = [&] {
        medida::reiniciar_pico();
        base = medida::residente_mib();
    };
    auto pico = [&] { return medida::pico_mib() - base; };

    empezar();
    t = Reloj::now();
    const std::string texto = texto_utf8_o_windows_1252(bytes);
    const double ms_decodificar = ms_desde(t);
    std::printf("decodificar (UTF-8 o windows-1252): %8.1f ms  %6.1f MB/s  pico +%.1f MiB\n", ms_decodificar,
                bytes.size() / 1e3 / ms_decodificar, pico());

    empezar();
    t = Reloj::now();
    // Finding the header is timed together with the rows. The dereference below relies on the
    // header line that generar_lista writes.
    const auto enc = listas::buscar_encabezado(texto);
    listas::LectorFilas lector(texto, *enc);
    listas::FilaLista fila;
    std::size_t leidas = 0;
    while (lector.siguiente(fila)) ++leidas;
    const double ms_leer = ms_desde(t);
    std::printf("leer filas sin base de datos:       %8.1f ms  %6.1f MB/s  (%zu filas)  pico +%.1f MiB\n", ms_leer,
                texto.size() / 1e3 / ms_leer, leidas, pico());
    empezar();
    t = Reloj::now();
    {
        // The peak is printed while the ordered rows are still alive; the block then frees them
        // before the import steps take their own base.
        const auto ordenadas = leer_lista(std::string_view(texto));
        std::printf("filas en orden de RFC:              %8.1f ms  pico +%.1f MiB  (%zu filas)\n", ms_desde(t), pico(),
                    ordenadas ? ordenadas->size() : 0);
    }

    auto db = abrir_base(dir);
    if (!db) {
        std::fprintf(stderr, "%s\n", db.error().mensaje.c_str());
        return 1;
    }
    // The first pass fills a list that does not exist yet and the second imports the same text
    // under the same name, which measures replacement.
    for (int vez = 0; vez < 2; ++vez) {
        empezar();
        t = Reloj::now();
        const double c0 = cpu_ms();
        auto n = importar_csv_lista(db->get(), "69-Firmes", texto);
        const double ms = ms_desde(t);
        const double cpu = cpu_ms() - c0;
        if (!n) {
            std::fprintf(stderr, "%s\n", n.error().c_str());
            return 1;
        }
        std::printf("%s         %8.1f ms  %6.0f filas/s (%llu escritas; CPU %.1f ms)  pico +%.1f MiB\n",
                    vez == 0 ? "importar (lista nueva):    " : "importar (reemplaza lista):", ms, *n / (ms / 1e3),
                    static_cast<unsigned long long>(*n), cpu, pico());
    }
    db->reset();

    // The whole command, and how long another command waits for the lock meanwhile.
    const fs::path archivo = dir / "Firmes.csv";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any command opens it. Binary mode keeps the bytes as generated.
    std::ofstream(archivo, std::ios::binary) << bytes;
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    Aplicacion app;
    if (!setup_hook(app)) return 1;
    // Turns the callback reply into a blocking call, whichever thread delivers it. The callback
    // shares ownership of the promise, so the promise lives as long as the callback may need it.
    auto llamar = [&](const std::string& comando, json args) {
        auto promesa = std::make_shared<std::promise<Respuesta>>();
        auto futuro = promesa->get_future();
        auto r = std::make_shared<Resolutor>(comando, [promesa](Respuesta x) { promesa->set_value(std::move(x)); });
        invoke_handler(Llamada{Peticion{comando, std::move(args), &app}, r});
        return futuro.get();
    };
    empezar();
    t = Reloj::now();
    llamar("importar_lista_negra", {{"tipo", "69-Firmes"}, {"csvPath", archivo.string()}});
    std::printf("comando solo (archivo de %.1f MB):  %8.1f ms  pico +%.1f MiB (%.2f veces el archivo)\n",
                bytes.size() / 1e6, ms_desde(t), pico(), pico() * 1048576.0 / static_cast<double>(bytes.size()));
    t = Reloj::now();
    // The import gets a thread of its own so that this one can keep sending another command while
    // it runs.
    auto importar = std::async(std::launch::async, [&] {
        return llamar("importar_lista_negra", {{"tipo", "69-Firmes"}, {"csvPath", archivo.string()}});
    });
    double espera_max = 0;
    while (importar.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        const auto t0 = Reloj::now();
        llamar("obtener_stats_listas", json::object());
        // The figure includes the work of the stats command itself, so it is an upper bound on the
        // time spent waiting for the lock.
        espera_max = std::max(espera_max, ms_desde(t0));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto r = importar.get();
    std::printf("comando importar_lista_negra:       %8.1f ms  (respuesta %s)\n", ms_desde(t), r.cuerpo.c_str());
    std::printf("espera máxima de otro comando:      %8.1f ms\n", espera_max);
    fs::remove_all(dir);
    return 0;
}
