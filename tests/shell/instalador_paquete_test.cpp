/*
 * Tests how the updater tells a package installation from a plain executable, and how it hands a
 * Debian package to the system installer. Detection is run against a made-up dpkg folder.
 * Installation runs a shell script in place of pkexec, which records what it was given so that the
 * test can inspect it after the call. Each test works in its own temporary folder, and the
 * installer tests also point TMPDIR inside it, so leftover files can be detected.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "shell/instalador_paquete.h"
#include "shell_prueba.h"

using namespace corvan::shell;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and replaces existing content. The stream is a temporary that
// closes at the end of its statement, so the text is written before the permissions change;
// setting them explicitly makes them independent of the umask.
void escribir(const fs::path& p, const std::string& texto, fs::perms permisos = fs::perms(0644)) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << texto;
    fs::permissions(p, permisos);
}

class Carpeta : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in this very string, which is why it must be
        // modifiable and why dir is taken from it only after the call.
        std::string plantilla = (fs::temp_directory_path() / "corvan-paquete-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(plantilla.data()));
        dir = plantilla;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

using FormaDeInstalacion = Carpeta;

TEST_F(FormaDeInstalacion, LaListaDeDpkgDecide) {
    const fs::path exe = dir / "usr" / "bin" / "corvan";
    escribir(exe, "exe", fs::perms(0755));
    // Makes the same file reachable as bin/corvan and usr/bin/corvan. The second case lists the
    // first path while asking about the other, so comparing the paths as text would not find it.
    fs::create_directory_symlink(dir / "usr" / "bin", dir / "bin");
    const fs::path admin = dir / "dpkg";
    // dpkg keeps one such list per package, with one installed path per line.
    const fs::path lista = admin / "info" / "corvan.list";
    const std::pair<std::string, FormaInstalacion> casos[] = {
        {"/.\n/usr\n" + exe.string() + "\n/usr/share/applications/com.corvan.app.desktop\n", FormaInstalacion::paquete},
        // The same file under another path (a merged /usr).
        {(dir / "bin" / "corvan").string() + "\n", FormaInstalacion::paquete},
        // Another file of the same name, a directory that holds it, nothing at all.
        {(dir / "otra" / "corvan").string() + "\n" + (dir / "usr" / "bin").string() + "\n", FormaInstalacion::ejecutable},
        {"", FormaInstalacion::ejecutable},
    };
    for (const auto& [texto, forma] : casos) {
        escribir(lista, texto);
        EXPECT_EQ(forma_instalacion(exe, admin), forma) << texto;
    }
    // Without a list, or without the dpkg folder at all, the program counts as a plain executable
    // instead of raising an error.
    fs::remove(lista);
    EXPECT_EQ(forma_instalacion(exe, admin), FormaInstalacion::ejecutable);
    EXPECT_EQ(forma_instalacion(exe, dir / "no-existe"), FormaInstalacion::ejecutable);
}

TEST(ClavePlataforma, UnaPorForma) {
    EXPECT_EQ(clave_plataforma("linux-x86_64", FormaInstalacion::ejecutable), "linux-x86_64");
    // The form is part of the manifest key, so a packaged installation looks up the .deb entry and
    // not the bare executable.
    EXPECT_EQ(clave_plataforma("linux-x86_64", FormaInstalacion::paquete), "linux-x86_64-deb");
    EXPECT_EQ(orden_instalar_paquete("/usr/bin/pkexec", "/tmp/x/corvan_1.4.0.deb"),
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", "/tmp/x/corvan_1.4.0.deb"}));
}

// A stand-in for pkexec that records its arguments and the package it was given, writes a line to
// standard error and exits with the status in the file `codigo`.
class Instalador : public Carpeta {
protected:
    // The base set-up has to run first because the paths below are built from dir. The script sees
    // apt-get, install, -y and the package path as its arguments, so $4 is the package; it copies
    // it while running because the original is gone once the call returns.
    void SetUp() override {
        Carpeta::SetUp();
        tmp = dir / "tmp";
        fs::create_directory(tmp);
        // An empty string stands for a variable that was not set, and TearDown then removes it
        // instead of restoring it.
        anterior_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", tmp.c_str(), 1);
        falso = dir / "pkexec";
        escribir(falso,
                 "#!/bin/sh\n"
                 "d=" + dir.string() + "\n"
                 "printf '%s\\n' \"$@\" > \"$d/argumentos\"\n"
                 "cp \"$4\" \"$d/recibido\"\n"
                 "stat -c %a \"$4\" > \"$d/modo\"\n"
                 "echo 'E: primera' >&2; echo 'E: la causa' >&2\n"
                 "exit $(cat \"$d/codigo\")\n",
                 fs::perms(0755));
    }
    void TearDown() override {
        if (anterior_tmpdir.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", anterior_tmpdir.c_str(), 1);
        Carpeta::TearDown();
    }
    fs::path tmp, falso;
    std::string anterior_tmpdir;
};

TEST_F(Instalador, EntregaElPaqueteYTraduceLaRespuesta) {
    // The length 24 is given explicitly so that the NUL and the two bytes after it are kept; the
    // package must arrive byte for byte.
    const std::string datos = std::string("!<arch>\ndebian-binary\0\x01\xff", 24) + std::string(70000, 'x');
    // 126 and 127 are statuses pkexec itself returns when consent is dismissed or not obtained, so
    // they get their own messages. Another failure is reported with its status and the last line
    // of standard error, here "E: la causa" and not "E: primera".
    const std::pair<int, std::string> casos[] = {
        {0, ""},
        {126, "the update was not installed: the request for an administrator's consent was dismissed; nothing was changed"},
        {127, "the update was not installed: an administrator's consent was refused or could not be asked for; nothing was changed"},
        {100, "the package installer failed with exit status 100: E: la causa"},
    };
    for (const auto& [codigo, error] : casos) {
        escribir(dir / "codigo", std::to_string(codigo));
        // Removed so that a copy from the previous case cannot satisfy the comparison below.
        fs::remove(dir / "recibido");
        auto r = instalar_paquete(datos, "1.4.0", falso.string());
        if (error.empty()) EXPECT_TRUE(r) << r.error();
        else {
            ASSERT_FALSE(r) << codigo;
            EXPECT_EQ(r.error(), error);
        }
        // What would have run: apt-get through pkexec, on the verified bytes in a .deb file
        // that apt's own user can read.
        const std::string args = leer(dir / "argumentos");
        EXPECT_TRUE(args.starts_with("/usr/bin/apt-get\ninstall\n-y\n" + tmp.string() + "/corvan-actualizacion-")) << args;
        EXPECT_TRUE(args.ends_with("/corvan_1.4.0.deb\n")) << args;
        // Compared inside EXPECT_TRUE so that a mismatch does not print some 70,000 bytes.
        EXPECT_TRUE(leer(dir / "recibido") == datos) << "the package given to the installer is not the downloaded one";
        EXPECT_EQ(leer(dir / "modo"), "644\n");
        // Nothing is left behind, whatever the answer.
        EXPECT_TRUE(fs::is_empty(tmp)) << codigo;
    }
}

TEST_F(Instalador, SinPkexecNadaCambia) {
    // A missing path and a folder get the same answer, and both are turned down before a temporary
    // file is left behind.
    for (const fs::path& pkexec : {dir / "no-existe", dir /* not an executable file */}) {
        auto r = instalar_paquete("datos", "1.4.0", pkexec.string());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "cannot install the update: " + pkexec.string() +
                                 " is missing, so the system's package installer cannot ask for an administrator's "
                                 "consent; nothing was changed");
        EXPECT_TRUE(fs::is_empty(tmp));
    }
    // A program that cannot be started at all.
    escribir(dir / "roto", "#!/no/existe\n", fs::perms(0755));
    // This file exists and is executable, so it gets past the check for a missing program;
    // starting it fails because the interpreter on its first line does not exist.
    auto r = instalar_paquete("datos", "1.4.0", (dir / "roto").string());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("cannot run " + (dir / "roto").string() + ": ")) << r.error();
    EXPECT_TRUE(r.error().ends_with("; nothing was changed")) << r.error();
    EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
