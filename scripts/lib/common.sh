# Helpers shared by the project's scripts. Source it; do not run it.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export ROOT

say() { printf '\n==> %s\n' "$*" >&2; }

# Packages that every build needs, and those of each optional part.
NATIVE_PACKAGES=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev binutils python3)
HOST_PACKAGES=(libtomlplusplus-dev libcli11-dev libboost-math-dev nlohmann-json3-dev libxlsxwriter-dev pkg-config
               gnuplot-nox libfftw3-dev liblapack-dev pybind11-dev python3-dev python3-numpy libcpp-httplib-dev)
# What the test of the report opens it with, and the workbench's browser
# test drives it with.
REPORT_TEST_PACKAGES=(chromium python3-openpyxl chromium-driver python3-selenium)
# What the tests of the Python module run with, and what its example uses.
PYTHON_TEST_PACKAGES=(python3-pytest python3-pandas locales)
PYTHON_EXAMPLE_PACKAGES=(python3-pandas python3-matplotlib python3-openturns)
# A Slurm cluster of this machine for the network's tests and benchmarks;
# the phases that need it are skipped, saying so, where it cannot be had.
SLURM_PACKAGES=(slurm-wlm munge)
CHECK_PACKAGES=(clang clang-tidy cppcheck libclang-rt-14-dev time)
# What the manual is built with (and printed by Chromium).
DOCS_PACKAGES=(python3-sphinx python3-myst-parser chromium)
WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 wine64 qemu-user-static zip)

missing_packages() {
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$pkg"
        fi
    done
}

# Installs whatever of the named packages is missing (as root, with apt-get).
ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages: ${missing[*]}" >&2
        echo "run this script as root, or install them with apt-get" >&2
        exit 1
    fi
    for pkg in "${missing[@]}"; do
        if [[ "$pkg" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
            say "adding the i386 architecture (32-bit Wine)"
            dpkg --add-architecture i386
            APT_UPDATED=""
        fi
    done
    if [ -z "${APT_UPDATED:-}" ]; then
        say "apt-get update"
        apt-get update -q
        APT_UPDATED=1
    fi
    say "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Whether this kernel runs 32-bit x86 programs itself. Some virtual machines
# boot with 32-bit emulation off; 32-bit Wine then runs under qemu-user.
native_ia32() {
    /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Hands 32-bit ELF programs to qemu-i386 through binfmt_misc (as root).
register_qemu_i386() {
    local misc=/proc/sys/fs/binfmt_misc
    [ -e "$misc/qemu-i386" ] && return 0
    if [ ! -e "$misc/register" ]; then
        mount -t binfmt_misc binfmt_misc "$misc" 2>/dev/null || true
    fi
    if [ ! -w "$misc/register" ]; then
        echo "cannot run 32-bit programs: no 32-bit emulation and no binfmt_misc (run as root)" >&2
        return 1
    fi
    say "this kernel runs no 32-bit code: registering qemu-i386 for 32-bit Wine"
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
        > "$misc/register"
}

# Makes 32-bit Wine usable and gives it a private prefix per checkout, so that
# tests never depend on a user's. Sets WINE_THREADS to ON when Wine runs on
# the CPU itself (qemu-user cannot run Wine's threads). Quick: the prefix is
# made by make_wine_prefix.
setup_wine() {
    WINE_THREADS=ON
    if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] || ! native_ia32; then
        register_qemu_i386
        WINE_THREADS=OFF  # 32-bit code runs under qemu-user
        # Left to itself, qemu-user puts its own mappings wherever the
        # process's layout lets them fall, sometimes on the page where Wine
        # maps the shared user data ("failed to map the shared user data:
        # c0000018"). Reserving the guest's address space up front keeps
        # that page free.
        export QEMU_RESERVED_VA=0xf7000000
    fi
    export WINEPREFIX="$ROOT/build/wineprefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Creates the Wine prefix if there is none (a few minutes under emulation,
# on one core: scripts/test runs it beside the native phases), then checks
# that 32-bit Wine starts.
make_wine_prefix() {
    # One Wine server from here to the end of the Windows tests (the caller
    # stops it with wineserver -k): Wine's own services then start once, not
    # for the prefix, its check and the tests each, and under qemu-user
    # every Wine process costs about a minute of CPU.
    mkdir -p "$WINEPREFIX"
    wineserver -p
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        say "creating a Wine prefix in $WINEPREFIX (a few minutes under emulation)"
        wineboot --init >/dev/null 2>&1 || true
    fi
    # Say so plainly when 32-bit Wine cannot start, rather than let every
    # Windows test fail on its own.
    local why
    if ! why="$(timeout 600 wine cmd /c exit 0 2>&1)"; then
        echo "32-bit Wine cannot start on this machine, so the Windows tests cannot run." >&2
        echo "Wine said: ${why:-nothing}" >&2
        if [ "$WINE_THREADS" = OFF ]; then
            echo "It runs under qemu-user here (QEMU_RESERVED_VA=$QEMU_RESERVED_VA)." >&2
        fi
        return 1
    fi
}

# phase NAME COMMAND...: runs one phase of a script and says how long it
# took when it ends.
phase() {
    local name="$1" started
    shift
    say "$name"
    started=$(date +%s)
    "$@"
    printf '==> %s: %d s\n' "$name" "$(( $(date +%s) - started ))" >&2
}

# Copies the built Python package into the system Python's site-packages
# (/usr/local/lib/python3.X/dist-packages on Debian) when run as root;
# otherwise says how to import it from the build.
install_python_module() {
    local package="$1" site
    site="$(/usr/bin/python3 -c 'import site; print(site.getsitepackages()[0])')"
    if [ "$(id -u)" -ne 0 ]; then
        echo "not root: import durhost with PYTHONPATH=$(dirname "$package")" >&2
        export PYTHONPATH="$(dirname "$package")${PYTHONPATH:+:$PYTHONPATH}"
        return 0
    fi
    # Never over a package of that name that is not this one.
    if [ -e "$site/durhost" ] && ! compgen -G "$site/durhost/_durhost.*.so" >/dev/null; then
        echo "$site/durhost is not durhost's module; left as it is, not installed" >&2
        return 1
    fi
    mkdir -p "$site"
    rm -rf "$site/durhost.partial"
    cp -r "$package" "$site/durhost.partial"
    rm -rf "$site/durhost"
    mv "$site/durhost.partial" "$site/durhost"
    echo "durhost's Python module: $site/durhost"
}
