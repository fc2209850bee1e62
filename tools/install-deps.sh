# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
# Usage: install_deps build|run|test

_build_pkgs="cmake ninja-build g++ pkg-config ccache qt6-base-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libxtst-dev"
# The faces the program maps its face names to (Arial, Times New Roman and Courier New to
# Liberation, Tahoma to Wine's, the Chinese faces to WenQuanYi), DejaVu for Qt's own texts, and
# Qt's Chinese translations.
_build_pkgs="$_build_pkgs fonts-wqy-microhei fonts-liberation2 fonts-wine fonts-dejavu-core qt6-translations-l10n"
_run_pkgs="xvfb xauth alsa-utils"
_test_pkgs="clang xvfb xauth alsa-utils dante-server microsocks tinyproxy python3-dbf poppler-utils"

_apt_install() {
    echo "Installing: $*"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$@"
}

_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The sanitizer and fuzzer runtimes of the installed clang: libclang-rt-N-dev for clang N where
# the release packages them apart; elsewhere they come with clang itself (nothing printed).
_clang_rt_pkg() {
    local major
    major=$(clang -dumpversion 2>/dev/null | cut -d. -f1) || true
    [ -n "$major" ] || return 0
    if apt-cache show "libclang-rt-$major-dev" >/dev/null 2>&1; then
        echo "libclang-rt-$major-dev"
    fi
}

install_deps() {
    local want="$_build_pkgs"
    case "$1" in
        run) want="$want $_run_pkgs" ;;
        test) want="$want $_test_pkgs" ;;
    esac
    local missing=""
    for p in $want; do
        _installed "$p" || missing="$missing $p"
    done
    # npm fetches the TA-Lib and Tulip sources that the reference tests and benchmarks need.
    if [ "$1" != build ] && ! command -v npm >/dev/null 2>&1; then
        missing="$missing npm"
    fi
    if [ -n "$missing" ]; then
        # shellcheck disable=SC2086
        _apt_install $missing
    fi
    if [ "$1" = test ]; then
        local rt
        rt=$(_clang_rt_pkg)
        if [ -n "$rt" ] && ! _installed "$rt"; then
            _apt_install "$rt"
        fi
    fi
}
